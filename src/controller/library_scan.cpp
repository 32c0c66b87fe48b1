// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/library_scan.h"

#include "controller/file_scanner.h"
#include "controller/path_urls.h"
#include "controller/presentation.h"
#include "controller/trash_files_runner.h"

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <chrono>
#include <unordered_set>

namespace nuvato {
namespace {

// Walks the chosen folders on a pool thread and shares one result among three list models, which
// hold only indexes into its items. A walk goes from scan or refresh through startWalk to publish,
// back on this object's thread. running_ names the one walk that may still publish, and
// resultRoots_ records which folders the result belongs to; the result counts as ready only while
// these equal the chosen ones. Whatever replaces or shrinks the items must empty the models first
// and fill them again afterwards.
QString textOf(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// Shared by running_, the pool job and its continuation, so a walk that has been given up stays
// alive until its job returns. `stop` is atomic because it is set on the interface thread while
// the job reads it; `roots` is fixed before the job starts.
struct LibraryScan::Walk {
    OperationRoots roots;
    std::atomic<bool> stop{false};
    QFuture<void> published;
};

LibraryScan::LibraryScan(FileScanner& scanner, QObject* parent)
    : LibraryScan(scanner, FileScanner::largeThreshold, FileScanner::idleThreshold, parent) {}

// The models are children of this object, which deletes them. The idle list starts by time
// ascending, so the longest untouched files come first.
LibraryScan::LibraryScan(FileScanner& scanner, std::int64_t largeThreshold, double idleThreshold,
                         QObject* parent)
    : QObject(parent), scanner_(scanner), largeThreshold_(largeThreshold),
      idleThreshold_(idleThreshold),
      large_(new LibraryFilesModel(LibraryFilesModel::SortKey::size, true, this)),
      idle_(new LibraryFilesModel(LibraryFilesModel::SortKey::time, false, this)),
      category_(new LibraryFilesModel(LibraryFilesModel::SortKey::size, true, this)) {
    // One thread means walks never overlap: a new one waits in the queue until the stopped one has
    // returned.
    pool_.setMaxThreadCount(1);
    pool_.setObjectName(QStringLiteral("Nuvato.LibraryWalk"));
    connect(&sampler_, &ProgressSampler::sampled, this,
            [this](qint64 items, qint64 bytes, const QString&) { onSampled(items, bytes); });
    const auto followFolders = [this] {
        // The frame sets the folders again at every start; only a real change matters.
        if (running_ && running_->roots != chosenRoots()) {
            running_->stop = true;
            // Once running_ is cleared, the old walk's continuation no longer matches it and drops
            // its result.
            running_.reset();
            sampler_.end();
            scanning_ = false;
            emit scanningChanged();
        }
        // Sent even when no walk was stopped, because ready() depends on the folders now chosen.
        // The old result is kept, so choosing other folders and then the first ones again can make
        // it ready without a walk.
        emit foldersChanged();
        emit resultChanged();
    };
    // A role changed in the list reaches the selection too.
    connect(&scanner_, &FileScanner::selectedURLsChanged, this, followFolders);
    connect(&scanner_, &FileScanner::excludedChanged, this, followFolders);
    connect(&scanner_, &FileScanner::keptReferencesChanged, this, followFolders);
    connect(&scanner_, &FileScanner::isScanningChanged, this, [this] {
        // An operation moved or trashed files: what was walked before may be gone. Our own Move
        // to Trash takes its files out of the result instead.
        if (scanner_.isScanning()) {
            return;
        }
        // The flag covers a single operation: the end of our own trashing uses it up, and the next
        // operation to end discards the result again.
        if (trashing_) {
            trashing_ = false;
            return;
        }
        if (resultRoots_) {
            // Only the roots are cleared, which is enough to make ready() false. The items and
            // model rows stay until the next walk is published.
            resultRoots_.reset();
            emit resultChanged();
        }
    });
}

// Waits as well as stops, because the job works through a bare pointer to the scanner's file
// system.
LibraryScan::~LibraryScan() {
    if (running_) {
        running_->stop = true;
    }
    pool_.waitForDone();
}

OperationRoots LibraryScan::chosenRoots() const {
    return scanner_.operationRootsFor(scanner_.selectedFolders());
}

bool LibraryScan::hasFolders() const {
    return !scanner_.selectedFolders().empty();
}

bool LibraryScan::ready() const {
    return resultRoots_ && *resultRoots_ == chosenRoots();
}

// Not tied to ready(), unlike the totals below: these may be items of folders that are no longer
// chosen.
const std::vector<LibraryItem>& LibraryScan::items() const {
    return result_.items;
}

double LibraryScan::totalFiles() const {
    return ready() ? static_cast<double>(result_.items.size()) : 0;
}

double LibraryScan::totalBytes() const {
    return ready() ? static_cast<double>(result_.totalBytes) : 0;
}

double LibraryScan::warningCount() const {
    return ready() ? static_cast<double>(result_.warningCount) : 0;
}

// Names the folders the result was made for, even while others are chosen, so it asks resultRoots_
// and not ready().
QStringList LibraryScan::folderList() const {
    QStringList folders;
    if (resultRoots_) {
        for (const ChosenFolder& folder : resultRoots_->folders) {
            folders.append(displayPath(folder.path));
        }
    }
    return folders;
}

QVariantList LibraryScan::categoryList() const {
    // Indexed by the category's numeric value, so the values must run from 0 to
    // allCategories.size() - 1. Each category gets an entry, with zeros when it has no files or no
    // result is ready.
    std::array<qint64, allCategories.size()> files{};
    std::array<qint64, allCategories.size()> bytes{};
    if (ready()) {
        for (const LibraryItem& item : result_.items) {
            const auto index = static_cast<std::size_t>(item.category);
            ++files[index];
            bytes[index] += item.size;
        }
    }
    QVariantList list;
    for (const NuvatoCategory category : allCategories) {
        const auto index = static_cast<std::size_t>(category);
        list.append(QVariantMap{{QStringLiteral("name"), textOf(rawValue(category))},
                                {QStringLiteral("icon"), textOf(icon(category))},
                                {QStringLiteral("files"), files[index]},
                                {QStringLiteral("bytes"), bytes[index]}});
    }
    return list;
}

QString LibraryScan::progressText() const {
    return countText(filesFound_) +
           (filesFound_ == 1 ? QStringLiteral(" file · ") : QStringLiteral(" files · ")) +
           byteText(bytesFound_) + QStringLiteral(" found so far");
}

// A text that names no category is accepted and leaves the category list empty.
void LibraryScan::setChosenCategory(const QString& category) {
    if (category == chosenCategory_) {
        return;
    }
    chosenCategory_ = category;
    fillCategoryModel();
    emit chosenCategoryChanged();
}

// Starts a walk only when needed: with no folders, or a result for these very roots, the future is
// already complete, and a running walk of the same roots is joined through its own future.
QFuture<void> LibraryScan::scan() {
    const OperationRoots roots = chosenRoots();
    if (roots.folders.empty() || (resultRoots_ && *resultRoots_ == roots)) {
        return QtFuture::makeReadyFuture();
    }
    if (running_ && running_->roots == roots) {
        return running_->published;
    }
    return startWalk(roots);
}

// Gives up even a running walk of the same folders, since it may have passed places that have
// changed since. The result at hand stays in use until the new one is published.
void LibraryScan::refresh() {
    if (running_) {
        running_->stop = true;
        running_.reset();
    }
    if (chosenRoots().folders.empty()) {
        return;
    }
    (void)startWalk(chosenRoots());
}

QFuture<void> LibraryScan::startWalk(OperationRoots roots) {
    if (running_) {
        running_->stop = true;
    }
    auto walk = std::make_shared<Walk>();
    walk->roots = std::move(roots);
    running_ = walk;
    // When one walk replaces another, scanning stays true throughout and is not announced again.
    if (!scanning_) {
        scanning_ = true;
        emit scanningChanged();
    }
    const std::shared_ptr<ProgressSink> sink = sampler_.begin();
    FileSystem* fs = &scanner_.fileSystem();
    // Taken before the walk begins; file ages are later measured against this moment, however long
    // the walk takes.
    const Timestamp started = std::chrono::system_clock::now();
    // A walk that ends before then() is reached publishes at once, from here.
    walk->published = QtConcurrent::run(&pool_, [walk, sink, fs] {
                          return executeLibraryWalk(walk->roots, *fs, sink.get(), &walk->stop);
                      }).then(this, [this, walk, started](LibraryWalkResult result) {
        // Compares the walk objects and not their roots, so after a refresh of the same folders
        // the older walk is still turned away.
        if (walk != running_ || result.stopped) {
            return; // the folders changed meanwhile; a newer walk publishes
        }
        resultTime_ = started;
        publish(walk, std::move(result));
    });
    // Read from the local pointer, because publish may already have cleared running_ by now.
    return walk->published;
}

// Changes all state before it sends a signal, so a listener that reads ready() or the totals sees
// the new result complete.
void LibraryScan::publish(const std::shared_ptr<Walk>& walk, LibraryWalkResult result) {
    sampler_.end();
    running_.reset();
    // No model may look at the items while they are replaced.
    large_->setRows(nullptr, {});
    idle_->setRows(nullptr, {});
    category_->setRows(nullptr, {});
    result_ = std::move(result);
    // Takes the roots that were walked, not those chosen now, so the result is never credited to
    // other folders.
    resultRoots_ = walk->roots;
    fillModels();
    scanning_ = false;
    emit scanningChanged();
    emit resultChanged();
}

// The two tests are independent: a file both large and idle is listed in both models. Indexes are
// gathered in item order, and setRows sorts them.
void LibraryScan::fillModels() {
    std::vector<std::size_t> large;
    std::vector<std::size_t> idle;
    for (std::size_t i = 0; i < result_.items.size(); ++i) {
        const LibraryItem& item = result_.items[i];
        if (isLargeFile(item.size, largeThreshold_)) {
            large.push_back(i);
        }
        if (isIdleFile(item.modified, resultTime_, idleThreshold_)) {
            idle.push_back(i);
        }
    }
    large_->setRows(&result_.items, std::move(large));
    idle_->setRows(&result_.items, std::move(idle));
    fillCategoryModel();
}

void LibraryScan::fillCategoryModel() {
    // Gives no value for a text that names no category, and the model then gets no rows.
    const std::optional<NuvatoCategory> category =
        categoryFromRawValue(chosenCategory_.toStdString());
    std::vector<std::size_t> rows;
    if (category) {
        for (std::size_t i = 0; i < result_.items.size(); ++i) {
            if (result_.items[i].category == *category) {
                rows.push_back(i);
            }
        }
    }
    category_->setRows(&result_.items, std::move(rows));
}

void LibraryScan::onSampled(qint64 items, qint64 bytes) {
    // A sample equal to the last one sends no signal, so the progress text is not rebuilt for
    // nothing.
    if (items == filesFound_ && bytes == bytesFound_) {
        return;
    }
    filesFound_ = items;
    bytesFound_ = bytes;
    emit progressChanged();
}

void LibraryScan::moveToTrash(LibraryFilesModel* model, const QList<int>& rows) {
    (void)moveRowsToTrash(model, rows);
}

// Does nothing without a ready result or while an operation runs. Rows out of range and files in
// reference folders are skipped, and if no file is left no operation starts.
QFuture<void> LibraryScan::moveRowsToTrash(LibraryFilesModel* model, const QList<int>& rows) {
    if (model == nullptr || !ready() || scanner_.isScanning()) {
        return QtFuture::makeReadyFuture();
    }
    std::vector<LibraryItem> files;
    for (const int row : rows) {
        const LibraryItem* item = model->itemAt(row);
        if (item != nullptr && !item->inReference) {
            // Copied, because removeTrashed later erases items from the very vector these pointers
            // lead into.
            files.push_back(*item);
        }
    }
    if (files.empty()) {
        return QtFuture::makeReadyFuture();
    }
    // The reason follows from the model the rows came from; for the category list it is the chosen
    // category's text followed by " file".
    const std::string reason = model == large_  ? "large file"
                               : model == idle_ ? "idle file"
                                                : chosenCategory_.toStdString() + " file";
    // Set before the call, since the scanning signal may arrive while it is still running.
    trashing_ = true;
    QFuture<void> done = moveChosenFilesToTrash(
        scanner_, *resultRoots_, std::move(files), reason,
        [this](const TrashChosenFilesResult& result) { removeTrashed(result.trashed); });
    // Without this a refused start would leave the flag set, and the end of some later operation
    // would be taken for ours and keep an outdated result.
    if (!scanner_.isScanning()) {
        trashing_ = false; // refused before it started
    }
    return done;
}

// Drops just the files reported as trashed, so those that failed stay listed. resultRoots_ is
// untouched, and the result stays ready without a new walk.
void LibraryScan::removeTrashed(const std::vector<Path>& trashed) {
    if (trashed.empty()) {
        return;
    }
    const std::unordered_set<std::string> gone = [&trashed] {
        std::unordered_set<std::string> paths;
        for (const Path& path : trashed) {
            paths.insert(path.native());
        }
        return paths;
    }();
    // Erasing shifts the items that follow: if item 1 of three goes, item 2 becomes item 1, and a
    // row still holding index 2 would point past the end.
    large_->setRows(nullptr, {});
    idle_->setRows(nullptr, {});
    category_->setRows(nullptr, {});
    std::erase_if(result_.items, [&](const LibraryItem& item) {
        if (gone.count(item.path.native()) == 0) {
            return false;
        }
        // The predicate runs exactly once for each item, so each size is subtracted once.
        result_.totalBytes -= item.size;
        return true;
    });
    fillModels();
    emit resultChanged();
}

} // namespace nuvato
