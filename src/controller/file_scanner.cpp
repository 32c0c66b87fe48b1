// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/file_scanner.h"

#include "controller/operations.h"
#include "controller/path_urls.h"
#include "controller/presentation.h"
#include "core/safe_placement.h"

#include <algorithm>
#include <cmath>

namespace nuvato {
namespace {

// Holds the state the window binds to and passes its commands on to the operations. Calls from QML
// arrive as URLs, are turned into local paths here, and go to overloads that take paths. Setters
// store a value and emit its signal; some stay silent when nothing changed. The selection and the
// chosen-folders model mirror each other, with a flag that stops one update from echoing back.
// operationRootsFor joins the given folders with references and exclusions into the input of a
// run.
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

// A count from QML, where every number is a double.
std::int64_t wholeNumber(double value) {
    // llround has no usable result for NaN or infinity, so those become 0. Halves round away from
    // zero: 2.5 gives 3.
    return std::isfinite(value) ? static_cast<std::int64_t>(std::llround(value)) : 0;
}

QString textOf(std::string_view text) {
    // The length is passed because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The ready entry names the system the engine runs on.
#if defined(__APPLE__)
constexpr const char* readyDetail = "High-performance native macOS file organization engine ready.";
#else
constexpr const char* readyDetail = "High-performance native Linux file organization engine ready.";
#endif

} // namespace

// The models are created as children of this object, which deletes them. The file system is held
// by reference and must outlive the scanner.
FileScanner::FileScanner(FileSystem& fileSystem, QObject* parent)
    : QObject(parent), fileSystem_(fileSystem), files_(new FilesModel(this)),
      chosenFolders_(new ChosenFoldersModel(this)), activity_(new ActivityModel(this)),
      plan_(new PlanModel(this)), liveProgressText_(nuvato::liveProgressText(0, 0, {})) {
    // A folder removed from the list, or its role changed, in the window: the selection follows.
    connect(chosenFolders_, &ChosenFoldersModel::foldersChanged, this, [this] {
        // The flag is up while setSelectedFolders fills the model. Without this test the model's
        // signal would write the selection back and announce it twice.
        if (!syncingChosenFolders_) {
            selectedFolders_ = chosenFolders_->paths();
            emit selectedURLsChanged();
        }
    });
    // One thread makes the tasks given to this pool run one after another.
    enginePool_.setMaxThreadCount(1);
    enginePool_.setObjectName(QStringLiteral("Nuvato.Engine"));
    connect(&sampler_, &ProgressSampler::sampled, this, &FileScanner::setLiveCounters);
    addActivity("Lightning engine ready", readyDetail, ActivityItem::Level::success);
}

FileScanner::~FileScanner() {
    // Members are destroyed after this body, so waiting here keeps a running task from using them
    // once they are gone.
    enginePool_.waitForDone();
}

QVariantMap FileScanner::statsObject() const {
    return statsMap(stats_);
}

QList<QUrl> FileScanner::selectedUrlList() const {
    QList<QUrl> urls;
    urls.reserve(static_cast<qsizetype>(selectedFolders_.size()));
    for (const Path& folder : selectedFolders_) {
        urls.append(urlFromPath(folder));
    }
    return urls;
}

QStringList FileScanner::selectedPathList() const {
    QStringList paths;
    paths.reserve(static_cast<qsizetype>(selectedFolders_.size()));
    for (const Path& folder : selectedFolders_) {
        paths.append(displayPath(folder));
    }
    return paths;
}

QVariantMap FileScanner::latestMetricsObject() const {
    // An empty map stands for "no operation has finished with metrics yet".
    return latestMetrics_ ? metricsMap(*latestMetrics_) : QVariantMap();
}

// Built anew on each call from the table of operations. canPreview follows from whether the entry
// has a preview function.
QVariantList FileScanner::operationList() const {
    QVariantList list;
    for (const Operation& operation : operations()) {
        list.append(QVariantMap{
            {QStringLiteral("name"), textOf(operation.commandName)},
            {QStringLiteral("title"), textOf(operation.title)},
            {QStringLiteral("subtitle"), textOf(operation.subtitle)},
            {QStringLiteral("symbol"), textOf(operation.symbol)},
            {QStringLiteral("tint"), textOf(operation.tint)},
            {QStringLiteral("needsFolders"), operation.needsFolders},
            {QStringLiteral("touchesDisk"), operation.touchesDisk},
            {QStringLiteral("canPreview"), operation.preview != nullptr},
        });
    }
    return list;
}

// Emits on a real change only, so a two-way binding does not loop.
void FileScanner::setReviewBeforeActing(bool review) {
    if (reviewBeforeActing_ != review) {
        reviewBeforeActing_ = review;
        emit reviewBeforeActingChanged();
    }
}

QVariantList FileScanner::latestFailureList() const {
    return latestReport_ ? failureList(latestReport_->failures) : QVariantList();
}

// Emits even when the values are equal, so callers need not compare, but each call costs listeners
// an update.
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

void FileScanner::setSelectedFolders(std::vector<Path> folders) {
    selectedFolders_ = std::move(folders);
    // The flag works because the model emits during setFolders, on this same thread. It must be
    // lowered before the selection's own signal, whose listeners may edit the list.
    syncingChosenFolders_ = true;
    chosenFolders_->setFolders(selectedFolders_);
    syncingChosenFolders_ = false;
    emit selectedURLsChanged();
}

// Joins three sources in order: the given folders, listed references that were not given, and the
// kept references. Given A, with A and C listed as normal and B as a reference, and A also a kept
// reference, the result is A and B, both references; C was not given and stays out.
OperationRoots FileScanner::operationRootsFor(const std::vector<Path>& folders) const {
    OperationRoots roots;
    for (const Path& folder : folders) {
        // A given folder that is not listed gets the normal role.
        roots.folders.push_back({folder, chosenFolders_->roleOf(folder)});
    }
    for (const ChosenFolder& listed : chosenFolders_->folders()) {
        // The given path is standardized before comparing, so another spelling of a listed folder
        // does not add it a second time.
        const bool given = std::any_of(folders.begin(), folders.end(), [&](const Path& folder) {
            return standardizedPath(folder) == listed.path;
        });
        if (listed.role == FolderRole::reference && !given) {
            roots.folders.push_back(listed);
        }
    }
    for (const Path& kept : keptReferences_) {
        const bool listed = std::any_of(
            roots.folders.begin(), roots.folders.end(),
            [&](const ChosenFolder& folder) { return standardizedPath(folder.path) == kept; });
        if (listed) {
            // A folder chosen both ways is a reference.
            for (ChosenFolder& folder : roots.folders) {
                // Each matching entry is changed, not just the first, since the caller may have
                // given the same folder twice.
                if (standardizedPath(folder.path) == kept) {
                    folder.role = FolderRole::reference;
                }
            }
        } else {
            roots.folders.push_back({kept, FolderRole::reference});
        }
    }
    roots.excluded = excluded_;
    return roots;
}

void FileScanner::setKeptReferences(std::vector<Path> folders) {
    for (Path& folder : folders) {
        // Standardized before both the comparison and the storing: operationRootsFor compares
        // these paths as they are stored.
        folder = standardizedPath(folder);
    }
    // Order counts: the same folders in another order are a change.
    if (folders == keptReferences_) {
        return; // every page that follows the folders would start over for nothing
    }
    keptReferences_ = std::move(folders);
    emit keptReferencesChanged();
}

QStringList FileScanner::excludedList() const {
    QStringList list;
    for (const std::string& exclusion : excluded_) {
        list.append(QString::fromStdString(exclusion));
    }
    return list;
}

void FileScanner::setExcluded(std::vector<std::string> excluded) {
    // Empty entries go before the comparison, so a list holding just an empty text equals an empty
    // list and emits nothing.
    std::erase_if(excluded, [](const std::string& exclusion) { return exclusion.empty(); });
    if (excluded == excluded_) {
        return;
    }
    excluded_ = std::move(excluded);
    emit excludedChanged();
}

void FileScanner::setExcludedList(const QStringList& excluded) {
    std::vector<std::string> list;
    for (const QString& exclusion : excluded) {
        list.push_back(exclusion.toStdString());
    }
    // Goes through setExcluded so that the text form gets the same filtering and change test.
    setExcluded(std::move(list));
}

void FileScanner::setSelectedUrlList(const QList<QUrl>& urls) {
    setSelectedFolders(localPaths(urls));
}

void FileScanner::setLatestMetrics(std::optional<OperationMetrics> metrics) {
    latestMetrics_ = std::move(metrics);
    emit latestMetricsChanged();
}

void FileScanner::setLatestReport(std::optional<OperationReport> report) {
    latestReport_ = std::move(report);
    emit latestReportChanged();
}

// Each counter emits its own signal only when it changed, which keeps frequent samples cheap for
// the window.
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
    // Built last, from the stored values, so the text agrees with all three. Different counters
    // can give the same text, hence its own comparison.
    const QString text =
        nuvato::liveProgressText(liveItemsExamined_, liveBytesExamined_, liveStage_);
    if (text != liveProgressText_) {
        liveProgressText_ = text;
        emit liveProgressTextChanged();
    }
}

std::shared_ptr<ProgressSink> FileScanner::beginLiveProgress() {
    // Clears the previous run's figures before the sampler starts to deliver new ones.
    setLiveCounters(0, 0, QString());
    return sampler_.begin();
}

void FileScanner::endLiveProgress() {
    // The counters are not reset here; beginLiveProgress does that for the next run.
    sampler_.end();
}

void FileScanner::addActivity(const std::string& title, const std::string& detail,
                              ActivityItem::Level level) {
    activity_->prepend(ActivityItem(title, detail, std::chrono::system_clock::now(), level));
    emit activityChanged();
    // Each call adds one entry, so removing one is enough to stay within the limit. The newest is
    // at the front and the oldest goes.
    if (activity_->count() > activityLimit) {
        activity_->removeOldest();
        emit activityChanged();
    }
}

QFuture<void> FileScanner::scan(const std::vector<Path>& folders, bool /*includeHashes*/) {
    // The hash flag has no effect; this is scanAndOrganize under another name.
    return scanAndOrganize(folders);
}

QFuture<void> FileScanner::mergeScan(const std::vector<Path>& folders, bool /*includeHashes*/) {
    return mergeFiles(folders);
}

void FileScanner::scanAndOrganize(const QList<QUrl>& folders) {
    // The path overload returns a future, which is dropped here: QML learns of progress and the
    // end through signals.
    scanAndOrganize(localPaths(folders));
}
void FileScanner::groupFiles(const QList<QUrl>& folders) {
    groupFiles(localPaths(folders));
}
void FileScanner::mergeFiles(const QList<QUrl>& folders) {
    mergeFiles(localPaths(folders));
}
void FileScanner::deleteDuplicates(const QList<QUrl>& folders) {
    deleteDuplicates(localPaths(folders));
}
void FileScanner::organizeLatestBills(const QList<QUrl>& folders) {
    organizeLatestBills(localPaths(folders));
}

void FileScanner::startOperation(const QString& commandName, const QList<QUrl>& folders) {
    const Operation* operation = findOperation(commandName.toStdString());
    // An unknown name starts nothing and leaves the state as it was; the log warning is the sole
    // sign of it.
    if (operation == nullptr) {
        qWarning("startOperation: no operation is called %s", qPrintable(commandName));
        return;
    }
    operation->run(*this, localPaths(folders));
}

QString FileScanner::byteCountText(double bytes) const {
    // QML passes a double, so it is rounded first: 1023.6 is shown as 1024 bytes would be.
    return byteText(wholeNumber(bytes));
}

QString FileScanner::countText(double count) const {
    return nuvato::countText(wholeNumber(count));
}

} // namespace nuvato
