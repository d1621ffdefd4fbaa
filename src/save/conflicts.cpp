// SPDX-License-Identifier: GPL-3.0-or-later
#include "save/conflicts.h"

#include "storage/output_naming.h"

namespace salvora {
namespace {

// Copies ConflictPath into destination and its file-name part into displayName.
void takeRenamedPath(const SaveState& state, std::string& destination, std::string& displayName) {
    destination = state.ConflictPath;
    displayName = fileNamePart(destination);
}

} // namespace

ConflictOutcome resolveNameConflict(SaveState& state, ConflictPrompter& prompter, std::string& destination,
                                    std::string& displayName) {
    // ConflictPath starts as the wanted destination; both the "All" answers and the prompt work
    // from it.
    state.ConflictPath = destination;
    switch (state.conflictAnswer) {
    case ConflictAnswer::SkipAll:
        return ConflictOutcome::Skip;
    case ConflictAnswer::RenameAll:
        // RenameAll takes the next free duplicate name without asking.
        state.ConflictPath = state.duplicateNames.next(destination);
        takeRenamedPath(state, destination, displayName);
        return ConflictOutcome::Write;
    case ConflictAnswer::OverwriteAll:
        return ConflictOutcome::Write;
    default:
        break;
    }
    // The prompt shows the clashing path and a suggested new name. Its reply path becomes
    // ConflictPath whatever the answer.
    ReplaceAnswer reply =
        prompter.askReplace(state.ConflictPath, state.duplicateNames.next(state.ConflictPath));
    if (reply.cancel) {
        // Cancel turns into SkipAll and also sets StopSaving, so the whole save halts.
        state.conflictAnswer = ConflictAnswer::SkipAll;
        state.StopSaving = true;
        return ConflictOutcome::Skip;
    }
    state.conflictAnswer = reply.answer;
    state.ConflictPath = reply.path;
    switch (reply.answer) {
    case ConflictAnswer::Skip:
    case ConflictAnswer::SkipAll:
        return ConflictOutcome::Skip;
    case ConflictAnswer::Rename:
    case ConflictAnswer::RenameAll:
        takeRenamedPath(state, destination, displayName);
        return ConflictOutcome::Write;
    default:
        return ConflictOutcome::Write; // overwritten: the writer creates the file with truncation
    }
}

} // namespace salvora
