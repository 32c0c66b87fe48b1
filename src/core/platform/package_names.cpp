// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/file_system.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace nuvato {
namespace {

// The one list of package extensions: directories that the desktop shows as a single item. On
// Linux only application bundles are: no file manager here shows ".bundle", ".framework",
// ".plugin", ".kext" or ".rtfd" folders as one item, so walks go into them like any folder.
// Compared without regard to ASCII letter case, as "Tool.APP" is still an application.
constexpr std::array<std::string_view, 1> packageExtensions = {"app"};

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

} // namespace

bool isPackageName(std::string_view name) {
    const auto dot = name.rfind('.');
    // A name that is only an extension (".app") has no base and is no package.
    if (dot == std::string_view::npos || dot == 0) {
        return false;
    }
    const std::string_view extension = name.substr(dot + 1);
    return std::any_of(packageExtensions.begin(), packageExtensions.end(),
                       [&](std::string_view e) { return equalsIgnoringAsciiCase(extension, e); });
}

} // namespace nuvato
