// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/arguments.h"
#include "controller/file_scanner.h"

namespace nuvato::cli {

// Puts the command line's folders, its --reference folders and its --exclude patterns into the
// controller's chosen-folder list, so a run or a preview works on them with their roles.
void chooseFolders(FileScanner& scanner, const Invocation& invocation);

} // namespace nuvato::cli
