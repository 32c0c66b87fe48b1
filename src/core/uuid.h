// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace nuvato {

// A random (version 4) UUID from the system's random source.
class Uuid {
public:
    static Uuid generate();

    // Lower-case 8-4-4-4-12 text.
    [[nodiscard]] std::string toString() const;
    [[nodiscard]] const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    friend bool operator==(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

} // namespace nuvato

template <>
struct std::hash<nuvato::Uuid> {
    std::size_t operator()(const nuvato::Uuid& id) const noexcept;
};
