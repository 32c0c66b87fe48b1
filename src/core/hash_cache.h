// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace nuvato {

// Full digests remembered for the life of the process, keyed by path, size and modification time.
// Digests come and go as SHA-256 in lowercase hex; they are held as their 32 bytes, and a text
// that is no such digest is not held.
class HashCache {
public:
    static HashCache& shared();
    static constexpr std::int64_t maxEntries = 65536;

    std::optional<std::string> get(std::string_view path, std::int64_t size, double mtime);
    // Drops every entry first when maxEntries are already held.
    void set(std::string_view path, std::int64_t size, double mtime, std::string_view hash);
    void clear();
    [[nodiscard]] std::size_t count();

    // "path:size:mtime", mtime as the shortest text that reads back to the same double
    // (a whole number keeps ".0").
    static std::string key(std::string_view path, std::int64_t size, double mtime);

private:
    HashCache() = default;
    std::mutex lock_;
    using Digest = std::array<std::uint8_t, 32>;
    std::unordered_map<std::string, Digest> cache_;
};

} // namespace nuvato
