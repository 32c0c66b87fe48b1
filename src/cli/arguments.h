#pragma once

#include "cli/operations.h"

#include <string>
#include <vector>

namespace nuvato::cli {

// What the command line asks for.
struct Invocation {
    enum class Kind { generalHelp, version, operationHelp, runOperation, explain, usageError };
    Kind kind = Kind::usageError;
    const CliOperation* operation = nullptr;
    bool json = false;
    // Folder arguments exactly as given: bytes, never re-encoded.
    std::vector<Path> folders;
    // The arguments after `explain`.
    std::vector<std::string> rest;
    // For a usage error: what was wrong, one line.
    std::string problem;
};

// `arguments` excludes the program name.
Invocation parseArguments(const std::vector<std::string>& arguments);

} // namespace nuvato::cli
