// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controller/activity_model.h"
#include "controller/chosen_folders_model.h"
#include "controller/files_model.h"
#include "controller/plan_model.h"
#include "controller/progress_sampler.h"
#include "core/journal/operation_session.h"
#include "core/journal/undo.h"
#include "core/plan/plan_apply.h"
#include "core/plan/plan_stream.h"
#include "core/platform/file_system.h"
#include "core/progress_sink.h"
#include "core/records.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nuvato {

// What the last finished operation reports beyond its counts: its completion texts and every item
// it could not handle, with the reason.
struct OperationReport {
    std::string title;   // "Delete Duplicates complete"
    std::string summary; // the completion entry's detail without the failures
    std::vector<ItemFailure> failures = {};
};

// The one controller of the application. It lives on the interface thread, owns every piece of
// state the window shows, runs the five operations through the common operation frame
// (controller/operation_frame.h) and is the only writer of that state.
//
// C++ callers use the runners that take paths and return a QFuture<void> that completes when the
// whole frame has ended (or at once when the runner refuses to start). QML calls the Q_INVOKABLE
// forms that take file URLs. Every runner reaches the disk through the FileSystem it was given.
class FileScanner : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap stats READ statsObject NOTIFY statsChanged)
    Q_PROPERTY(nuvato::FilesModel* files READ filesModel CONSTANT)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString currentPhase READ currentPhase NOTIFY currentPhaseChanged)
    Q_PROPERTY(QList<QUrl> selectedURLs READ selectedUrlList WRITE setSelectedUrlList NOTIFY
                   selectedURLsChanged)
    Q_PROPERTY(QStringList selectedPaths READ selectedPathList NOTIFY selectedURLsChanged)
    // The chosen folders with their roles; the same folders as selectedURLs.
    Q_PROPERTY(nuvato::ChosenFoldersModel* chosenFolders READ chosenFoldersModel CONSTANT)
    // Paths and name patterns no operation walks ("*.part", "node_modules").
    Q_PROPERTY(QStringList excluded READ excludedList WRITE setExcludedList NOTIFY excludedChanged)
    Q_PROPERTY(QVariantMap latestMetrics READ latestMetricsObject NOTIFY latestMetricsChanged)
    Q_PROPERTY(bool hasLatestMetrics READ hasLatestMetrics NOTIFY latestMetricsChanged)
    Q_PROPERTY(nuvato::ActivityModel* activity READ activityModel CONSTANT)
    Q_PROPERTY(qint64 liveItemsExamined READ liveItemsExamined NOTIFY liveItemsExaminedChanged)
    Q_PROPERTY(qint64 liveBytesExamined READ liveBytesExamined NOTIFY liveBytesExaminedChanged)
    Q_PROPERTY(QString liveStage READ liveStage NOTIFY liveStageChanged)
    Q_PROPERTY(QString liveProgressText READ liveProgressText NOTIFY liveProgressTextChanged)
    // The operations of the toolbar, in its order (controller/operations.h): each a map of name,
    // title, subtitle, symbol, tint, needsFolders, touchesDisk and canPreview.
    Q_PROPERTY(QVariantList operations READ operationList CONSTANT)
    // The last operation's failures, each {path, action, reason}.
    Q_PROPERTY(QVariantList latestFailures READ latestFailureList NOTIFY latestReportChanged)
    // The plan of the last preview, for review before it is applied.
    Q_PROPERTY(nuvato::PlanModel* plan READ planModel CONSTANT)
    // The last operation can be taken back (until another one runs).
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY undoableChanged)
    // "Undo Delete Duplicates", for the Undo control.
    Q_PROPERTY(QString undoTitle READ undoTitle NOTIFY undoableChanged)
    // A click on an action opens its preview for review instead of running it at once (the
    // window's "Review before acting"; off unless the user turns it on).
    Q_PROPERTY(bool reviewBeforeActing READ reviewBeforeActing WRITE setReviewBeforeActing NOTIFY
                   reviewBeforeActingChanged)

public:
    // Passed to the Scan & Organize engine: idle after 180 days, large from 100 MiB.
    static constexpr double idleThreshold = 15552000;
    static constexpr std::int64_t largeThreshold = 104857600;
    // The activity log keeps the newest 50 entries.
    static constexpr int activityLimit = 50;

    explicit FileScanner(FileSystem& fileSystem = localFileSystem(), QObject* parent = nullptr);
    // Waits for a running engine to finish; its result is then dropped.
    ~FileScanner() override;
    FileScanner(const FileScanner&) = delete;
    FileScanner& operator=(const FileScanner&) = delete;

    // --- Published state (interface thread only) ---
    [[nodiscard]] const ScanStats& stats() const { return stats_; }
    [[nodiscard]] const std::vector<ScannedFile>& files() const { return files_->files(); }
    [[nodiscard]] FilesModel* filesModel() const { return files_; }
    [[nodiscard]] const std::vector<std::vector<ScannedFile>>& duplicateGroups() const {
        return duplicateGroups_;
    }
    [[nodiscard]] bool isScanning() const { return isScanning_; }
    [[nodiscard]] double progress() const { return progress_; }
    [[nodiscard]] QString currentPhase() const { return currentPhase_; }
    [[nodiscard]] const std::vector<Path>& selectedFolders() const { return selectedFolders_; }
    [[nodiscard]] ChosenFoldersModel* chosenFoldersModel() const { return chosenFolders_; }
    [[nodiscard]] const std::vector<std::string>& excluded() const { return excluded_; }
    // What a run on `folders` works on: each of them with the role the chosen-folder list gives it,
    // then every reference folder of the list not among them (compared against, never changed),
    // and the exclusions.
    [[nodiscard]] OperationRoots operationRootsFor(const std::vector<Path>& folders) const;
    // Reference folders kept across starts (Settings): every run compares against them and never
    // changes them, chosen this time or not. They do not count as chosen folders.
    [[nodiscard]] const std::vector<Path>& keptReferences() const { return keptReferences_; }
    void setKeptReferences(std::vector<Path> folders);
    [[nodiscard]] const std::optional<OperationMetrics>& latestMetrics() const {
        return latestMetrics_;
    }
    [[nodiscard]] bool hasLatestMetrics() const { return latestMetrics_.has_value(); }
    [[nodiscard]] const std::optional<OperationReport>& latestReport() const {
        return latestReport_;
    }
    // Newest first.
    [[nodiscard]] const std::deque<ActivityItem>& activity() const { return activity_->items(); }
    [[nodiscard]] ActivityModel* activityModel() const { return activity_; }
    [[nodiscard]] qint64 liveItemsExamined() const { return liveItemsExamined_; }
    [[nodiscard]] qint64 liveBytesExamined() const { return liveBytesExamined_; }
    [[nodiscard]] QString liveStage() const { return liveStage_; }
    [[nodiscard]] QString liveProgressText() const { return liveProgressText_; }
    [[nodiscard]] PlanModel* planModel() const { return plan_; }
    // What the last applied plan did, step by step.
    [[nodiscard]] const std::optional<PlanApplyResult>& latestApply() const { return latestApply_; }
    // The disk the runners work on.
    [[nodiscard]] FileSystem& fileSystem() const { return fileSystem_; }

    // The same state in the shapes QML reads.
    [[nodiscard]] QVariantMap statsObject() const;
    [[nodiscard]] QList<QUrl> selectedUrlList() const;
    [[nodiscard]] QStringList selectedPathList() const;
    [[nodiscard]] QStringList excludedList() const;
    [[nodiscard]] QVariantMap latestMetricsObject() const;
    [[nodiscard]] QVariantList operationList() const;
    [[nodiscard]] QVariantList latestFailureList() const;

    // --- Setters: used by the operation frame and the runners, and by tests. Each assignment
    // notifies (even when the value is unchanged, as every published assignment does). ---
    void setStats(const ScanStats& stats);
    void setFiles(std::vector<ScannedFile> files);
    void setDuplicateGroups(std::vector<std::vector<ScannedFile>> groups);
    void setIsScanning(bool scanning);
    void setProgress(double progress);
    void setCurrentPhase(const QString& phase);
    void setSelectedFolders(std::vector<Path> folders);
    void setSelectedUrlList(const QList<QUrl>& urls);
    void setExcluded(std::vector<std::string> excluded);
    void setExcludedList(const QStringList& excluded);
    void setLatestMetrics(std::optional<OperationMetrics> metrics);
    void setLatestReport(std::optional<OperationReport> report);
    // Live counters; each notifies only when its value changes (they are sampled ten times a
    // second).
    void setLiveCounters(qint64 itemsExamined, qint64 bytesExamined, const QString& stage);

    // --- For the operation frame (controller/operation_frame.h) ---
    // Zeroes the live counters and samples a fresh sink for the run that starts.
    std::shared_ptr<ProgressSink> beginLiveProgress();
    // The final sample of the run's counters.
    void endLiveProgress();
    // The one background thread engines run on.
    [[nodiscard]] QThreadPool* enginePool() { return &enginePool_; }

    // Inserts a fresh entry, stamped now, at the front of the log and trims the log to 50.
    void addActivity(const std::string& title, const std::string& detail,
                     ActivityItem::Level level);

    // --- Runners. Each follows the operation frame; see the runner files. ---
    QFuture<void> scanAndOrganize(const std::vector<Path>& folders);
    QFuture<void> groupFiles(const std::vector<Path>& folders);
    QFuture<void> mergeFiles(const std::vector<Path>& folders);
    QFuture<void> deleteDuplicates(const std::vector<Path>& folders);
    QFuture<void> organizeLatestBills(const std::vector<Path>& folders);
    // includeHashes is accepted for callers that pass it and has no effect.
    QFuture<void> scan(const std::vector<Path>& folders, bool includeHashes = false);
    QFuture<void> mergeScan(const std::vector<Path>& folders, bool includeHashes = true);

    // Previews: the same engines over a planning file system; they change nothing on disk and
    // publish the plan (preview_runners.cpp).
    QFuture<void> previewScanAndOrganize(const std::vector<Path>& folders);
    QFuture<void> previewGroupFiles(const std::vector<Path>& folders);
    QFuture<void> previewMergeFiles(const std::vector<Path>& folders);
    QFuture<void> previewDeleteDuplicates(const std::vector<Path>& folders);
    QFuture<void> previewLatestBills(const std::vector<Path>& folders);
    // Previews from now on hand their steps to `stream` as they are made, and publish a plan
    // without steps: a plan written out as it grows is never held. Null (the default) holds it.
    void streamPreviewsTo(PlanStream* stream) { previewStream_ = stream; }
    [[nodiscard]] PlanStream* previewStream() const { return previewStream_; }
    // Applies the ticked steps of the reviewed plan, or of a given one, each checked again just
    // before it acts.
    QFuture<void> applyPlan();
    QFuture<void> applyPlan(Plan plan);

    // The runners as QML starts them.
    Q_INVOKABLE void scanAndOrganize(const QList<QUrl>& folders);
    Q_INVOKABLE void groupFiles(const QList<QUrl>& folders);
    Q_INVOKABLE void mergeFiles(const QList<QUrl>& folders);
    Q_INVOKABLE void deleteDuplicates(const QList<QUrl>& folders);
    Q_INVOKABLE void organizeLatestBills(const QList<QUrl>& folders);
    // Any operation of the catalogue by its command-line name ("delete-duplicates"); an operation
    // that needs no folder ignores `folders`.
    Q_INVOKABLE void startOperation(const QString& commandName, const QList<QUrl>& folders);

    // The preview of an operation by its command-line name, and applying the reviewed plan.
    Q_INVOKABLE void startPreview(const QString& commandName, const QList<QUrl>& folders);
    Q_INVOKABLE void applyReviewedPlan();
    // --- Journal, undo and stop (controller/undo_runner.cpp) ---
    // How runs take the one-operation lock and whether they are journaled (`--no-journal`,
    // `--no-wait`; tests point the journal elsewhere).
    [[nodiscard]] SessionSettings& sessionSettings() { return sessionSettings_; }
    // Where this session's journals are: the settings' folder, else the user's.
    [[nodiscard]] Path journalFolderInUse() const;
    // The operation Undo takes back: the last one run, until another runs; empty when none.
    [[nodiscard]] const std::string& undoableOperation() const { return undoableOperation_; }
    [[nodiscard]] bool canUndo() const { return !undoableOperation_.empty(); }
    [[nodiscard]] QString undoTitle() const;
    [[nodiscard]] bool reviewBeforeActing() const { return reviewBeforeActing_; }
    void setReviewBeforeActing(bool review);
    void setUndoableOperation(std::string id, std::string title);
    [[nodiscard]] const std::optional<UndoResult>& latestUndo() const { return latestUndo_; }
    // Takes back operation `id` (empty: the newest neither undone nor itself an undo) in the
    // frame's manner: refused while an operation runs; "Undo complete" or "Undo incomplete" then.
    QFuture<void> undoOperation(const std::string& id = {});
    Q_INVOKABLE void undoLastOperation();
    // Stops the running operation: the steps acting now finish, no further one starts.
    Q_INVOKABLE void stopOperation();
    // A fresh stop switch for the run that starts.
    std::shared_ptr<StopSwitch> beginStoppableRun();
    // One warning entry for the newest operation that was interrupted and not undone, offering
    // Undo. The window calls it at start.
    void reportInterruptedOperation();

    // Sorts `files`: folders first, then by name in the file manager's order. Synchronous.
    Q_INVOKABLE void arrangeDisplayedFiles();

    // The byte-count and count texts (controller/presentation.h), for the window.
    Q_INVOKABLE QString byteCountText(double bytes) const;
    Q_INVOKABLE QString countText(double count) const;

signals:
    void statsChanged();
    void filesChanged();
    void duplicateGroupsChanged();
    void isScanningChanged();
    void progressChanged();
    void currentPhaseChanged();
    void selectedURLsChanged();
    void latestMetricsChanged();
    void activityChanged();
    void liveItemsExaminedChanged();
    void liveBytesExaminedChanged();
    void liveStageChanged();
    void liveProgressTextChanged();
    void latestReportChanged();
    void undoableChanged();
    void latestUndoChanged();
    void reviewBeforeActingChanged();
    // A run waits for another operation (in this or another process) to finish. Emitted on the
    // interface thread.
    void waitingForOtherOperation();
    void excludedChanged();
    void keptReferencesChanged();

private:
    FileSystem& fileSystem_;
    ScanStats stats_;
    FilesModel* files_;
    std::vector<std::vector<ScannedFile>> duplicateGroups_;
    bool isScanning_ = false;
    double progress_ = 0;
    QString currentPhase_;
    std::vector<Path> selectedFolders_;
    ChosenFoldersModel* chosenFolders_;
    bool syncingChosenFolders_ = false;
    std::vector<std::string> excluded_;
    std::vector<Path> keptReferences_;
    std::optional<OperationMetrics> latestMetrics_;
    std::optional<OperationReport> latestReport_;
    ActivityModel* activity_;
    PlanModel* plan_;
    std::optional<PlanApplyResult> latestApply_;
    PlanStream* previewStream_ = nullptr;

    qint64 liveItemsExamined_ = 0;
    qint64 liveBytesExamined_ = 0;
    QString liveStage_;
    QString liveProgressText_;
    ProgressSampler sampler_;

    SessionSettings sessionSettings_;
    std::shared_ptr<StopSwitch> stopSwitch_;
    std::string undoableOperation_;
    std::string undoableTitle_;
    std::optional<UndoResult> latestUndo_;
    bool reviewBeforeActing_ = false;

    QThreadPool enginePool_;
};

} // namespace nuvato
