#include "controller/file_scanner.h"

#include "controller/path_urls.h"
#include "core/byte_count_text.h"

#include <algorithm>
#include <cmath>

namespace nuvato {
namespace {

std::vector<Path> localPaths(const QList<QUrl>& urls) {
    std::vector<Path> paths;
    paths.reserve(static_cast<std::size_t>(urls.size()));
    for (const QUrl& url : urls) {
        // A URL that names no local file cannot be organized; it is left out rather than read as
        // an empty path (which would stand for the current folder).
        if (auto path = pathFromUrl(url)) {
            paths.push_back(std::move(*path));
        }
    }
    return paths;
}

QString textOf(const std::string& text) {
    return QString::fromStdString(text);
}

// The ready entry names the system the engine runs on.
#if defined(__APPLE__)
constexpr const char* readyDetail = "High-performance native macOS file organization engine ready.";
#else
constexpr const char* readyDetail = "High-performance native Linux file organization engine ready.";
#endif

} // namespace

FileScanner::FileScanner(QObject* parent)
    : QObject(parent), files_(new FilesModel(this)), activity_(new ActivityModel(this)) {
    enginePool_.setMaxThreadCount(1);
    enginePool_.setObjectName(QStringLiteral("Nuvato.Engine"));
    liveTimer_.setInterval(100);
    connect(&liveTimer_, &QTimer::timeout, this, &FileScanner::sampleLiveProgress);
    addActivity("Lightning engine ready", readyDetail, ActivityItem::Level::success);
}

FileScanner::~FileScanner() {
    enginePool_.waitForDone();
}

QVariantMap FileScanner::statsObject() const {
    return {
        {QStringLiteral("totalFiles"), QVariant::fromValue<qint64>(stats_.totalFiles)},
        {QStringLiteral("totalBytes"), QVariant::fromValue<qint64>(stats_.totalBytes)},
        {QStringLiteral("duplicateFiles"), QVariant::fromValue<qint64>(stats_.duplicateFiles)},
        {QStringLiteral("duplicateBytes"), QVariant::fromValue<qint64>(stats_.duplicateBytes)},
        {QStringLiteral("idleFiles"), QVariant::fromValue<qint64>(stats_.idleFiles)},
        {QStringLiteral("largeFiles"), QVariant::fromValue<qint64>(stats_.largeFiles)},
        {QStringLiteral("typeCount"), QVariant::fromValue<qint64>(stats_.typeCount)},
    };
}

QList<QUrl> FileScanner::selectedUrlList() const {
    QList<QUrl> urls;
    urls.reserve(static_cast<qsizetype>(selectedURLs_.size()));
    for (const Path& folder : selectedURLs_) {
        urls.append(urlFromPath(folder));
    }
    return urls;
}

QStringList FileScanner::selectedPathList() const {
    QStringList paths;
    paths.reserve(static_cast<qsizetype>(selectedURLs_.size()));
    for (const Path& folder : selectedURLs_) {
        paths.append(displayPath(folder));
    }
    return paths;
}

QVariantMap FileScanner::latestMetricsObject() const {
    if (!latestMetrics_) {
        return {};
    }
    const OperationMetrics& m = *latestMetrics_;
    auto count = [](std::int64_t value) { return QVariant::fromValue<qint64>(value); };
    return {
        {QStringLiteral("operationName"), textOf(m.operationName)},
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
        {QStringLiteral("formattedThroughput"), textOf(m.formattedThroughput())},
        {QStringLiteral("formattedReclaimed"), textOf(m.formattedReclaimed())},
        {QStringLiteral("formattedFilesPerSec"), textOf(m.formattedFilesPerSec())},
        {QStringLiteral("formattedElapsed"), textOf(m.formattedElapsed())},
    };
}

void FileScanner::setStats(const ScanStats& stats) {
    stats_ = stats;
    emit statsChanged();
}

void FileScanner::setFiles(std::vector<ScannedFile> files) {
    files_->replace(std::move(files));
    emit filesChanged();
}

void FileScanner::setDuplicateGroups(std::vector<std::vector<ScannedFile>> groups) {
    duplicateGroups_ = std::move(groups);
    emit duplicateGroupsChanged();
}

void FileScanner::setIsScanning(bool scanning) {
    isScanning_ = scanning;
    emit isScanningChanged();
}

void FileScanner::setProgress(double progress) {
    progress_ = progress;
    emit progressChanged();
}

void FileScanner::setCurrentPhase(const QString& phase) {
    currentPhase_ = phase;
    emit currentPhaseChanged();
}

void FileScanner::setSelectedURLs(std::vector<Path> folders) {
    selectedURLs_ = std::move(folders);
    emit selectedURLsChanged();
}

void FileScanner::setSelectedUrlList(const QList<QUrl>& urls) {
    setSelectedURLs(localPaths(urls));
}

void FileScanner::setLatestMetrics(std::optional<OperationMetrics> metrics) {
    latestMetrics_ = std::move(metrics);
    emit latestMetricsChanged();
}

void FileScanner::setLiveCounters(qint64 itemsExamined, qint64 bytesExamined,
                                  const QString& stage) {
    if (itemsExamined != liveItemsExamined_) {
        liveItemsExamined_ = itemsExamined;
        emit liveItemsExaminedChanged();
    }
    if (bytesExamined != liveBytesExamined_) {
        liveBytesExamined_ = bytesExamined;
        emit liveBytesExaminedChanged();
    }
    if (stage != liveStage_) {
        liveStage_ = stage;
        emit liveStageChanged();
    }
}

void FileScanner::sampleLiveProgress() {
    if (!liveSink_) {
        return;
    }
    setLiveCounters(
        liveSink_->itemsExamined.load(std::memory_order_relaxed),
        liveSink_->bytesExamined.load(std::memory_order_relaxed),
        QString::fromLatin1(stageName(liveSink_->stage.load(std::memory_order_relaxed))));
}

void FileScanner::addActivity(const std::string& title, const std::string& detail,
                              ActivityItem::Level level) {
    activity_->prepend(ActivityItem(title, detail, std::chrono::system_clock::now(), level));
    emit activityChanged();
    if (activity_->count() > activityLimit) {
        activity_->removeOldest();
        emit activityChanged();
    }
}

QFuture<void> FileScanner::scan(const std::vector<Path>& urls, bool /*includeHashes*/) {
    return scanAndOrganize(urls);
}

QFuture<void> FileScanner::mergeScan(const std::vector<Path>& urls, bool /*includeHashes*/) {
    return mergeFiles(urls);
}

void FileScanner::scanAndOrganize(const QList<QUrl>& urls) {
    scanAndOrganize(localPaths(urls));
}
void FileScanner::groupFiles(const QList<QUrl>& urls) {
    groupFiles(localPaths(urls));
}
void FileScanner::mergeFiles(const QList<QUrl>& urls) {
    mergeFiles(localPaths(urls));
}
void FileScanner::deleteDuplicates(const QList<QUrl>& urls) {
    deleteDuplicates(localPaths(urls));
}
void FileScanner::organizeLatestBills(const QList<QUrl>& urls) {
    organizeLatestBills(localPaths(urls));
}

QString FileScanner::byteCountText(double bytes) const {
    if (!std::isfinite(bytes)) {
        return QString::fromStdString(nuvato::byteCountText(0));
    }
    return QString::fromStdString(
        nuvato::byteCountText(static_cast<std::int64_t>(std::llround(bytes))));
}

} // namespace nuvato
