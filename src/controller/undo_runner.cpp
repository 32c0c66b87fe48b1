// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/file_scanner.h"
#include "controller/path_urls.h"
#include "core/journal/journal_history.h"
#include "core/journal/state_folder.h"

#include <QtConcurrent/QtConcurrentRun>

namespace nuvato {
namespace {

// The problems named in an entry; the rest are counted.
constexpr std::size_t namedProblems = 5;

std::string shown(const Path& path) {
    return displayPath(path).toStdString();
}

std::string stepsText(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " step" : " steps");
}

// An empty folder in the settings stands for the default journal folder. Every journal access in
// the methods below goes through this choice or passes on the same settings.
Path journalFolderOf(const SessionSettings& settings) {
    return settings.journal.folder.empty() ? journalFolder() : settings.journal.folder;
}

// Builds the summary line, then one line for each item put back under another name, then the first
// few problems. With 3 steps undone and 7 that failed, the summary says "3 steps of ... undone, 7
// could not be undone", five problems are named and the last line is "... and 2 more."
std::string undoDetail(const UndoResult& result) {
    const std::string what =
        result.operationTitle.empty() ? "the operation" : result.operationTitle;
    if (result.nothingToUndo) {
        return "Nothing left to undo: every step of " + what +
               " was already taken back, or none had changed anything.";
    }
    std::string detail = stepsText(result.stepsUndone) + " of " + what + " undone";
    if (!result.notUndone.empty()) {
        detail += ", " + std::to_string(result.notUndone.size()) + " could not be undone";
    }
    detail += result.cancelled ? "; stopped on request." : ".";
    for (const UndoPlacement& placed : result.renamed) {
        detail += "\n" + shown(placed.original) + " went back as " + shown(placed.placedAt) +
                  ": its place was taken.";
    }
    for (std::size_t i = 0; i < result.notUndone.size() && i < namedProblems; ++i) {
        detail += "\n" + shown(result.notUndone[i].path) + " " + result.notUndone[i].reason + ".";
    }
    if (result.notUndone.size() > namedProblems) {
        detail += "\n... and " + std::to_string(result.notUndone.size() - namedProblems) + " more.";
    }
    return detail;
}

// Why an undo changed nothing at all, or nothing when it ran.
std::optional<std::string> undoRefusal(const UndoResult& result, const std::string& refusal) {
    // Comes first because a refused lock means the undo never ran, so its result says nothing
    // about the cause.
    if (!refusal.empty()) {
        return refusal;
    }
    // Must be tested before the general error below, which would blame the journal for an id that
    // is not in the history.
    if (result.error == std::errc::no_such_file_or_directory) {
        return "There is no operation " + result.operationId + " in the history.";
    }
    if (result.error) {
        return "The journal cannot be written (" + result.error.message() +
               "), and nothing is changed without one, so nothing was changed.";
    }
    return std::nullopt;
}

} // namespace

Path FileScanner::journalFolderInUse() const {
    return journalFolderOf(sessionSettings_);
}

QString FileScanner::undoTitle() const {
    return undoableOperation_.empty() ? QString()
                                      : QString::fromStdString("Undo " + undoableTitle_);
}

// An empty id withdraws the offer and drops the title with it, so undoTitle() turns empty too.
void FileScanner::setUndoableOperation(std::string id, std::string title) {
    undoableOperation_ = std::move(id);
    undoableTitle_ = undoableOperation_.empty() ? std::string() : std::move(title);
    emit undoableChanged();
}

// Each run gets a fresh switch, so a stop asked of an earlier run cannot end this one. The run
// shares ownership and keeps its switch even when the member is replaced.
std::shared_ptr<StopSwitch> FileScanner::beginStoppableRun() {
    stopSwitch_ = std::make_shared<StopSwitch>();
    return stopSwitch_;
}

void FileScanner::stopOperation() {
    if (isScanning() && stopSwitch_) {
        stopSwitch_->stop();
    }
}

// With no operation on offer the id is empty, and undoOperation() then looks for the newest one
// that can be undone.
void FileScanner::undoLastOperation() {
    (void)undoOperation(undoableOperation_);
}

// Checks and announces the undo on the calling thread, does the locking and file work on the
// engine pool, and reports in a continuation on this object's thread. Only the first and last part
// touch the scanner's state. The call returns a finished future when an operation already runs or
// there is nothing to undo.
QFuture<void> FileScanner::undoOperation(const std::string& requested) {
    if (isScanning()) {
        return QtFuture::makeReadyFuture();
    }
    std::string id = requested;
    if (id.empty()) {
        const auto target = newestUndoableOperation(journalFolderOf(sessionSettings_));
        if (!target) {
            addActivity("Undo", "There is no operation to undo.", ActivityItem::Level::warning);
            return QtFuture::makeReadyFuture();
        }
        id = *target;
    }
    // Set before the work is queued, so a second call made meanwhile returns at the check above.
    setIsScanning(true);
    setProgress(0.05);
    setCurrentPhase(QStringLiteral("Undoing..."));
    addActivity("Undo started", "Taking back operation " + id + ".", ActivityItem::Level::info);

    struct Outcome {
        UndoResult result;
        std::string refusal;
    };
    const std::shared_ptr<StopSwitch> stop = beginStoppableRun();
    // Copied here so that the worker does not read the member while this thread may change it. The
    // file system and the scanner are passed as plain pointers and must outlive the run.
    const SessionSettings settings = sessionSettings_;
    FileSystem* fs = &fileSystem();
    FileScanner* target = this;
    return QtConcurrent::run(
               enginePool(),
               [id, stop, settings, fs, target]() {
                   Outcome out;
                   out.result.operationId = id;
                   std::error_code ec;
                   // Held in a local of the worker function, so the lock covers the whole undo and
                   // is released on return, before the continuation reports.
                   const auto lock = OperationLock::acquire(
                       settings.lockFolder.empty() ? stateFolder() : settings.lockFolder,
                       OperationLock::Waiting{
                           .wait = settings.waitForOthers,
                           .onWait =
                               [target] {
                                   // The waiting callback belongs to the worker's lock request, so
                                   // the signal is queued to the scanner's own thread instead of
                                   // being emitted from here.
                                   QMetaObject::invokeMethod(
                                       target,
                                       [target] { emit target->waitingForOtherOperation(); },
                                       Qt::QueuedConnection);
                               },
                           .keepWaiting = [stop] { return !stop->stopped(); }},
                       ec);
                   if (!lock) {
                       // Only a busy lock means that another operation runs; any other error is
                       // shown with its own message. Both return before any file is touched.
                       out.refusal = ec == std::errc::device_or_resource_busy
                                         ? "Another operation is running (in the window or on the "
                                           "command line); nothing was changed. Try again when it "
                                           "has finished."
                                         : "The lock cannot be taken (" + ec.message() +
                                               "); nothing was changed.";
                       return out;
                   }
                   UndoOptions options;
                   options.journal = settings.journal;
                   // The operation's file system exists only once the undo has started, so the
                   // stop switch is connected to it here.
                   options.started = [stop](JournaledOperation& operation) {
                       stop->attach(&operation.fileSystem());
                   };
                   // The qualified name picks the free function; inside this member, the plain
                   // name would find FileScanner::undoOperation.
                   out.result = nuvato::undoOperation(id, *fs, options);
                   // The switch outlives this call through the member, so it must not keep a
                   // pointer to the file system of a finished operation.
                   stop->attach(nullptr);
                   return out;
               })
        .then(this, [this](Outcome out) {
            setProgress(1.0);
            setIsScanning(false);
            setCurrentPhase(QString());
            // The offer is withdrawn whatever the outcome. A later undo without an id reads its
            // target from the journal again.
            setUndoableOperation({}, {});
            if (const auto refusal = undoRefusal(out.result, out.refusal)) {
                addActivity("Undo", *refusal, ActivityItem::Level::warning);
            } else if (out.result.complete()) {
                addActivity("Undo complete", undoDetail(out.result),
                            out.result.nothingToUndo ? ActivityItem::Level::info
                                                     : ActivityItem::Level::success);
            } else {
                addActivity("Undo incomplete", undoDetail(out.result),
                            ActivityItem::Level::warning);
            }
            // Moved last, because the texts above still read the result.
            latestUndo_ = std::move(out.result);
            emit latestUndoChanged();
        });
}

void FileScanner::reportInterruptedOperation() {
    // Reports the first interrupted entry in the order the history gives, then stops, as there is
    // room for one undoable operation only.
    for (const HistorySummary& entry : readHistorySummaries(journalFolderOf(sessionSettings_))) {
        if (entry.state != OperationState::interrupted) {
            continue;
        }
        // An undo that was cut short is finished by undoing its operation again.
        const std::string target = entry.isUndo() ? entry.journal.header.undoOf : entry.id();
        addActivity("Interrupted operation found",
                    entry.journal.header.title + " (" + entry.id() +
                        ") stopped before it finished, after " +
                        stepsText(static_cast<std::int64_t>(entry.journal.stepsDone())) +
                        ". Undo takes back what it did.",
                    ActivityItem::Level::warning);
        // For an undo that was cut short, the message names the undo's own id, but the id stored
        // here is that of the operation it was undoing.
        setUndoableOperation(target, entry.journal.header.title);
        return;
    }
}

} // namespace nuvato
