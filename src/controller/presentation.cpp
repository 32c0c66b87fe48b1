// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/presentation.h"

#include "controller/path_urls.h"
#include "core/byte_count_text.h"

#include <QLocale>

namespace nuvato {
namespace {

// Turns counters, metrics and failures into maps with fixed keys, and into short English texts.
// The maps carry raw numbers as 64-bit integers or doubles, with ready-made texts beside them
// where the metrics offer some. The text functions build on one another: the progress line uses
// the count and byte texts, and the failure report uses the single failure line and caps how many
// it spells out. Nothing here keeps state, so calls can come in any order.
QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QVariant count(std::int64_t value) {
    // std::int64_t is `long` on some platforms while qint64 is `long long`; naming the type stores
    // the same kind of variant on each.
    return QVariant::fromValue<qint64>(value);
}

} // namespace

QVariantMap statsMap(const ScanStats& stats) {
    return {
        {QStringLiteral("totalFiles"), count(stats.totalFiles)},
        {QStringLiteral("totalBytes"), count(stats.totalBytes)},
        {QStringLiteral("duplicateFiles"), count(stats.duplicateFiles)},
        {QStringLiteral("duplicateBytes"), count(stats.duplicateBytes)},
        {QStringLiteral("idleFiles"), count(stats.idleFiles)},
        {QStringLiteral("largeFiles"), count(stats.largeFiles)},
        {QStringLiteral("typeCount"), count(stats.typeCount)},
    };
}

QVariantMap metricsMap(const OperationMetrics& m) {
    return {
        {QStringLiteral("operationName"), text(m.operationName)},
        {QStringLiteral("elapsedSeconds"), m.elapsedSeconds},
        {QStringLiteral("filesExamined"), count(m.filesExamined)},
        {QStringLiteral("foldersExamined"), count(m.foldersExamined)},
        {QStringLiteral("filesPerSecond"), m.filesPerSecond},
        {QStringLiteral("gbPerSecond"), m.gbPerSecond},
        {QStringLiteral("filesMoved"), count(m.filesMoved)},
        {QStringLiteral("duplicatesDiscovered"), count(m.duplicatesDiscovered)},
        {QStringLiteral("duplicatesTrashed"), count(m.duplicatesTrashed)},
        {QStringLiteral("foldersGrouped"), count(m.foldersGrouped)},
        {QStringLiteral("appBuildsRemoved"), count(m.appBuildsRemoved)},
        {QStringLiteral("spaceReclaimed"), count(m.spaceReclaimed)},
        {QStringLiteral("warningCount"), count(m.warningCount)},
        {QStringLiteral("formattedThroughput"), text(m.formattedThroughput())},
        {QStringLiteral("formattedReclaimed"), text(m.formattedReclaimed())},
        {QStringLiteral("formattedFilesPerSec"), text(m.formattedFilesPerSec())},
        {QStringLiteral("formattedElapsed"), text(m.formattedElapsed())},
    };
}

QVariantMap failureMap(const ItemFailure& failure) {
    return {
        {QStringLiteral("path"), displayPath(failure.path)},
        {QStringLiteral("action"), text(failure.action)},
        {QStringLiteral("reason"), text(failure.reason.message())},
    };
}

QVariantList failureList(std::span<const ItemFailure> failures) {
    QVariantList list;
    list.reserve(static_cast<qsizetype>(failures.size()));
    for (const ItemFailure& failure : failures) {
        list.append(failureMap(failure));
    }
    return list;
}

QString countText(std::int64_t value) {
    // A default-made QLocale is looked up on each call, so a changed default locale shows in the
    // next text.
    return QLocale().toString(static_cast<qlonglong>(value));
}

QString byteText(std::int64_t bytes) {
    return QString::fromStdString(nuvato::byteCountText(bytes));
}

// Each optional part brings its own separator, so none is left dangling: one item, no bytes and no
// stage give just "1 item examined". Zero takes the plural.
QString liveProgressText(std::int64_t itemsExamined, std::int64_t bytesExamined,
                         const QString& stage) {
    QString line =
        countText(itemsExamined) +
        (itemsExamined == 1 ? QStringLiteral(" item examined") : QStringLiteral(" items examined"));
    // Only an operation that reads contents has bytes to show; the others never read any.
    if (bytesExamined > 0) {
        line += QStringLiteral(" · ") + byteText(bytesExamined) + QStringLiteral(" read");
    }
    if (!stage.isEmpty()) {
        line += QStringLiteral(" · ") + stage;
    }
    return line;
}

std::string failureLine(const ItemFailure& failure) {
    std::string line = displayPath(failure.path).toStdString() + " (" + failure.action + ")";
    // An unset error would add a message that explains nothing, so the line then ends after the
    // action.
    if (failure.reason) {
        line += ": " + failure.reason.message();
    }
    return line;
}

std::vector<std::string> failureLines(std::span<const ItemFailure> failures) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < failures.size() && i < failuresNamed; ++i) {
        lines.push_back(failureLine(failures[i]));
    }
    // The test also keeps the unsigned subtraction from wrapping round. Five failures give five
    // lines and no tail; seven give five lines and "and 2 more".
    if (failures.size() > failuresNamed) {
        lines.push_back("and " + std::to_string(failures.size() - failuresNamed) + " more");
    }
    return lines;
}

std::string warningCountText(std::int64_t warnings) {
    // Written without digit grouping, unlike countText(): 12480 becomes "12480 warnings".
    return std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
}

} // namespace nuvato
