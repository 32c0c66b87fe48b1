// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/file_system.h"
#include "core/progress_sink.h"

#include <array>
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

// A full SHA-256 as its 32 bytes, and the file as it was opened for it.
struct FileDigest {
    std::array<std::uint8_t, 32> bytes{};
    // Where the file system tells it with the open: the file before its first byte was read.
    // Absent when the digest came from the cache, the file system cannot tell, or the file ended
    // before the size it was opened with; then a caller that needs it looks again.
    std::optional<ItemIdentity> asOpened;
};

// Whether a digest is looked up in and kept by the digest cache.
enum class DigestCaching { use, bypass };

// The same digest as lightningFastSHA256, in bytes. A file opened with the size asked for is read
// just to that size, without a last read that finds its end: anything written to it later moves
// the change time that `asOpened` holds.
std::optional<FileDigest> lightningFileDigest(const Path& file, std::int64_t size,
                                              Timestamp modified, FileSystem& fs,
                                              ProgressSink* sink, std::error_code* why,
                                              DigestCaching caching = DigestCaching::use);

// Files up to this size are read whole by the first piece of their sample.
inline constexpr std::int64_t wholeSampleLimit = 4096;

// A 64-bit fingerprint of the size, the first 4,096 bytes and, from 8,193 bytes on, the last
// 4,096 bytes. 0 for a size below 1; nothing when the file cannot be read (and `why`, when given,
// says why).
std::optional<std::uint64_t> lightningSampleHash(const Path& file, std::int64_t size,
                                                 FileSystem& fs = localFileSystem(),
                                                 std::error_code* why = nullptr);

} // namespace nuvato
