// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/file_system.h"
#include "core/progress_sink.h"

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace nuvato {

// The file's SHA-256 as 64 lower-case hex characters, through the digest cache keyed by path, size
// and modification time (the values the caller recorded). Nothing when the file cannot be read;
// then `why`, when given, says why.
std::optional<std::string> lightningFastSHA256(const Path& file, std::int64_t size,
                                               Timestamp modified,
                                               FileSystem& fs = localFileSystem(),
                                               ProgressSink* sink = nullptr,
                                               std::error_code* why = nullptr);

// A 64-bit fingerprint of the size, the first 4,096 bytes and, from 8,193 bytes on, the last
// 4,096 bytes. 0 for a size below 1; nothing when the file cannot be read (and `why`, when given,
// says why).
std::optional<std::uint64_t> lightningSampleHash(const Path& file, std::int64_t size,
                                                 FileSystem& fs = localFileSystem(),
                                                 std::error_code* why = nullptr);

} // namespace nuvato
