// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controller/file_scanner.h"

#include <QJsonObject>
#include <string>

namespace nuvato::cli {

// The --json report of a finished run: operation, metrics, stats, files, activity and every
// failure.
QJsonObject jsonReport(const FileScanner& scanner);

// Text fit for a terminal: control characters (a newline or an escape sequence in a file name)
// shown as \xNN, so a name cannot redraw or forge lines.
std::string terminalSafe(const std::string& text);

// The plain report, for standard output: the completion title and summary, one per line.
std::string plainReport(const OperationReport& report);

// For standard error after a run with warnings: "3 warnings:", then the first five failing items
// with their reasons and "and N more". Empty without warnings.
std::string warningReport(std::int64_t warningCount, const OperationReport& report);

} // namespace nuvato::cli
