// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window_logic.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace salvora {

bool requestModeLaunch(MainWindowState& state, Session& session, SearchMode mode) {
    // Nothing changes while either window is loading a log.
    if (state.basicLogLoading || state.deepLogLoading)
        return false;
    // The found-item model and the last mode are updated before the open-window check, so a Go
    // click while a window is open still changes SearchMode but returns false.
    if (mode == SearchMode::Basic || mode == SearchMode::Deep)
        session.folders.reset();
    state.SearchMode = static_cast<int>(mode);
    if (state.modeWindowOpen)
        return false;
    // Tables and the command-line argument are cleared only when a window is actually launched.
    session.tables.clearAll();
    state.commandLineArgument.clear();
    state.modeWindowOpen = true;
    return true;
}

void modeWindowClosed(MainWindowState& state) {
    state.modeWindowOpen = false;
}

std::string privateTemporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. The user id in the folder name gives each user
    // a separate folder.
    std::string base = tmp && *tmp ? tmp : "/tmp";
    std::string folder = base + "/quillwort-salvora-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700); // fails harmlessly when it exists; checked below
    struct stat info {};
    // Only a real folder of ours, closed to others, is used: /tmp is shared with other users.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 0077) != 0)
        return {};
    return folder;
}

int removeTemporaryCopies(const std::string& folder) {
    namespace fs = std::filesystem;
    // An empty folder name, as returned by privateTemporaryFolder on failure, deletes nothing.
    if (folder.empty())
        return 0;
    int removed = 0;
    std::error_code ec;
    // Iteration stops at the first directory error. Only the files removed before that point are
    // counted.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code typeError;
        // An entry whose type cannot be read reports false and is skipped, as are symlinks.
        if (!entry.is_regular_file(typeError) || entry.is_symlink(typeError))
            continue;
        if (entry.path().filename().string().find("QFX") == std::string::npos)
            continue;
        std::error_code removeError;
        // A failed removal is skipped and not counted.
        if (fs::remove(entry.path(), removeError))
            ++removed;
    }
    return removed;
}

int nextTemporaryCopyNumber(const std::string& folder) {
    int next = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Only names starting with "QFX" are considered; the digits right after the prefix are
        // parsed.
        if (!name.starts_with("QFX"))
            continue;
        int number = 0;
        const auto [rest, failure] = std::from_chars(name.data() + 3, name.data() + name.size(), number);
        // Names with no digits after the prefix are ignored. Numbers at INT32_MAX are skipped so
        // that number + 1 cannot overflow. For example, "QFX7.jpg" with no higher copy gives 8,
        // and an empty or missing folder gives 0.
        if (failure == std::errc{} && number >= next && number < INT32_MAX)
            next = number + 1;
    }
    return next;
}

} // namespace salvora
