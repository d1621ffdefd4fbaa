// SPDX-License-Identifier: GPL-3.0-or-later
#include "recoverylog/log_association.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The process environment, handed unchanged to the spawned cache tools.
extern char** environ;

namespace salvora {
namespace {

namespace fs = std::filesystem;

// An argument of an Exec line: quoted when it holds a reserved character, with ", `, $ and \ escaped
// inside the quotes; then every \ doubled again, as a desktop-entry string value needs; % doubled.
std::string execArgument(const std::string& text) {
    // Any of these characters makes the quoted form necessary. For example, "/opt/my app/run" has
    // a space and becomes "\"/opt/my app/run\"".
    const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string argument;
    if (text.find_first_of(reserved) == std::string::npos) {
        argument = text;
    } else {
        argument = "\"";
        for (char c : text) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                argument += '\\';
            argument += c;
        }
        argument += '"';
    }
    // A second layer of escaping for the desktop-entry value. For example, a\b is quoted as
    // "a\\b", and then every backslash is doubled again, giving "a\\\\b".
    std::string value;
    for (char c : argument) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '%')
            value += "%%";
        else
            value += c;
    }
    return value;
}

// Returns false when the file cannot be opened, so a missing file counts as different and gets
// written.
bool sameContent(const fs::path& path, const std::string& content) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::string existing((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return existing == content;
}

// Writes content to path through a temporary file renamed into place, so a reader never sees half a file.
bool writeFileAtomically(const fs::path& path, const std::string& content) {
    // An identical file is left untouched, and no write happens at all.
    if (sameContent(path, content))
        return true;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error)
        return false;
    // The temporary file sits beside the target, so the rename stays within one folder. O_TRUNC
    // empties any .new file already there.
    const fs::path temporary = path.string() + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    bool ok = true;
    // Loops because write may take fewer bytes than asked. EINTR retries, while any other error or
    // a zero count fails the write.
    while (ok && done < content.size()) {
        const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        ok = wrote > 0;
        if (ok)
            done += static_cast<std::size_t>(wrote);
    }
    // close runs in every case, and its failure also fails the write.
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    // On any failure the temporary file is removed and the target keeps its earlier content.
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

// Runs a cache tool on a folder when it is installed; its output is discarded and its result ignored.
void runCacheTool(const char* tool, const std::string& folder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The file actions apply in the child only, so the tool's output goes to /dev/null and this
    // process's descriptors stay as they are.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // argv needs mutable char*, so the arguments live in strings that outlive the spawn.
    std::vector<std::string> args{tool, folder};
    std::vector<char*> argv{args[0].data(), args[1].data(), nullptr};
    pid_t child = 0;
    // posix_spawnp searches PATH. When the tool is missing the spawn fails and nothing is waited
    // for; otherwise this blocks until the tool exits, retrying waitpid on EINTR.
    if (posix_spawnp(&child, tool, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

} // namespace

std::string runningExecutable() {
    std::error_code error;
    // The Linux /proc link to this process's executable, or an empty string on error.
    const fs::path path = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string userDataHome() {
    // As the XDG base directory rules require, a relative value is ignored, falling back to
    // $HOME/.local/share. The result is empty when neither is absolute.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/share";
    return {};
}

std::vector<std::string> systemDataDirs() {
    const char* xdg = std::getenv("XDG_DATA_DIRS");
    std::vector<std::string> dirs;
    // An unset or empty variable takes the standard default list.
    std::string_view rest = xdg && xdg[0] ? xdg : "/usr/local/share/:/usr/share/";
    while (!rest.empty()) {
        // Splits at colons and keeps only entries starting with /. For example, "/a::b:/c" gives
        // /a and /c.
        const std::size_t colon = std::min(rest.find(':'), rest.size());
        if (rest.front() == '/')
            dirs.emplace_back(rest.substr(0, colon));
        rest.remove_prefix(std::min(colon + 1, rest.size()));
    }
    return dirs;
}

// The share folder, found from the executable's folder through SALVORA_SHARE_FROM_BIN, must hold
// both files. It must also be the data home or one of dataDirs, compared with fs::equivalent,
// which reports false on any error.
bool AssociationInstalled(const AssociationPaths& paths, const std::vector<std::string>& dataDirs) {
    if (paths.executable.empty())
        return false;
    const fs::path share =
        (fs::path(paths.executable).parent_path() / SALVORA_SHARE_FROM_BIN).lexically_normal();
    std::error_code error;
    if (!fs::is_regular_file(share / kInstalledDesktopFile, error) ||
        !fs::is_regular_file(share / kLogMimeFile, error))
        return false;
    auto readByDesktop = [&share](const std::string& dir) {
        std::error_code ignored;
        return !dir.empty() && fs::equivalent(dir, share, ignored);
    };
    return readByDesktop(paths.dataHome) || std::any_of(dataDirs.begin(), dataDirs.end(), readByDesktop);
}

std::string logMimeDefinition() {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                       "  <mime-type type=\"") +
           kLogMimeType +
           "\">\n"
           "    <comment>Log File</comment>\n"
           "    <glob pattern=\"*.SLV\" case-sensitive=\"true\"/>\n"
           "    <glob pattern=\"*.slv\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

std::string logDesktopEntry(const std::string& executable) {
    return std::string("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Quillwort Salvora\n"
                       "Comment=Open with program\n"
                       "Exec=") +
           execArgument(executable) + " %f\n" + "MimeType=" + kLogMimeType + ";\n" +
           "NoDisplay=true\n"
           "Terminal=false\n";
}

AssociationResult RegisterLogAssociation(const AssociationPaths& paths, Prompter& prompter,
                                         bool updateCaches) {
    AssociationResult result;
    const bool haveHome = !paths.dataHome.empty();
    const fs::path home = paths.dataHome;
    // Each failed step informs the user once and is counted, so two failed writes give two
    // messages and failedSteps 2. Without a data home, both steps fail.
    auto step = [&](const char* relative, const std::string& content) {
        if (!haveHome || !writeFileAtomically(home / relative, content)) {
            prompter.inform(kAssociationFailed);
            ++result.failedSteps;
            return false;
        }
        return true;
    };
    const bool mimeWritten = step(kLogMimeFile, logMimeDefinition());
    const bool entryWritten = step(kLogDesktopFile, logDesktopEntry(paths.executable));
    // Each cache is refreshed only when asked to and only when its own file was written.
    if (updateCaches && mimeWritten)
        runCacheTool("update-mime-database", (home / "mime").string());
    if (updateCaches && entryWritten)
        runCacheTool("update-desktop-database", (home / "applications").string());
    return result;
}

} // namespace salvora
