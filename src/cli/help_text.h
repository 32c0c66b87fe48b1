// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controller/operations.h"

#include <string>

namespace nuvato::cli {

// Exit statuses of `nuvato`.
inline constexpr int exitSuccess = 0;  // the operation ended with no warnings
inline constexpr int exitWarnings = 1; // it ended with warnings
inline constexpr int exitUsage = 2;    // unknown operation or option, or no folder given

std::string generalHelp();
std::string operationHelp(const Operation& operation);
std::string applyHelp();
std::string historyHelp();
std::string undoHelp();
std::string versionText();
// The short hint printed after a usage error.
std::string usageHint();

} // namespace nuvato::cli
