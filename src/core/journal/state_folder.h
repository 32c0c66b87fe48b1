// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the program keeps what must outlive a run: $XDG_STATE_HOME/nuvato-organize (by default
// ~/.local/state/nuvato-organize), private to the user.

#include "core/platform/file_system.h"

#include <system_error>

namespace nuvato {

// $XDG_STATE_HOME/nuvato-organize, or ~/.local/state/nuvato-organize when XDG_STATE_HOME is unset,
// empty or relative. Read from the environment at every call.
Path stateFolder();
// The operations' journals: stateFolder()/journal.
Path journalFolder();

// Makes the folder and its missing parents; the folder itself (not its parents) ends up mode 0700
// and owned by us, and must not be a link.
std::error_code makePrivateFolder(const Path& folder);

} // namespace nuvato
