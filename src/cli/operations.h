#pragma once

#include "controller/file_scanner.h"

#include <QFuture>
#include <span>
#include <string_view>
#include <vector>

namespace nuvato::cli {

// One operation subcommand: its name on the command line, the controller runner it calls (the same
// runner the window calls) and its help texts.
struct CliOperation {
    std::string_view name;
    QFuture<void> (FileScanner::*runner)(const std::vector<Path>&);
    std::string_view summary;     // one line for `nuvato --help`
    std::string_view description; // a few lines for `nuvato OPERATION --help`
};

std::span<const CliOperation> cliOperations();
const CliOperation* findOperation(std::string_view name);

} // namespace nuvato::cli
