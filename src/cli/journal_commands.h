// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// `nuvato history` and `nuvato undo`.

#include "cli/arguments.h"

#include <ostream>

namespace nuvato::cli {

// Lists the journaled operations, newest first. Returns the exit status.
int runHistory(const Invocation& invocation, std::ostream& out);
// Takes an operation back; needs a QCoreApplication. Returns the exit status.
int runUndo(const Invocation& invocation);

} // namespace nuvato::cli
