#include "cli/report.h"

#include "controller/path_urls.h"

#include <QDateTime>
#include <QJsonArray>

namespace nuvato::cli {
namespace {

QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

QJsonValue count(std::int64_t value) {
    return QJsonValue(static_cast<qint64>(value));
}

QJsonObject metricsObject(const OperationMetrics& m) {
    return {
        {"operationName", text(m.operationName)},
        {"elapsedSeconds", m.elapsedSeconds},
        {"filesExamined", count(m.filesExamined)},
        {"foldersExamined", count(m.foldersExamined)},
        {"filesPerSecond", m.filesPerSecond},
        {"gbPerSecond", m.gbPerSecond},
        {"filesMoved", count(m.filesMoved)},
        {"duplicatesDiscovered", count(m.duplicatesDiscovered)},
        {"duplicatesTrashed", count(m.duplicatesTrashed)},
        {"foldersGrouped", count(m.foldersGrouped)},
        {"appBuildsRemoved", count(m.appBuildsRemoved)},
        {"spaceReclaimed", count(m.spaceReclaimed)},
        {"warningCount", count(m.warningCount)},
        {"formattedThroughput", text(m.formattedThroughput())},
        {"formattedReclaimed", text(m.formattedReclaimed())},
        {"formattedFilesPerSec", text(m.formattedFilesPerSec())},
        {"formattedElapsed", text(m.formattedElapsed())},
    };
}

QJsonObject statsObject(const ScanStats& s) {
    return {
        {"totalFiles", count(s.totalFiles)},         {"totalBytes", count(s.totalBytes)},
        {"duplicateFiles", count(s.duplicateFiles)}, {"duplicateBytes", count(s.duplicateBytes)},
        {"idleFiles", count(s.idleFiles)},           {"largeFiles", count(s.largeFiles)},
        {"typeCount", count(s.typeCount)},
    };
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
    return {
        {"operation", text(metrics.operationName)},
        {"metrics", metricsObject(metrics)},
        {"stats", statsObject(scanner.stats())},
        {"files", files},
        {"activity", activity},
    };
}

std::string plainReport(const ActivityItem& completion) {
    return completion.title() + "\n" + completion.detail() + "\n";
}

} // namespace nuvato::cli
