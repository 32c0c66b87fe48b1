#include "cli/arguments.h"

namespace nuvato::cli {
namespace {

Invocation invocationOf(Invocation::Kind kind, const Operation* operation = nullptr) {
    Invocation invocation;
    invocation.kind = kind;
    invocation.operation = operation;
    return invocation;
}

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

} // namespace

const Operation* commandLineOperation(std::string_view name) {
    const Operation* operation = findOperation(name);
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
        explain.rest.assign(arguments.begin() + 1, arguments.end());
        return explain;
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
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && isHelp(argument)) {
            return invocationOf(Invocation::Kind::operationHelp, operation);
        } else if (!optionsEnded && argument == "--json") {
            invocation.json = true;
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
    return invocation;
}

} // namespace nuvato::cli
