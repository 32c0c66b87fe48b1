// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/processed_files_model.h"

#include "controller/file_scanner.h"
#include "controller/path_urls.h"
#include "core/category.h"
#include "core/journal/journal_history.h"
#include "core/journal/processed_items.h"
#include "core/localized_order.h"

#include <QDateTime>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace nuvato {
namespace {

// Lists the files handled by the journal's newest operation that is not an undo. reload() reads
// the journal on a worker thread; back on the model's own thread, the result replaces rows_ and
// the operation's texts in one model reset. show() then derives shown_, the filtered and sorted
// positions in rows_ through which data() finds a row. Changing the filter or the sort reruns
// show() alone and reads nothing from disk. Because shown_ holds positions, show() has to follow a
// change of rows_ before the reset ends.
QString textOf(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The newest operation of the history that is not itself an undo, with its processed items.
struct NewestOperation {
    // Empty when the history holds no such operation, or when its steps could not be had; items is
    // then empty too.
    std::optional<HistoryEntry> entry;
    std::vector<ProcessedItem> items;
};

NewestOperation readNewest(const Path& folder) {
    NewestOperation out;
    // The first summary that is not an undo is taken, so this relies on the summaries arriving
    // newest first.
    for (const HistorySummary& summary : readHistorySummaries(folder)) {
        if (!summary.isUndo()) {
            // Steps are loaded for the chosen summary alone. If that gives nothing, the loop still
            // ends, so an older operation is not shown in its place.
            out.entry = withSteps(summary);
            if (out.entry) {
                out.items = processedItems(out.entry->journal);
            }
            break;
        }
    }
    return out;
}

} // namespace

ProcessedFilesModel::ProcessedFilesModel(FileScanner& scanner, QObject* parent)
    : QAbstractListModel(parent), scanner_(scanner) {
    // Only the end of a scan triggers a read. The constructor itself reads nothing, so the model
    // stays empty until a scan ends or reload() is called.
    connect(&scanner_, &FileScanner::isScanningChanged, this, [this] {
        if (!scanner_.isScanning()) {
            reload();
        }
    });
}

int ProcessedFilesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant ProcessedFilesModel::data(const QModelIndex& index, int role) const {
    // The check covers the row range as well, which the unchecked subscripts below depend on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    // A view row is a position in shown_, which in turn holds a position in rows_: with shown_ =
    // {4, 0}, view row 0 is rows_[4].
    const Row& row = rows_[shown_[static_cast<std::size_t>(index.row())]];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return displayPath(row.source.filename());
    case PathRole:
        // After an undo the file is back at its source, so the journaled destination no longer
        // leads to it.
        return displayPath(undone_ ? row.source : row.now);
    case UrlRole:
        return urlFromPath(undone_ ? row.source : row.now);
    // For a trashed file the folder it came from is given, while PathRole still gives its place in
    // the Trash.
    case FolderRole:
        return displayPath(undone_ || row.trashed ? row.source.parent_path()
                                                  : row.now.parent_path());
    case OriginalPathRole:
        return displayPath(row.source);
    case SizeRole:
        return static_cast<double>(row.size);
    case TrashedRole:
        return row.trashed;
    case ReasonRole:
        return textOf(row.reason);
    case CategoryRole:
        // The category is worked out from the original file name alone; the file is not opened.
        return textOf(rawValue(lightningCategory(row.source.filename().native())));
    case CategoryIconRole:
        return textOf(icon(lightningCategory(row.source.filename().native())));
    default:
        return {};
    }
}

QHash<int, QByteArray> ProcessedFilesModel::roleNames() const {
    return {{NameRole, "name"},
            {PathRole, "path"},
            {UrlRole, "url"},
            {FolderRole, "folder"},
            {OriginalPathRole, "originalPath"},
            {SizeRole, "size"},
            {TrashedRole, "trashed"},
            {ReasonRole, "reason"},
            {CategoryRole, "category"},
            {CategoryIconRole, "categoryIcon"}};
}

// The count property depends on the filter, hence rowsChanged besides filterChanged. Unchanged
// text returns early and spares the views a reset.
void ProcessedFilesModel::setFilter(const QString& filter) {
    if (filter == filter_) {
        return;
    }
    filter_ = filter;
    beginResetModel();
    show();
    endResetModel();
    emit filterChanged();
    emit rowsChanged();
}

QString ProcessedFilesModel::sortKey() const {
    switch (key_) {
    case SortKey::name:
        return QStringLiteral("name");
    case SortKey::size:
        return QStringLiteral("size");
    case SortKey::folder:
        return QStringLiteral("folder");
    }
    return {};
}

// Picking size starts descending, size again turns it ascending, and name after that starts
// ascending. An unknown key changes nothing and emits nothing.
void ProcessedFilesModel::sortBy(const QString& key) {
    SortKey wanted = SortKey::name;
    if (key == QStringLiteral("size")) {
        wanted = SortKey::size;
    } else if (key == QStringLiteral("folder")) {
        wanted = SortKey::folder;
    } else if (key != QStringLiteral("name")) {
        return;
    }
    if (wanted == key_) {
        descending_ = !descending_;
    } else {
        key_ = wanted;
        descending_ = wanted == SortKey::size; // largest first
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    show();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    // Sorting reorders the same rows, so the count stays as it was and rowsChanged is not needed.
    emit sortChanged();
}

// Emits no model signals itself; each caller wraps it in a reset or a layout change.
void ProcessedFilesModel::show() {
    shown_.clear();
    // Both the filter and the names are case-folded before the substring search. A filter of
    // nothing but spaces trims to empty and lets every row through.
    const std::string needle = filter_.trimmed().toCaseFolded().toStdString();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (needle.empty() ||
            displayPath(rows_[i].source.filename()).toCaseFolded().toStdString().find(needle) !=
                std::string::npos) {
            shown_.push_back(i);
        }
    }
    auto less = [this](std::size_t a, std::size_t b) {
        const Row& x = rows_[a];
        const Row& y = rows_[b];
        int order = 0;
        switch (key_) {
        case SortKey::name:
            order = localizedStandardCompare(x.source.filename().native(),
                                             y.source.filename().native());
            break;
        case SortKey::size:
            // Compared rather than subtracted, since a 64-bit difference may not fit the int
            // result.
            order = x.size < y.size ? -1 : (x.size > y.size ? 1 : 0);
            break;
        case SortKey::folder:
            order = localizedStandardCompare(x.now.parent_path().native(),
                                             y.now.parent_path().native());
            break;
        }
        // Equal names, sizes or folders fall back to the full original path, which makes the order
        // repeatable between reloads.
        if (order == 0) {
            order = localizedStandardCompare(x.source.native(), y.source.native());
        }
        // Both directions use a strict comparison; the sort requires that equal rows are not less
        // than each other.
        return descending_ ? order > 0 : order < 0;
    };
    std::stable_sort(shown_.begin(), shown_.end(), less);
}

// When a read is already under way no second one starts; finish() below then tells whether to read
// once more.
void ProcessedFilesModel::reload() {
    if (!reading_.start()) {
        return;
    }
    emit loadingChanged();
    // Fetched here and captured by value, so the worker does not touch the scanner. The
    // continuation is bound to this object: it runs on its thread and is dropped if the model is
    // destroyed first.
    const Path folder = scanner_.journalFolderInUse();
    (void)QtConcurrent::run([folder] {
        return readNewest(folder);
    }).then(this, [this](NewestOperation newest) {
        beginResetModel();
        // Everything is cleared first, so a history without an operation leaves an empty list and
        // hasOperation() false.
        rows_.clear();
        title_.clear();
        time_.clear();
        state_.clear();
        roots_.clear();
        undone_ = false;
        if (newest.entry) {
            const OperationHeader& header = newest.entry->journal.header;
            // hasOperation() tests this text, so an operation journaled without a title shows its
            // operation name instead.
            title_ = textOf(header.title.empty() ? header.operation : header.title);
            // Nanoseconds become milliseconds, 1'700'000'000'123'456'789 giving 1'700'000'000'123,
            // and are then shown in local time.
            time_ = QDateTime::fromMSecsSinceEpoch(
                        static_cast<qint64>(header.startedNanoseconds / 1'000'000))
                        .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
            state_ = textOf(stateName(newest.entry->state));
            undone_ = newest.entry->state == OperationState::undone;
            for (const Path& root : header.roots) {
                roots_.append(displayPath(root));
            }
            rows_.reserve(newest.items.size());
            for (ProcessedItem& item : newest.items) {
                rows_.push_back(Row{.source = std::move(item.source),
                                    .now = std::move(item.destination),
                                    .size = item.size,
                                    .trashed = item.trashed,
                                    .reason = std::move(item.reason)});
            }
        }
        // Must run before the reset ends, as shown_ still holds positions from the previous rows.
        show();
        endResetModel();
        emit rowsChanged();
        // Called before loadingChanged so that loading() already gives its new answer to whoever
        // handles the signal.
        const bool again = reading_.finish();
        emit loadingChanged();
        if (again) {
            reload();
        }
    });
}

} // namespace nuvato
