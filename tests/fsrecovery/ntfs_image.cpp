// SPDX-License-Identifier: GPL-3.0-or-later
#include "ntfs_image.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>

#include "fsrecovery/ntfs/fixups.h"
#include "fsrecovery/ntfs/mft_record.h"
#include "storage/device_namespace.h"
#include "support/folder_listing.h"

namespace salvora::test {
namespace {

// Runs the command through the shell and returns all it writes to standard output; a failed popen
// and a command that prints nothing both give an empty string.
std::string capture(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return {};
    std::string output;
    std::array<char, 4096> chunk{};
    std::size_t got = 0;
    while ((got = fread(chunk.data(), 1, chunk.size(), pipe.get())) > 0)
        output.append(chunk.data(), got);
    return output;
}

// getline drops a trailing empty field, so "a|b|" gives two parts and empty text gives none.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Removes tail only where it is present, so a path without it stays as it is.
void dropSuffix(std::string& text, const std::string& tail) {
    if (endsWith(text, tail))
        text.resize(text.size() - tail.size());
}

} // namespace

// Registers the medium as physical disk 0 and selects an NTFS volume spanning sectors start to end
// on it.
NtfsSearch::NtfsSearch(std::shared_ptr<const Medium> medium, std::uint64_t start, std::uint64_t end) {
    m_session->devices.setPhysicalDisk(0, std::move(medium));
    m_session->CurrentDevicePath = physicalDrivePath(0);
    SelectedVolume& selection = m_session->volumes.selectedVolume;
    selection.devicePath = m_session->CurrentDevicePath;
    selection.fileSystem = FileSystemKind::NTFS;
    selection.start = start;
    selection.end = end;
}

// An end of 0 means up to the image's end, in 512-byte sectors: a 1 MiB image gives 2048. If the
// size is unknown, end stays 0.
NtfsSearch NtfsSearch::ofImage(const std::string& path, std::uint64_t start, std::uint64_t end) {
    auto medium = std::make_shared<FileMedium>(path);
    if (end == 0)
        end = medium->size().value_or(0) / 512;
    return NtfsSearch(medium, start, end);
}

BasicSearchContext NtfsSearch::context() {
    return BasicSearchContext{m_session->devices, m_session->CurrentDevicePath,
                              m_session->volumes, m_session->tables,
                              m_session->folders, m_progress,
                              *m_prompter,        m_stop};
}

// The stop flag is set before the search so stopAtOnce can stop it at once, and cleared only after
// the walker has been made from the same context.
BasicSearchOutcome NtfsSearch::run(bool stopAtOnce) {
    m_stop = stopAtOnce;
    BasicSearchContext ctx = context();
    BasicSearchOutcome outcome = RunBasicSearch(ctx, &m_ntfs);
    m_walker = BasicSearchFolderWalker(ctx, &m_ntfs);
    m_stop = false;
    return outcome;
}

std::unique_ptr<FolderFileWalker>& NtfsSearch::walker() {
    return m_walker;
}

std::string NtfsSearch::pathOf(TreeItem item) const {
    return folderPathOf(m_session->folders.tree, item);
}

// Keyed by tree path; two nodes with the same path keep only the last one in FolderList.
std::map<std::string, ListedFolder> NtfsSearch::folders() {
    std::map<std::string, ListedFolder> result;
    const FolderModel& model = m_session->folders;
    for (const FolderNode& node : model.FolderList)
        result[pathOf(node.treeItem)] = ListedFolder{node.deleted, node.self, node.parent};
    return result;
}

// An empty path, or one that matches no node, lists the root. The scan does not stop at a match,
// so the last matching node wins.
FileList NtfsSearch::list(const std::string& folderPath) {
    FolderModel& model = m_session->folders;
    TreeItem item = model.tree.root();
    if (!folderPath.empty())
        for (const FolderNode& node : model.FolderList)
            if (pathOf(node.treeItem) == folderPath)
                item = node.treeItem;
    FileList list;
    PopulateList(model, item, m_walker.get(), list);
    return list;
}

std::map<std::string, ListedFile> NtfsSearch::files() {
    std::map<std::string, ListedFile> result;
    // Folder rows are skipped; files in the root are keyed by their bare name because the root's
    // path is empty.
    listEveryFolder(m_session->folders, m_walker.get(), [&](TreeItem item, const FileList& list) {
        const std::string folder = pathOf(item);
        for (const FileListRow& row : list.rows) {
            if (row.folder)
                continue;
            const std::string& name = row.cells[file_list::Name];
            result[folder.empty() ? name : folder + "/" + name] =
                ListedFile{row.cells[file_list::Size], row.cells[file_list::Date], row.cells[file_list::Time],
                           row.cells[file_list::Debug1], row.cells[file_list::Debug2]};
        }
    });
    return result;
}

std::optional<std::map<std::string, SleuthEntry>> sleuthListing(const std::string& image,
                                                                std::uint64_t offset) {
    // Without fls on the PATH the caller gets nullopt instead of an empty map.
    if (capture("command -v fls").empty())
        return std::nullopt;
    const std::string body =
        capture("fls -r -m / -o " + std::to_string(offset) + " '" + image + "' 2>/dev/null");
    std::map<std::string, SleuthEntry> entries;
    std::map<std::string, std::int64_t> fileNameCreated;
    for (const std::string& line : split(body, '\n')) {
        // MD5|name|inode|mode|uid|gid|size|atime|mtime|ctime|crtime
        const std::vector<std::string> fields = split(line, '|');
        if (fields.size() < 11)
            continue;
        // Drops the leading '/' that -m / puts before each name.
        std::string path = fields[1].substr(1);
        const bool deleted = endsWith(path, " (deleted)");
        dropSuffix(path, " (deleted)");
        const bool fileNameLine = endsWith(path, " ($FILE_NAME)");
        dropSuffix(path, " ($FILE_NAME)");
        // With no '/', rfind gives npos and npos + 1 wraps to 0, so the leaf is the whole path.
        const std::string leaf = path.substr(path.rfind('/') + 1);
        // Named streams count when they are data ("64-128-4") of a file someone put there, not the index
        // streams of system folders or the volume's own bookkeeping ($BadClus:$Bad).
        const std::vector<std::string> attribute = split(fields[2], '-');
        const bool stream = leaf.find(':') != std::string::npos;
        const bool userStream = attribute.size() >= 2 && attribute[1] == "128" &&
                                std::stoull(fields[2]) >= 16 && path.rfind("$Extend/", 0) != 0;
        if (path.rfind("$OrphanFiles", 0) == 0 || (stream && !userStream))
            continue;
        // A $FILE_NAME line only gives the creation time (crtime, field 10) for the entry of the
        // same path.
        if (fileNameLine) {
            fileNameCreated[path] = std::stoll(fields[10]);
            continue;
        }
        SleuthEntry entry;
        // The mode reads like "d/drwxrwxrwx"; index 2 is the first character after the slash.
        entry.directory = fields[3].size() > 2 && fields[3][2] == 'd';
        entry.deleted = deleted;
        entry.size = fields[6];
        entry.inode = std::stoull(fields[2]);
        if (stream)
            entry.stream = leaf.substr(leaf.find(':') + 1);
        entries[path] = entry;
    }
    // Times are attached after all lines are read, since the $FILE_NAME line and the entry's own
    // line may come in either order.
    for (auto& [path, entry] : entries)
        if (auto it = fileNameCreated.find(path); it != fileNameCreated.end())
            entry.fileNameCreated = it->second;
    // The volume's own records in the root ($MFT to $UpCase, $Extend and what it holds) are listed in
    // KLX_System_Files.
    std::set<std::string> systemNames;
    // Root-level records below 16, but not 5 (the root folder), are the volume's own files; a
    // stream suffix is cut so "$BadClus:$Bad" adds "$BadClus".
    for (const auto& [path, entry] : entries)
        if (path.find('/') == std::string::npos && entry.inode < 16 && entry.inode != 5)
            systemNames.insert(path.substr(0, path.find(':')));
    std::map<std::string, SleuthEntry> placed;
    for (auto& [path, entry] : entries) {
        // The top name ends at the first '/' or ':', whichever comes first; with neither, min
        // gives npos and the whole path is kept. "$Extend/$ObjId:$O" gives "$Extend".
        const std::string top = path.substr(0, std::min(path.find('/'), path.find(':')));
        placed[systemNames.count(top) ? "KLX_System_Files/" + path : path] = entry;
    }
    return placed;
}

// Reads one MFT record at the given 512-byte sector and walks its data attribute's runs into
// compression units; a missing or resident data attribute gives no units.
std::vector<CompressionUnit> compressionUnitsOf(const std::string& image, std::uint64_t recordSector) {
    std::vector<std::byte> record(kMftRecordBytes);
    std::ifstream in(image, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(recordSector * 512));
    in.read(reinterpret_cast<char*>(record.data()), static_cast<std::streamsize>(record.size()));
    // The update-sequence fixups must be applied before attributes are read, or the last bytes of
    // each sector are wrong.
    ApplyFixups(record, record.size());
    AttributeView data;
    if (!findAttribute(record, ntfs_attribute::Data, true, data) || !data.nonResident)
        return {};
    const RunList runs = DecodeRunList(data.runList(), kMftRecordBytes);
    CompressionUnits walk(runs.runs, data.clustersPerCompressionUnit());
    std::vector<CompressionUnit> units;
    for (CompressionUnit unit; walk.next(unit);)
        units.push_back(unit);
    return units;
}

// Formats seconds since the epoch in UTC the way the list shows dates and times: 0 gives
// "01-JAN-1970" and "00:00:00".
std::pair<std::string, std::string> utcTexts(std::int64_t seconds) {
    static constexpr std::array<const char*, 12> kMonths{"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    const std::time_t t = seconds;
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::array<char, 32> date{};
    std::array<char, 32> time{};
    std::snprintf(date.data(), date.size(), "%02d-%s-%04d", tm.tm_mday, kMonths.at(tm.tm_mon),
                  tm.tm_year + 1900);
    std::snprintf(time.data(), time.size(), "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return {date.data(), time.data()};
}

} // namespace salvora::test
