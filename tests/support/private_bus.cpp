// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/private_bus.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/fixtures.h"

// The children get this process's environment as it is, passed as the last argument of
// posix_spawnp.
extern char** environ;

namespace salvora::test {
namespace {

// Bounds each wait for one more byte of a child's first line, not the whole line: a child that
// writes slowly but steadily may take longer than this in total.
constexpr int kStartTimeoutMilliseconds = 10000;

// Starts argv with its standard output on a pipe and its complaints in errors; the child's pid and the
// pipe's reading end.
bool spawnWithOutput(const std::vector<std::string>& argv, const std::string& errors, pid_t& child,
                     int& output) {
    int pipeEnds[2];
    // O_CLOEXEC keeps both pipe ends out of this child and of later children; the copy made by
    // adddup2 on standard output has no close-on-exec flag, so the child's output stays open.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    // Standard error is appended to a file in the bus folder, so what the daemon or the service
    // complained about stays there to be read after a failure.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // args holds pointers into the strings of argv, which must stay alive until this call returns.
    const bool started = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    output = pipeEnds[0];
    // On failure the read end is closed here, so callers close output only when this returns true.
    if (!started)
        ::close(output);
    return started;
}

// The first line the child writes, waiting at most kStartTimeoutMilliseconds; empty when none comes.
std::string firstLine(int fd) {
    std::string line;
    char c = 0;
    while (line.find('\n') == std::string::npos) {
        pollfd ready{fd, POLLIN, 0};
        // A timeout, a poll error or end of file (read returning 0) gives an empty string, and any
        // part of a line already read is dropped.
        if (::poll(&ready, 1, kStartTimeoutMilliseconds) <= 0 || ::read(fd, &c, 1) != 1)
            return {};
        line += c;
    }
    // Drops the newline; a carriage return before it would stay in the result.
    line.pop_back();
    return line;
}

} // namespace

PrivateBus::PrivateBus() : m_dir(makeTempDir()) {
    // Users other than the one that runs the tests reach the bus too: the socket's folder is open to all.
    ::chmod(m_dir.c_str(), 0755);
    ::chmod(std::filesystem::path(m_dir).parent_path().c_str(), 0755);
    const std::string config = m_dir + "/bus.conf";
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <listen>unix:path="
        << m_dir
        << "/bus</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow user=\"*\"/>\n"
           "    <allow own=\"*\"/>\n"
           "    <allow send_destination=\"*\"/>\n"
           "    <allow receive_sender=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
    pid_t daemon = 0;
    int output = -1;
    // --print-address=1 makes the daemon write its address to file descriptor 1, the pipe, so its
    // first line is the address; when spawning fails m_address stays empty, which address() and
    // startDiskService show.
    if (!spawnWithOutput({"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"},
                         m_dir + "/bus.log", daemon, output))
        return;
    // Recorded before the address is read, so the destructor ends the daemon even when no address
    // came.
    m_children.push_back(daemon);
    m_address = firstLine(output);
    ::close(output);
}

PrivateBus::~PrivateBus() {
    // Children are ended in reverse order of starting, the service before the daemon it uses;
    // waitpid blocks until each has exited.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        ::kill(*it, SIGTERM);
        int status = 0;
        ::waitpid(*it, &status, 0);
    }
}

bool PrivateBus::startDiskService(const std::vector<std::string>& options) {
    if (m_address.empty())
        return false;
    // The service gets the bus address and a file in the bus folder to log its calls to, which
    // serviceCalls reads back; the caller's options follow.
    std::vector<std::string> argv{SALVORA_FAKE_DISK_SERVICE, "--address", m_address, "--log",
                                  m_dir + "/calls"};
    argv.insert(argv.end(), options.begin(), options.end());
    pid_t service = 0;
    int output = -1;
    if (!spawnWithOutput(argv, m_dir + "/service.log", service, output))
        return false;
    // Recorded before waiting for "ready", so a service that never gets ready is still ended by
    // the destructor.
    m_children.push_back(service);
    const bool ready = firstLine(output) == "ready";
    ::close(output);
    return ready;
}

std::vector<std::string> PrivateBus::serviceCalls() const {
    // Reads the log afresh on every call; before the service logs anything the file is absent and
    // the list is empty.
    std::ifstream log(m_dir + "/calls");
    std::vector<std::string> calls;
    for (std::string line; std::getline(log, line);)
        calls.push_back(line);
    return calls;
}

} // namespace salvora::test
