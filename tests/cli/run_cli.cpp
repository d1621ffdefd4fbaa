// SPDX-License-Identifier: GPL-3.0-or-later
#include "run_cli.h"

#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "support/fixtures.h"

namespace salvora::test {

// Wraps the text in single quotes, inside which the shell expands nothing. Each embedded quote
// becomes '\'' (close the quote, add an escaped quote, reopen), so it's turns into 'it'\''s'.
std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

CliRun runSalvora(const std::vector<std::string>& arguments, const std::string& commandPrefix) {
    const std::string dir = makeTempDir();
    std::string command = commandPrefix + shellQuote(SALVORA_CLI);
    for (const std::string& argument : arguments)
        command += " " + shellQuote(argument);
    // Standard input comes from /dev/null, so a prompt reads end-of-file instead of waiting. Both
    // outputs go to files in a fresh temporary directory and are read after the process has ended.
    command += " </dev/null >" + shellQuote(dir + "/out") + " 2>" + shellQuote(dir + "/err");
    int status = runShell(command);
    CliRun run;
    // The shell reports a child killed by a signal as 128 + the signal number.
    if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
        // A signal-killed child shows up here as a normal shell exit above 128, for example 139
        // for signal 11. It counts as crashed, and exitCode keeps that number.
        run.crashed = run.exitCode > 128;
    } else {
        // The shell itself did not exit normally, so exitCode stays -1.
        run.crashed = true;
    }
    run.out = readWholeFile(dir + "/out");
    run.err = readWholeFile(dir + "/err");
    return run;
}

} // namespace salvora::test
