// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/file_system.h"

namespace nuvato {

// $HOME when it is absolute, otherwise the account's home folder; empty when neither is known.
Path homeFolder();

// The program's own state: $XDG_STATE_HOME/nuvato-organize, or ~/.local/state/nuvato-organize
// when XDG_STATE_HOME is unset, empty or relative. The undo journals live there. Read from the
// environment at every call.
Path programStateFolder();

} // namespace nuvato
