// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controller/operations.h"

#include <optional>
#include <string>
#include <vector>

namespace nuvato::cli {

// What the command line asks for.
struct Invocation {
    enum class Kind {
        generalHelp,
        version,
        operationHelp,
        runOperation,
        explain,
        applyPlan,
        applyHelp,
        history,
        historyHelp,
        undo,
        undoHelp,
        usageError
    };
    Kind kind = Kind::usageError;
    const Operation* operation = nullptr;
    bool json = false;
    // --no-journal: the run is not journaled and cannot be undone.
    bool noJournal = false;
    // --no-wait: refuse instead of waiting while another operation runs.
    bool noWait = false;
    // For undo: the operation to take back; empty for the default.
    std::string undoId;
    // Folder arguments exactly as given: bytes, never re-encoded.
    std::vector<Path> folders;
    // --dry-run: print the plan, change nothing.
    bool dryRun = false;
    // --plan-out FILE: write the plan there, change nothing.
    std::optional<Path> planOut;
    // `apply`: the plan file and the groups of --only (all ticked steps when empty).
    Path planFile;
    std::vector<std::string> onlyGroups;
    // --reference FOLDER: compared against, never changed.
    std::vector<Path> references;
    // --exclude PATTERN: a path or a name pattern never walked.
    std::vector<std::string> excluded;
    // The arguments after `explain`.
    std::vector<std::string> rest;
    // For a usage error: what was wrong, one line.
    std::string problem;
};

// `arguments` excludes the program name.
Invocation parseArguments(const std::vector<std::string>& arguments);

// The operation of a subcommand name: the catalogue's operations that work on folders.
const Operation* commandLineOperation(std::string_view name);

} // namespace nuvato::cli
