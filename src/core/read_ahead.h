// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/file_system.h"

#include <functional>
#include <span>
#include <system_error>

namespace nuvato {

// Reads a handle to its end in pieces of up to one buffer (a piece shorter than its buffer is the
// last, as a handle's read fills the buffer unless the file ends), handing each piece in order to
// `consume` on the calling thread. While `consume` works on one buffer a second thread already
// fills the other, so copying the next piece out of the page cache overlaps the work on this one.
// Returns the error of a failed read (the pieces before it have been consumed); `consume`
// returning false stops early with operation_canceled. Where no thread can be started, it reads
// on the calling thread into the first buffer alone.
std::error_code readAhead(ReadHandle& handle, std::span<std::byte> first,
                          std::span<std::byte> second,
                          const std::function<bool(std::span<const std::byte>)>& consume);

// The same on the calling thread alone, one buffer.
std::error_code readInPieces(ReadHandle& handle, std::span<std::byte> buffer,
                             const std::function<bool(std::span<const std::byte>)>& consume);

} // namespace nuvato
