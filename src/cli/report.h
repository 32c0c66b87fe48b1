#pragma once

#include "controller/file_scanner.h"

#include <QJsonObject>
#include <string>

namespace nuvato::cli {

// The --json report of a finished run: operation, metrics, stats, files and activity.
QJsonObject jsonReport(const FileScanner& scanner);

// The plain report: the completion entry's title and detail, one per line.
std::string plainReport(const ActivityItem& completion);

} // namespace nuvato::cli
