// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>
#include <system_error>

namespace nuvato {

// Checks run on a property list before libplist 2.2 ever sees it. That version aborts the process
// on a NUL inside a key, overflows its stack or runs for minutes on deeply nested binary input,
// and expands a shared object once per reference. What these checks pass is safe to hand to it.

inline constexpr std::size_t maxPropertyListNesting = 512;
inline constexpr std::size_t maxPropertyListNodes = 1 << 20;

// A binary property list ("bplist00"): the trailer, the offset table and every object reachable
// from the top one lie within the data; no object contains itself; nesting and the number of
// nodes once shared objects are expanded stay within the limits above; no string holds a NUL.
std::error_code checkBinaryPropertyList(std::string_view data);

// An XML property list: no NUL byte anywhere (libplist reads a key with one as cut short).
// Deep nesting is left to the large parsing stack, which the size cap makes sufficient.
std::error_code checkXmlPropertyList(std::string_view data);

} // namespace nuvato
