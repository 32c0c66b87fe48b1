// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/arguments.h"

#include <optional>

namespace nuvato::cli {
namespace {

// Turns the command line into one Invocation, whose kind says what was asked and whose other
// fields hold the details. The first argument picks the path: help, version and explain are
// settled at once, apply and the journal commands have parsers of their own, and any other name
// must be an operation that works on folders. Each parser walks the remaining arguments once and
// stops at the first fault or help request. Faults are returned as an Invocation of the
// usage-error kind, and "--" turns everything after it into plain names.
Invocation invocationOf(Invocation::Kind kind, const Operation* operation = nullptr) {
    Invocation invocation;
    invocation.kind = kind;
    invocation.operation = operation;
    return invocation;
}

// Starts from a fresh Invocation, so nothing read before the fault, such as --json, reaches the
// caller.
Invocation usageError(std::string problem) {
    Invocation invocation = invocationOf(Invocation::Kind::usageError);
    invocation.problem = std::move(problem);
    return invocation;
}

bool isHelp(const std::string& argument) {
    return argument == "--help" || argument == "-h";
}

// "-" alone is an ordinary name; anything else starting with a dash is an option.
bool isOption(const std::string& argument) {
    return argument.size() > 1 && argument[0] == '-';
}

// The value of "--name VALUE" or "--name=VALUE" at `it`, moving `it` past it; nothing when `it`
// is not that option. `missing` is set when the value is absent.
std::optional<std::string> optionValue(std::vector<std::string>::const_iterator& it,
                                       std::vector<std::string>::const_iterator end,
                                       std::string_view name, bool& missing) {
    // Refers to the string in the vector, not to the iterator, so it stays valid when `it` moves.
    const std::string& argument = *it;
    if (argument == name) {
        // The value counts as absent only at the end of the line; otherwise the next argument is
        // taken whatever it looks like, so "--only --json" gives the group "--json".
        if (it + 1 == end) {
            missing = true;
            return std::nullopt;
        }
        // `it` is left on the value, and the caller's loop then steps past it.
        ++it;
        return *it;
    }
    // The character after the name must be "=", so "--onlyx=1" does not match. Only the first "="
    // divides: "--only=a=b" gives "a=b", and "--only=" gives an empty value that does not count as
    // missing.
    if (argument.size() > name.size() && argument.starts_with(name) &&
        argument[name.size()] == '=') {
        return argument.substr(name.size() + 1);
    }
    return std::nullopt;
}

// `nuvato apply [--json] [--only GROUP]... FILE`, options before or after the file.
Invocation parseApply(const std::vector<std::string>& arguments) {
    Invocation invocation = invocationOf(Invocation::Kind::applyPlan);
    std::vector<Path> files;
    bool optionsEnded = false;
    for (auto it = arguments.begin() + 1; it != arguments.end(); ++it) {
        const std::string& argument = *it;
        bool missing = false;
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && isHelp(argument)) {
            // Help wins over faults further along the line, but a fault before it has already been
            // returned.
            return invocationOf(Invocation::Kind::applyHelp);
        } else if (!optionsEnded && argument == "--json") {
            invocation.json = true;
        } else if (auto group = optionsEnded
                                    ? std::nullopt
                                    : optionValue(it, arguments.end(), "--only", missing)) {
            invocation.onlyGroups.push_back(std::move(*group));
        } else if (missing) {
            // Reached when optionValue recognised --only but found no value. This has to come
            // before the isOption test, which would report --only as unknown.
            return usageError("--only needs a group");
        } else if (!optionsEnded && isOption(argument)) {
            return usageError("unknown option '" + argument + "'");
        } else if (argument.empty()) {
            return usageError("empty plan file name");
        } else {
            files.emplace_back(argument);
        }
    }
    // Counted after the loop, so options may stand on either side of the file and both wrong
    // counts are handled in one place.
    if (files.size() != 1) {
        return usageError(files.empty() ? "no plan file given" : "more than one plan file given");
    }
    invocation.planFile = files.front();
    return invocation;
}

// `history [--json]` and `undo [--json] [--no-wait] [ID]`, options before or after the ID.
Invocation parseJournalCommand(const std::vector<std::string>& arguments) {
    // The two commands share the loop; `isUndo` decides which options and arguments are allowed.
    // For history, --no-wait falls through to the unknown-option error.
    const bool isUndo = arguments.front() == "undo";
    Invocation invocation =
        invocationOf(isUndo ? Invocation::Kind::undo : Invocation::Kind::history);
    bool optionsEnded = false;
    for (auto it = arguments.begin() + 1; it != arguments.end(); ++it) {
        const std::string& argument = *it;
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && isHelp(argument)) {
            return invocationOf(isUndo ? Invocation::Kind::undoHelp
                                       : Invocation::Kind::historyHelp);
        } else if (!optionsEnded && argument == "--json") {
            invocation.json = true;
        } else if (!optionsEnded && isUndo && argument == "--no-wait") {
            invocation.noWait = true;
        } else if (!optionsEnded && isOption(argument)) {
            return usageError("unknown option '" + argument + "'");
        } else if (isUndo && invocation.undoId.empty() && !argument.empty()) {
            // An empty undoId stands for the default operation, so an empty argument is not
            // accepted as an ID: it falls through to the error, as a second ID does.
            invocation.undoId = argument;
        } else {
            return usageError(isUndo ? "undo takes at most one operation ID"
                                     : "history takes no arguments");
        }
    }
    return invocation;
}

} // namespace

const Operation* commandLineOperation(std::string_view name) {
    const Operation* operation = findOperation(name);
    // An operation that exists but does not work on folders gives null as well, so parseArguments
    // reports it as unknown.
    return operation != nullptr && operation->needsFolders ? operation : nullptr;
}

Invocation parseArguments(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return usageError("no operation given");
    }
    const std::string& first = arguments.front();
    if (isHelp(first)) {
        return invocationOf(Invocation::Kind::generalHelp);
    }
    if (first == "--version") {
        return invocationOf(Invocation::Kind::version);
    }
    if (first == "explain") {
        Invocation explain = invocationOf(Invocation::Kind::explain);
        // Passed on unread, so even "--help" after explain is left to whoever handles that
        // command.
        explain.rest.assign(arguments.begin() + 1, arguments.end());
        return explain;
    }
    if (first == "apply") {
        return parseApply(arguments);
    }
    if (first == "history" || first == "undo") {
        return parseJournalCommand(arguments);
    }
    if (isOption(first)) {
        return usageError("unknown option '" + first + "'");
    }
    const Operation* operation = commandLineOperation(first);
    if (operation == nullptr) {
        return usageError("unknown operation '" + first + "'");
    }

    Invocation invocation = invocationOf(Invocation::Kind::runOperation, operation);
    bool optionsEnded = false;
    for (auto it = arguments.begin() + 1; it != arguments.end(); ++it) {
        const std::string& argument = *it;
        bool missing = false;
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && isHelp(argument)) {
            // Returned before the folder check below, so help for an operation needs no folder.
            return invocationOf(Invocation::Kind::operationHelp, operation);
        } else if (!optionsEnded && argument == "--json") {
            invocation.json = true;
        } else if (!optionsEnded && argument == "--dry-run") {
            invocation.dryRun = true;
        } else if (auto file = optionsEnded
                                   ? std::nullopt
                                   : optionValue(it, arguments.end(), "--plan-out", missing)) {
            // "--plan-out=" arrives here as a present but empty value, which the `missing` test
            // does not catch.
            if (file->empty()) {
                return usageError("empty plan file name");
            }
            invocation.planOut = Path(*file);
        } else if (missing) {
            // `missing` is shared by the three options that take a value, so each test must
            // directly follow its own optionValue call: at this point only --plan-out can have set
            // it.
            return usageError("--plan-out needs a file");
        } else if (!optionsEnded && argument == "--no-journal") {
            invocation.noJournal = true;
        } else if (!optionsEnded && argument == "--no-wait") {
            invocation.noWait = true;
        } else if (auto folder = optionsEnded
                                     ? std::nullopt
                                     : optionValue(it, arguments.end(), "--reference", missing)) {
            if (folder->empty()) {
                return usageError("empty folder name");
            }
            // Repeated --reference options add up, as --exclude does, while a second --plan-out
            // replaces the first.
            invocation.references.emplace_back(*folder);
        } else if (missing) {
            return usageError("--reference needs a folder");
        } else if (auto pattern = optionsEnded
                                      ? std::nullopt
                                      : optionValue(it, arguments.end(), "--exclude", missing)) {
            if (pattern->empty()) {
                return usageError("empty exclusion");
            }
            invocation.excluded.push_back(std::move(*pattern));
        } else if (missing) {
            return usageError("--exclude needs a pattern");
        } else if (!optionsEnded && isOption(argument)) {
            return usageError("unknown option '" + argument + "'");
        } else if (argument.empty()) {
            // An empty name would stand for the current folder; a script whose variable came out
            // empty must not organize wherever it happens to run.
            return usageError("empty folder name");
        } else {
            invocation.folders.emplace_back(argument);
        }
    }
    if (invocation.folders.empty()) {
        return usageError("no folder given");
    }
    // Both options ask for the plan instead of the changes, so they need an operation that can
    // produce one. Checked after the loop, which makes their place on the line irrelevant.
    if ((invocation.dryRun || invocation.planOut) && operation->preview == nullptr) {
        return usageError("'" + std::string(operation->commandName) + "' has no preview");
    }
    return invocation;
}

} // namespace nuvato::cli
