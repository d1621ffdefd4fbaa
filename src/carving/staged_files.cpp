// SPDX-License-Identifier: GPL-3.0-or-later
#include "carving/staged_files.h"

namespace salvora {
namespace {

// Each number is written as its raw 64-bit in-memory bytes, so only this process can read it back
// through readNumber. A short write is not checked here; spill notices it through ferror after the
// whole batch.
void writeNumber(std::FILE* file, std::uint64_t value) {
    std::fwrite(&value, sizeof value, 1, file);
}

// Text goes out as its length followed by its bytes, with no terminator, which lets readText size
// the string before reading.
void writeText(std::FILE* file, const std::string& text) {
    writeNumber(file, text.size());
    std::fwrite(text.data(), 1, text.size(), file);
}

bool readNumber(std::FILE* file, std::uint64_t& value) {
    return std::fread(&value, sizeof value, 1, file) == 1;
}

bool readText(std::FILE* file, std::string& text) {
    std::uint64_t size = 0;
    // A stored length above 65536 is treated as a broken record, so a corrupt size cannot make
    // resize allocate a huge string. False here ends the forEach loop.
    if (!readNumber(file, size) || size > 65536)
        return false;
    text.resize(size);
    return std::fread(text.data(), 1, size, file) == size;
}

} // namespace

// When m_recent reaches kKeptInMemory (4096), the whole batch moves to the temporary file. Once
// spilling has failed, push keeps adding to the vector without limit.
void StagedFiles::push(const StagedFile& file) {
    m_recent.push_back(file);
    if (m_recent.size() >= kKeptInMemory)
        spill();
}

void StagedFiles::spill() {
    // The temporary file is opened on the first spill only, and only while no spill has failed.
    // After one failure no later spill tries again until clear.
    if (!m_spilled && !m_spillFailed)
        m_spilled.reset(std::tmpfile());
    if (!m_spilled || m_spillFailed) {
        m_spillFailed = true; // no room for a temporary file: they stay in memory
        return;
    }
    for (const StagedFile& file : m_recent) {
        writeNumber(m_spilled.get(), file.typeIndex);
        writeNumber(m_spilled.get(), file.firstSector);
        writeNumber(m_spilled.get(), file.failed ? 1 : 0);
        writeText(m_spilled.get(), file.folder);
        writeText(m_spilled.get(), file.stagedPath);
    }
    if (std::fflush(m_spilled.get()) != 0 || std::ferror(m_spilled.get())) {
        m_spillFailed = true; // what was written whole before stays readable; these stay in memory
        return;
    }
    // m_spilledCount grows only after a batch is flushed without error. Records of a batch that
    // failed partway may sit in the file, but forEach never reads past this count.
    m_spilledCount += m_recent.size();
    m_recent.clear();
}

void StagedFiles::forEach(const std::function<void(const StagedFile&)>& visit) {
    if (m_spilled) {
        std::fflush(m_spilled.get());
        std::rewind(m_spilled.get());
        StagedFile file;
        std::uint64_t failed = 0;
        // Reading stops after m_spilledCount records or at the first short read, whichever comes
        // first. One StagedFile is reused, and each read overwrites all its fields. Spilled
        // records all precede the in-memory ones, which keeps push order.
        for (std::uint64_t read = 0;
             read < m_spilledCount && readNumber(m_spilled.get(), file.typeIndex) &&
             readNumber(m_spilled.get(), file.firstSector) && readNumber(m_spilled.get(), failed) &&
             readText(m_spilled.get(), file.folder) && readText(m_spilled.get(), file.stagedPath);
             ++read) {
            file.failed = failed != 0;
            visit(file);
        }
        std::fseek(m_spilled.get(), 0, SEEK_END); // later records go after these
    }
    for (const StagedFile& file : m_recent)
        visit(file);
}

// Resetting the pointer closes the temporary file through fclose, and tmpfile files are removed on
// close. A later push may try to open a new one.
void StagedFiles::clear() {
    m_recent.clear();
    m_spilled.reset();
    m_spilledCount = 0;
    m_spillFailed = false;
}

} // namespace salvora
