// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Why the program will not work in a chosen folder that exists: reasons of its own, beside the
// system's ("No such file or directory", "Not a directory"), so a report can say which.

#include <system_error>
#include <type_traits>

namespace nuvato {

enum class RootRefusal {
    // "/" or an operating-system folder, also when reached through a link.
    protectedPlace = 1,
    // A Trash folder or a folder inside one: what is there is the desktop's to restore.
    insideTrash,
    // The program's own state folder, where the undo journals live.
    programState,
};

const std::error_category& rootRefusalCategory();

inline std::error_code make_error_code(RootRefusal refusal) {
    return {static_cast<int>(refusal), rootRefusalCategory()};
}

} // namespace nuvato

template <>
struct std::is_error_code_enum<nuvato::RootRefusal> : std::true_type {};
