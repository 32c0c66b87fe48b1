// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/uuid.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <sys/random.h>

namespace nuvato {

// Makes random 16-byte identities, prints them and hashes them. generate fills the bytes from
// getrandom, or from a seeded generator if that yields nothing, and then stamps the version and
// variant bits. Stamping comes last because filling would overwrite it.
Uuid Uuid::generate() {
    Uuid id;
    std::size_t filled = 0;
    while (filled < id.bytes_.size()) {
        // May deliver fewer bytes than asked: after 10, the next round asks for the remaining 6.
        const ssize_t got = getrandom(id.bytes_.data() + filled, id.bytes_.size() - filled, 0);
        if (got <= 0) {
            // getrandom cannot fail for 16 bytes once the pool is ready; keep identities unique
            // anyway.
            static thread_local std::mt19937_64 fallback{std::random_device{}()};
            for (; filled < id.bytes_.size(); ++filled) {
                id.bytes_[filled] = static_cast<std::uint8_t>(fallback());
            }
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    // Replaces only the high four bits: 0xAB becomes 0x4B.
    id.bytes_[6] = static_cast<std::uint8_t>((id.bytes_[6] & 0x0F) | 0x40); // version 4
    id.bytes_[8] = static_cast<std::uint8_t>((id.bytes_[8] & 0x3F) | 0x80); // RFC 4122 variant
    return id;
}

std::string Uuid::toString() const {
    // 32 hex digits, 4 hyphens and the closing zero.
    char text[37];
    const auto& b = bytes_;
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

} // namespace nuvato

std::size_t std::hash<nuvato::Uuid>::operator()(const nuvato::Uuid& id) const noexcept {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, id.bytes().data(), 8);
    std::memcpy(&b, id.bytes().data() + 8, 8);
    // Without the multiplication, any id with two equal halves would hash to 0.
    return static_cast<std::size_t>(a ^ (b * 0x9E3779B97F4A7C15ULL));
}
