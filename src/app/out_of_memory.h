// SPDX-License-Identifier: GPL-3.0-or-later
// Running out of memory ends the program with a message instead of an abort. A damaged medium or a hostile
// log may still make one allocation ask for more than there is; the exception then unwinds what it can,
// and the message is all that is left to do.
#pragma once

namespace salvora {

inline constexpr const char* kNotEnoughMemoryMessage = "Not Enough Memory";

// Makes an allocation failure that escapes a thread end the program with "NAME: Not Enough Memory" on
// stderr and status 1, rather than with an abort. Other uncaught exceptions abort as before.
void EndOnUncaughtAllocationFailure();

} // namespace salvora
