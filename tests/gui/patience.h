// SPDX-License-Identifier: GPL-3.0-or-later
// How long a window test waits for what the program does on its own time (a worker, a queued signal, a
// window that opens or gets activated). CI shares two cores with other work, so the bound is generous: it
// only decides how late a real fault is reported, since a wait that is met returns at once.
#pragma once

namespace salvora::test {

inline constexpr int kGuiPatienceMs = 180000;

} // namespace salvora::test
