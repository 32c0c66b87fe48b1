// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/user_folders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace nuvato {

// Finds the user's folders from absolute environment variables, passing over relative ones, which
// would change meaning with the working directory; the home folder falls back to the effective
// user's account entry.
Path homeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    const passwd* entry = ::getpwuid(::geteuid());
    return entry != nullptr && entry->pw_dir != nullptr ? Path(entry->pw_dir) : Path();
}

Path programStateFolder() {
    constexpr const char* name = "nuvato-organize";
    const char* stateHome = std::getenv("XDG_STATE_HOME");
    if (stateHome != nullptr && stateHome[0] == '/') {
        return Path(stateHome) / name;
    }
    const Path home = homeFolder();
    // Joining onto an empty home would give a relative path.
    return home.empty() ? Path() : home / ".local" / "state" / name;
}

} // namespace nuvato
