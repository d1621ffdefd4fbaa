// SPDX-License-Identifier: GPL-3.0-or-later
#include "carving/pass_carver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "base/text.h"
#include "carving/carving_scan.h"
#include "storage/output_naming.h"

namespace salvora {
namespace {

// A signature may stand this far into a file's first bytes at most; records placing it further never match.
constexpr std::int32_t kMaxSignatureOffset = static_cast<std::int32_t>(kCarveChunkBytes);

std::string bareExtensionOf(const std::string& extension) {
    return extension.empty() ? std::string() : extension.substr(1);
}

} // namespace

bool CarveContext::stopRequested() const {
    if (stopFlag().load(std::memory_order_relaxed))
        return true;
    return !photo && !state.SignatureRunning.load(std::memory_order_relaxed);
}

PassCarver::PassCarver(CarveContext& context, const TypeList& list, bool thoroughPass, bool staged)
    : m_context(context), m_list(list), m_thoroughPass(thoroughPass), m_staged(staged) {
    buildIndex();
}

PassCarver::~PassCarver() {
    if (m_pending && m_pending->fd >= 0)
        closeCarvedFile(*m_pending);
}

// The types grouped for the sector scan: per signature offset, the positions of its types in list order, by
// first signature byte. A hit needs only the byte at the offset to pick the few types to compare.
void PassCarver::buildIndex() {
    for (std::int32_t offset : m_list.offsets) {
        // An offset below 1 would put the signature before the sector; such records never match.
        if (offset < 1 || offset > kMaxSignatureOffset)
            continue;
        OffsetIndex entry;
        entry.offset = offset;
        for (std::size_t i = 0; i < m_list.types.size(); ++i) {
            const FileType1& type = m_list.types[i];
            if (type.offset != offset || type.signatureLength <= 0)
                continue;
            entry.byFirstByte[static_cast<std::uint8_t>(type.firstByte)].push_back(
                static_cast<std::uint32_t>(i));
            m_reach = std::max(m_reach, static_cast<std::size_t>(offset - 1) +
                                            static_cast<std::size_t>(type.signatureLength));
        }
        m_offsets.push_back(std::move(entry));
    }
    for (const FileType1& type : m_list.types)
        m_formats.push_back(carvedFormatFor(bareExtensionOf(type.extension)));
}

bool PassCarver::signatureMatches(ChunkReader& reader, const FileType1& type, std::size_t index) {
    auto length = static_cast<std::size_t>(type.signatureLength);
    if (index + length <= reader.chunk().size())
        return std::memcmp(reader.chunk().data() + index, type.signature.data(), length) == 0;
    for (std::size_t i = 0; i < length; ++i) {
        auto value = reader.byteAt(index + i);
        if (!value || *value != type.signature[i])
            return false;
    }
    return true;
}

// The first type, in offset-list and type-list order, whose signature matches at the position and whose
// header can belong to it is the hit. A header that cannot is passed over and counted.
void PassCarver::matchAt(ChunkReader& reader, std::size_t position) {
    if (m_primary && m_primary->startsFileAt(reader.sector() + position / kSectorSize))
        return;
    for (const OffsetIndex& entry : m_offsets) {
        std::size_t index = position + static_cast<std::size_t>(entry.offset - 1);
        auto key = reader.byteAt(index);
        if (!key)
            continue;
        for (std::uint32_t typeIndex : entry.byFirstByte[*key]) {
            const FileType1& type = m_list.types[typeIndex];
            if (!signatureMatches(reader, type, index))
                continue;
            const CarvedFormat* format = m_formats[typeIndex];
            if (format &&
                format->checkHeader(reader.window(position, kHeaderWindow)) == HeaderVerdict::Impossible) {
                ++m_passedOver[toUpperAscii(bareExtensionOf(type.extension))];
                continue;
            }
            return handleHit(reader, typeIndex, position);
        }
    }
}

bool PassCarver::startsFileAt(std::uint64_t sector) const {
    return std::binary_search(m_fileStarts.begin(), m_fileStarts.end(), sector);
}

bool PassCarver::scanChunk(ChunkReader& reader) {
    if (!m_keepAllStarts)
        m_fileStarts.clear();
    for (std::size_t position = 0; position < kCarveChunkBytes; position += kSectorSize) {
        if (m_context.stopRequested())
            return false;
        if (position >= reader.valid())
            break; // past the end of the medium: nothing there to carve
        matchAt(reader, position);
    }
    accountChunkEnd(reader);
    return true;
}

void PassCarver::handleHit(ChunkReader& reader, std::size_t typeIndex, std::size_t position) {
    if (m_pending) {
        // A header that the pending file's own structure already accounts for (a picture's thumbnail) is part
        // of that file, not a file of its own.
        if (advancePending(reader, position) && m_pending->finder &&
            m_pending->finder->covers(m_pending->length))
            return;
        if (m_pending)
            cutPending();
    }
    startFile(reader, typeIndex, position);
}

void PassCarver::startFile(ChunkReader& reader, std::size_t typeIndex, std::size_t position) {
    const FileType1& type = m_list.types[typeIndex];
    PendingFile file;
    file.typeIndex = typeIndex;
    file.extension = type.extension;
    file.maximumSize = type.maxSizeText;
    file.maximumBytes = parseMaxSize(type.maxSizeText);
    file.folder = typeOutputFolder(m_context.request.destination, m_context.request.mode, m_thoroughPass,
                                   typeFolderFor(bareExtensionOf(type.extension)));
    file.start = position;
    file.nextByte = position;
    file.firstSector = reader.sector() + position / kSectorSize;
    m_fileStarts.push_back(file.firstSector);
    if (const CarvedFormat* format = m_formats[typeIndex])
        file.finder = format->newEndFinder();
    if (m_staged) {
        openStagedFile(file, ++m_stagedSerial, m_stagingFolders);
    } else {
        file.fileName = nextFileName(type);
        openCarvedFile(file);
    }
    if (file.failed)
        noteFailure(file.savedPath.empty() ? file.folder + "/" + file.fileName : file.savedPath, file.error);
    m_pending = std::move(file);
}

// Adds the chunk's bytes up to `to` to the pending file, first showing them to its end finder: a file whose
// own end lies among them takes only the bytes up to it (giving back any it took too many) and is finished.
// True while it is still pending.
bool PassCarver::advancePending(ChunkReader& reader, std::size_t to) {
    PendingFile& file = *m_pending;
    to = std::min(to, reader.valid());
    if (to <= file.nextByte)
        return true;
    ByteSpan piece = reader.chunk().subspan(file.nextByte, to - file.nextByte);
    file.nextByte = to;
    EndFinder* finder = file.finder.get();
    if (finder && finder->state() == FinderState::Following)
        finder->feed(piece);
    if (finder && finder->state() == FinderState::Ended && finder->end() <= file.length + piece.size()) {
        std::uint64_t end = finder->end();
        if (end > file.length)
            appendToPendingFile(file, piece.first(static_cast<std::size_t>(end - file.length)));
        else
            cutPendingFile(file, end);
        finishPending();
        return false;
    }
    appendToPendingFile(file, piece);
    if (file.failed && file.error == ENOSPC)
        noteFailure(file.savedPath, file.error);
    return true;
}

// The size limit, counted in whole chunk tails: the rest of each chunk (from where the file began in its
// first one) is added as long as the running total stays within the limit; the first chunk that would pass it
// ends the file without its bytes.
void PassCarver::accountChunkEnd(ChunkReader& reader) {
    if (!m_pending)
        return;
    std::uint64_t limit = m_pending->maximumBytes;
    std::size_t start = m_pending->start;
    std::uint64_t add = std::min<std::uint64_t>(kCarveChunkBytes - start, limit);
    m_pending->accumulated += add;
    if (m_pending->accumulated > limit)
        return cutPending();
    if (advancePending(reader, start + static_cast<std::size_t>(add))) {
        m_pending->start = 0;
        m_pending->nextByte = 0;
    }
}

// The signature rule ends the file: it keeps what it has, or as much of it as its format says is the file.
void PassCarver::cutPending() {
    PendingFile& file = *m_pending;
    if (file.finder)
        cutPendingFile(file, file.finder->keepWhenCut(file.length));
    finishPending();
}

void PassCarver::finishPending() {
    PendingFile file = std::move(*m_pending);
    m_pending.reset();
    bool written = closeCarvedFile(file);
    if (!written) {
        ++m_context.outcome.filesFailed;
        noteFailure(file.savedPath.empty() ? file.folder + "/" + file.fileName : file.savedPath, file.error);
    }
    if (m_staged) {
        m_stagedFiles.push({file.typeIndex, file.firstSector, !written, file.folder, file.savedPath});
        return;
    }
    if (written)
        handOn(file.extension, file.fileName, file.savedPath);
}

void PassCarver::endPass() {
    if (m_pending)
        cutPending();
}

std::string PassCarver::nextFileName(const FileType1& type) {
    if (m_context.photo) {
        ++m_photoFileNumber;
        return NumberedFileName(m_thoroughPass ? "THDR" : "GNDR", type.extension, "", m_photoFileNumber);
    }
    std::string bare = bareExtensionOf(type.extension);
    std::uint64_t number = 1;
    if (TypeResultRow* row = findTypeResult(m_context.state, bare)) {
        number = row->lastfileNo + 1;
        row->lastfileNo = number;
    }
    return NumberedFileName(bare, bare, "", number);
}

std::string PassCarver::typeFolderFor(const std::string& bareExtension) const {
    if (m_context.photo) {
        for (const PhotoTypeRow& row : m_context.state.PhotoTypeTable)
            if (toUpperAscii(row.extension) == toUpperAscii(bareExtension))
                return row.folderName;
        return bareExtension;
    }
    for (const TypeResultRow& row : m_context.state.TypeResultsTable)
        if (row.fileTypes == bareExtension)
            return row.folderName;
    return bareExtension;
}

// A finished file goes to the thumbnail list (Photo), or is counted and listed (Signature and Video).
void PassCarver::handOn(const std::string& extension, const std::string& name, const std::string& savedPath) {
    CarvingState& state = m_context.state;
    ++m_context.outcome.filesStored;
    if (m_context.photo) {
        MappedFile bytes(savedPath);
        m_context.view.AddThumbnail(bytes.bytes(), name, savedPath);
        return;
    }
    std::string bare = bareExtensionOf(extension);
    if (!m_thoroughPass)
        ++state.GeneralFoundCount;
    if (TypeResultRow* row = findTypeResult(state, bare)) {
        ++row->filesFound;
        row->nameOfFile = name;
        row->pathOfFileSaved = savedPath;
    }
    state.recoveredFiles.append(RecoveredFile{name, savedPath}, state.GeneralFoundCount);
    m_context.view.AppendRecoveredFile(bare, name, savedPath);
}

void PassCarver::noteFailure(const std::string& path, int error) {
    CarveScanOutcome& outcome = m_context.outcome;
    if (outcome.firstWriteError.empty())
        outcome.firstWriteError = path + ": " + std::strerror(error);
    if (error == ENOSPC && !outcome.destinationFull) {
        // A full destination ends the scan, as it ends a save: every later file would fail too.
        outcome.destinationFull = true;
        outcome.stopped = true;
        m_context.stopFlag() = true;
    }
}

void PassCarver::announceStaged(const std::function<void(std::uint64_t)>& onFile) {
    bool stopped = false;
    m_stagedFiles.forEach([&](const StagedFile& staged) {
        stopped = stopped || m_context.stopRequested();
        if (stopped) {
            ::unlink(staged.stagedPath.c_str());
            return;
        }
        onFile(staged.firstSector);
        const FileType1& type = m_list.types[staged.typeIndex];
        std::string name = nextFileName(type);
        if (staged.failed) {
            ::unlink(staged.stagedPath.c_str());
            return;
        }
        int error = 0;
        std::string path =
            publishStagedFile(staged.stagedPath, staged.folder + "/" + safeComponentName(name), error);
        if (path.empty()) {
            ++m_context.outcome.filesFailed;
            noteFailure(staged.stagedPath, error);
            ::unlink(staged.stagedPath.c_str());
            return;
        }
        handOn(type.extension, name, path);
    });
    m_stagedFiles.clear();
}

void PassCarver::discardStaged() {
    m_stagedFiles.forEach([](const StagedFile& staged) { ::unlink(staged.stagedPath.c_str()); });
    m_stagedFiles.clear();
    for (auto folder = m_stagingFolders.rbegin(); folder != m_stagingFolders.rend(); ++folder)
        ::rmdir(folder->c_str()); // only when nothing else went in
    m_stagingFolders.clear();
}

} // namespace salvora
