// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/report.h"

#include "controller/path_urls.h"
#include "controller/presentation.h"

#include <QDateTime>
#include <QJsonArray>

namespace nuvato::cli {
namespace {

// A string_view need not end in a zero byte, so its length is passed along.
QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// On 64-bit Linux std::int64_t is long while qint64 is long long; without the cast, the choice of
// QJsonValue constructor would be ambiguous.
QJsonValue count(std::int64_t value) {
    return QJsonValue(static_cast<qint64>(value));
}

QJsonObject fileObject(const ScannedFile& file) {
    return {
        {"path", displayPath(file.url())},
        {"name", text(file.name())},
        {"size", count(file.size())},
        {"modified", secondsSince1970(file.modified())},
        {"category", text(rawValue(file.category()))},
        {"isDirectory", file.isDirectory},
    };
}

// floor rounds down on both sides of 1970, where a plain cast would round towards zero. The result
// is in UTC: 1500 ms after the epoch gives "1970-01-01T00:00:01.500Z".
QString isoTime(Timestamp time) {
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC)
        .toString(Qt::ISODateWithMs);
}

QJsonObject activityObject(const ActivityItem& item) {
    return {
        {"title", text(item.title())},
        {"detail", text(item.detail())},
        {"level", text(levelName(item.level()))},
        {"time", isoTime(item.time())},
    };
}

} // namespace

// Also works when the scanner has no metrics or report yet: default metrics and an empty failure
// list fill in, so the set of keys is the same for each call.
QJsonObject jsonReport(const FileScanner& scanner) {
    const OperationMetrics metrics = scanner.latestMetrics().value_or(OperationMetrics());
    QJsonArray files;
    for (const ScannedFile& file : scanner.files()) {
        files.append(fileObject(file));
    }
    QJsonArray activity;
    for (const ActivityItem& item : scanner.activity()) {
        activity.append(activityObject(item));
    }
    const std::vector<ItemFailure> none;
    const auto& failures = scanner.latestReport() ? scanner.latestReport()->failures : none;
    QJsonArray roots;
    for (const ChosenFolder& folder : scanner.chosenFoldersModel()->folders()) {
        roots.append(QJsonObject{
            {"path", displayPath(folder.path)},
            {"role", folder.role == FolderRole::reference ? "reference" : "normal"},
        });
    }
    QJsonArray excluded;
    for (const std::string& exclusion : scanner.excluded()) {
        excluded.append(QString::fromStdString(exclusion));
    }
    return {
        {"operation", text(metrics.operationName)},
        {"roots", roots},
        {"excluded", excluded},
        {"metrics", QJsonObject::fromVariantMap(metricsMap(metrics))},
        {"stats", QJsonObject::fromVariantMap(statsMap(scanner.stats()))},
        {"files", files},
        {"activity", activity},
        {"failures", QJsonArray::fromVariantList(failureList(failures))},
    };
}

std::string terminalSafe(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        // char may be signed, and bytes from 0x80 up would then be negative and pass for control
        // characters. Unsigned, they are copied unchanged, which keeps UTF-8 names readable.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            constexpr const char* digits = "0123456789abcdef";
            // A newline, 0x0a, becomes \x0a: the high four bits pick "0" and the low four pick
            // "a". A backslash in the text is not doubled, so the result is for reading, not for
            // turning back into the name.
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 0xf];
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string plainReport(const OperationReport& report) {
    return report.title + "\n" + report.summary + "\n";
}

std::string warningReport(std::int64_t warningCount, const OperationReport& report) {
    // Either a count or a listed failure is enough to produce text.
    if (warningCount == 0 && report.failures.empty()) {
        return {};
    }
    std::string text = warningCountText(warningCount) + (report.failures.empty() ? "\n" : ":\n");
    for (const std::string& line : failureLines(report.failures)) {
        // Escaped line by line, so that the line breaks added here remain real ones.
        text += "  " + terminalSafe(line) + "\n";
    }
    return text;
}

} // namespace nuvato::cli
