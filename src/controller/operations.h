// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The operations the user can start, in the order the window's toolbar shows them. The command
// line, the window's toolbar and options, the screenshot mode and the tests all read this one list.

#include "core/platform/file_system.h"

#include <QFuture>
#include <span>
#include <string_view>
#include <vector>

namespace nuvato {

class FileScanner;

// Starts an operation on the controller and returns the runner's future, which completes when its
// whole frame has ended. Operations that need no folder ignore `folders`.
using OperationRunner = QFuture<void> (*)(FileScanner& scanner, const std::vector<Path>& folders);

struct Operation {
    std::string_view commandName; // "delete-duplicates": `nuvato delete-duplicates`, `--run`
    std::string_view title;       // "Delete Duplicates"
    std::string_view subtitle;    // "Trash exact duplicates"
    std::string_view symbol;      // the toolbar's system symbol
    std::string_view tint;        // the toolbar's palette colour, by its name in the theme
    std::string_view summary;     // one line for `nuvato --help`
    std::string_view description; // a few lines for `nuvato OPERATION --help`
    // Works on chosen folders (asks for one when none is chosen); Arrange works on the list shown.
    bool needsFolders = true;
    // Moves items or sends them to the Trash.
    bool touchesDisk = true;
    OperationRunner run = nullptr;
    // Works out what `run` would do without changing anything; null until the operation has one.
    OperationRunner preview = nullptr;
};

std::span<const Operation> operations();
// The operation of a command-line name, or null.
const Operation* findOperation(std::string_view commandName);

} // namespace nuvato
