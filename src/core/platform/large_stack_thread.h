// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <system_error>

namespace nuvato {

// Runs work on a new thread with a stack of the given size and waits for it. Used for a parser
// whose recursion depth follows its input. Fails (and runs nothing) when no thread can be made;
// an exception thrown by work is caught there and reported as not_enough_memory.
std::error_code runWithStack(std::size_t stackBytes, const std::function<void()>& work);

} // namespace nuvato
