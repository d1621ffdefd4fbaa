// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/save_log.h"

#include <ostream>

#include "cli/commands.h"

namespace salvora::cli {

// Writes through SearchResult::writeLog and maps its status to an exit code, reporting on err the
// reason for a failure.
int saveScanLog(SearchResult& result, const std::string& path, Prompter& prompter, std::ostream& err) {
    const LogWriteResult written = result.writeLog(path, prompter);
    switch (written.status) {
    case LogWriteResult::Status::Saved:
        return kExitOk;
    case LogWriteResult::Status::NotCreated:
        err << "salvora: cannot create the log " << path << ": " << written.error << "\n";
        return kExitFailure;
    case LogWriteResult::Status::WriteFailed:
        err << "salvora: the log " << path << " is incomplete\n";
        return kExitFailure;
    }
    // Reached only for a status outside the three cases above.
    return kExitFailure;
}

} // namespace salvora::cli
