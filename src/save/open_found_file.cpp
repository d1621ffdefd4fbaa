// SPDX-License-Identifier: GPL-3.0-or-later
#include "save/open_found_file.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/size_text.h"
#include "base/text.h"
#include "save/listed_file_writer.h"
#include "storage/output_naming.h"

namespace salvora {
namespace {

// Suffix match: only the end of the type text matters.
bool endsWithAny(std::string_view text, std::initializer_list<std::string_view> endings) {
    for (std::string_view ending : endings)
        if (text.ends_with(ending))
            return true;
    return false;
}

// The extension after the last dot of the name, without the dot and trimmed; empty when there is none.
std::string extensionOf(const std::string& fileName) {
    // Only the last dot counts: "a.tar.gz" gives "gz", and "name." gives an empty extension.
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? std::string{} : trim(fileName.substr(dot + 1));
}

// Writes the copy; its path goes into path.
FileSaveOutcome writeQuietly(SaveContext& context, const FileListRow& row, const std::string& temporaryFolder,
                             std::string& path) {
    SaveState& state = context.state;
    CreateFolderPath(temporaryFolder);
    FileSaveRequest request;
    request.displayName = row.cells[file_list::Name];
    request.destinationPath = temporaryFolder + "/" +
                              safeComponentName(temporaryCopyName(state.OpenFileCounter, savedFileName(row)));
    // The counter advances even when the write later fails, so each Open uses a fresh name.
    ++state.OpenFileCounter;

    // QuietSave is set only around the write. It suppresses progress, and a full destination
    // neither shows a message nor stops saving.
    state.QuietSave = true;
    std::error_code ignored;
    // A stale copy of the same name is removed first, so a failed write cannot leave old data to
    // be opened. A missing file is ignored.
    std::filesystem::remove(request.destinationPath, ignored);
    const FileSaveOutcome outcome = WriteListedFile(context, row, request);
    state.QuietSave = false;
    path = request.destinationPath;
    return outcome;
}

} // namespace

std::string openingFileText(std::uint64_t size) {
    return "Opening File : " + FormatSize(size);
}

std::string temporaryCopyName(int counter, const std::string& fileName) {
    const std::string extension = extensionOf(fileName);
    // For example, counter 3 with "photo.JPG" gives "QFX3.JPG".
    std::string name = "QFX" + std::to_string(counter);
    return extension.empty() ? name : name + "." + extension;
}

bool ShellOpenFile(const std::string& path, DesktopOpener& opener, Prompter& prompter) {
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        prompter.inform(kOpenedFileMissing);
        return false;
    }
    // Falling back to the chooser still counts as handed over, so the result is true.
    if (!opener.openWithDefaultApplication(path))
        opener.chooseApplication(path);
    return true;
}

OpenFoundFileOutcome OpenFoundFile(SaveContext& context, const FileListRow& row,
                                   const std::string& temporaryFolder, DesktopOpener& opener) {
    OpenFoundFileOutcome outcome;
    const std::string type = trim(row.cells[file_list::Type]);
    // A blank type cell leaves the outcome at Nothing.
    if (type.empty())
        return outcome;
    if (endsWithAny(type, {"Folder", "FOLDER"})) {
        outcome.kind = OpenFoundFileOutcome::Kind::Folder;
        // The Debug3 cell holds the tree item as a decimal number; an unreadable cell gives 0.
        outcome.folderItem = static_cast<TreeItem>(listCellNumber(row.cells[file_list::Debug3]));
        return outcome;
    }
    // SPC 0 means no volume parameters to read clusters with. Without a temporary folder there is
    // nowhere to put the copy.
    if (!endsWithAny(type, {"file", "FILE", "File"}) || context.params.SPC == 0 || temporaryFolder.empty())
        return outcome;

    outcome.kind = OpenFoundFileOutcome::Kind::File;
    std::string path;
    outcome.copy = writeQuietly(context, row, temporaryFolder, path);
    // copyPath is set only when the copy exists as a regular file and was handed to the desktop.
    if (ShellOpenFile(path, opener, context.prompter))
        outcome.copyPath = path;
    return outcome;
}

} // namespace salvora
