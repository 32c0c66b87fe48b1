// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/hash_cache.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace nuvato {
namespace {

constexpr char hexDigits[] = "0123456789abcdef";

int nibbleOf(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

HashCache& HashCache::shared() {
    // Never destroyed: the memory-pressure watch may empty it while the process exits.
    static HashCache* const instance = new HashCache();
    return *instance;
}

std::string HashCache::key(std::string_view path, std::int64_t size, double mtime) {
    char number[64];
    std::string key;
    key.reserve(path.size() + 48);
    key.append(path);
    key += ':';
    auto result = std::to_chars(number, number + sizeof number, size);
    key.append(number, result.ptr);
    key += ':';
    // The shortest text that reads back to the same double; a whole number keeps ".0". Positional
    // over the range file times live in, where the shortest form alone would write a round time
    // such as 1700000000 as "1.7e+09".
    const double magnitude = std::fabs(mtime);
    result = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 0x1p53)
                 ? std::to_chars(number, number + sizeof number, mtime, std::chars_format::fixed)
                 : std::to_chars(number, number + sizeof number, mtime);
    const std::string_view text(number, static_cast<std::size_t>(result.ptr - number));
    key += text;
    if (text.find_first_of(".e") == std::string_view::npos &&
        text.find_first_of("in") == std::string_view::npos) {
        key += ".0";
    }
    return key;
}

std::optional<std::string> HashCache::get(std::string_view path, std::int64_t size, double mtime) {
    const std::string wanted = key(path, size, mtime);
    std::lock_guard guard(lock_);
    const auto found = cache_.find(wanted);
    if (found == cache_.end()) {
        return std::nullopt;
    }
    std::string text(2 * found->second.size(), '0');
    for (std::size_t i = 0; i < found->second.size(); ++i) {
        text[2 * i] = hexDigits[found->second[i] >> 4];
        text[2 * i + 1] = hexDigits[found->second[i] & 0x0f];
    }
    return text;
}

void HashCache::set(std::string_view path, std::int64_t size, double mtime, std::string_view hash) {
    Digest digest{};
    if (hash.size() != 2 * digest.size()) {
        return;
    }
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = nibbleOf(hash[2 * i]);
        const int low = nibbleOf(hash[2 * i + 1]);
        if (high < 0 || low < 0) {
            return;
        }
        digest[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    std::string entryKey = key(path, size, mtime);
    std::unordered_map<std::string, Digest> dropped;
    {
        std::lock_guard guard(lock_);
        if (static_cast<std::int64_t>(cache_.size()) >= maxEntries) {
            dropped.swap(cache_); // freed below, outside the lock
        }
        cache_.insert_or_assign(std::move(entryKey), digest);
    }
}

void HashCache::clear() {
    std::unordered_map<std::string, Digest> dropped;
    {
        std::lock_guard guard(lock_);
        dropped.swap(cache_); // gives the memory back, not just the entries
    }
}

std::size_t HashCache::count() {
    std::lock_guard guard(lock_);
    return cache_.size();
}

} // namespace nuvato
