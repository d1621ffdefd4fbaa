// SPDX-License-Identifier: GPL-3.0-or-later
// The target every volume command starts from: parsed, the drives listed as the mode's window would list
// them, and the selection made.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>

#include "app/targets.h"

namespace salvora::cli {

struct CommandTarget {
    Target target;
    SelectedVolume selection;
};

// The target and its selection, or — after saying why on err — the exit code to end with (usage for a
// target that cannot be parsed, failure for one that is not there).
std::variant<CommandTarget, int> selectCommandTarget(Session& session, const std::string& text,
                                                     SearchMode mode, std::ostream& err);

// --range "START-END", both decimal sector numbers. False when the text is not of that form.
bool parseSectorRange(std::string_view text, std::uint64_t& start, std::uint64_t& end);

} // namespace salvora::cli
