// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/out_of_memory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

namespace salvora {
namespace {

[[noreturn]] void endOnAllocationFailure() {
    // Rethrowing the active exception is the only way to test its type. No active exception, or
    // any type other than bad_alloc, falls through to abort.
    if (const std::exception_ptr active = std::current_exception()) {
        try {
            std::rethrow_exception(active);
        } catch (const std::bad_alloc&) {
            // _Exit ends the process without running destructors or exit handlers.
            std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, kNotEnoughMemoryMessage);
            std::_Exit(1);
        } catch (...) {
        }
    }
    std::abort();
}

} // namespace

void EndOnUncaughtAllocationFailure() {
    // Installs the handler for the whole process, replacing the previous terminate handler.
    std::set_terminate(endOnAllocationFailure);
}

} // namespace salvora
