// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/library_files_model.h"

#include "controller/path_urls.h"
#include "core/localized_order.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>

namespace nuvato {
namespace {

// Shows a chosen subset of a borrowed item vector as a flat list. The rows are indexes into that
// vector, so sorting moves only the indexes and every lookup goes through itemAt. setRows swaps
// vector and indexes together inside a model reset, and sortBy reorders the same indexes inside a
// layout change. The vector's owner has to call setRows again before it alters the items, or the
// stored indexes would point at other files.
QString textOf(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Floors to whole milliseconds, which rounds towards the past on both sides of the epoch: half a
// millisecond before it becomes -1, where a plain cast would give 0.
QDateTime dateTimeOf(Timestamp time) {
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms));
}

} // namespace

LibraryFilesModel::LibraryFilesModel(SortKey key, bool descending, QObject* parent)
    : QAbstractListModel(parent), key_(key), descending_(descending) {}

// A valid parent is one of the rows, and rows of a flat list have no children.
int LibraryFilesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

// Takes two steps from row to item: with rows_ = {4, 1}, row 0 is item 4 of the vector. The
// pointer goes into the borrowed vector, so a new sort leaves it valid but replacing the items
// does not.
const LibraryItem* LibraryFilesModel::itemAt(int row) const {
    if (items_ == nullptr || row < 0 || row >= count()) {
        return nullptr;
    }
    return &(*items_)[rows_[static_cast<std::size_t>(row)]];
}

QVariant LibraryFilesModel::data(const QModelIndex& index, int role) const {
    // Rejects an index that is invalid, belongs to another model or has a parent, before its row
    // is used.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const LibraryItem* item = itemAt(index.row());
    if (item == nullptr) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return displayPath(item->path.filename());
    case PathRole:
        return displayPath(item->path);
    case UrlRole:
        return urlFromPath(item->path);
    case FolderRole:
        return displayPath(item->path.parent_path());
    case SizeRole:
        // Sent as a number so that the receiver can format it; ModifiedTextRole is the one role
        // formatted for the locale here.
        return QVariant::fromValue<qint64>(item->size);
    case ModifiedRole:
        return dateTimeOf(item->modified);
    case ModifiedTextRole:
        return QLocale().toString(dateTimeOf(item->modified).date(), QLocale::ShortFormat);
    case CategoryRole:
        return textOf(rawValue(item->category));
    case CategoryIconRole:
        return textOf(icon(item->category));
    case InReferenceRole:
        return item->inReference;
    default:
        return {};
    }
}

QHash<int, QByteArray> LibraryFilesModel::roleNames() const {
    return {{PathRole, "path"},
            {UrlRole, "url"},
            {NameRole, "name"},
            {FolderRole, "folder"},
            {SizeRole, "size"},
            {ModifiedRole, "modified"},
            {ModifiedTextRole, "modifiedText"},
            {CategoryRole, "category"},
            {CategoryIconRole, "categoryIcon"},
            {InReferenceRole, "inReference"}};
}

QString LibraryFilesModel::sortKey() const {
    switch (key_) {
    case SortKey::size:
        return QStringLiteral("size");
    case SortKey::time:
        return QStringLiteral("time");
    case SortKey::name:
        return QStringLiteral("name");
    }
    return {};
}

std::vector<Path> LibraryFilesModel::paths() const {
    std::vector<Path> out;
    out.reserve(rows_.size());
    for (int row = 0; row < count(); ++row) {
        // No null check is needed: count() bounds the row, and setRows leaves rows_ empty whenever
        // there is no item vector.
        out.push_back(itemAt(row)->path);
    }
    return out;
}

// The indexes are not checked, so each must be below items->size(). The rows may come in any
// order, as they are sorted by the current key before the reset ends.
void LibraryFilesModel::setRows(const std::vector<LibraryItem>* items,
                                std::vector<std::size_t> rows) {
    beginResetModel();
    items_ = items;
    rows_ = std::move(rows);
    totalBytes_ = 0;
    // Has to come before the sum, which dereferences items_ for every row left.
    if (items_ == nullptr) {
        rows_.clear();
    }
    for (const std::size_t row : rows_) {
        totalBytes_ += (*items_)[row].size;
    }
    sortRows();
    endResetModel();
    // Also announces totalBytes, which shares this signal, so it is sent even when the number of
    // rows is unchanged.
    emit countChanged();
}

// From size descending, "time" gives newest first and "time" again gives oldest first. An unknown
// key changes nothing and sends no signal.
void LibraryFilesModel::sortBy(const QString& key) {
    SortKey wanted = SortKey::size;
    if (key == QStringLiteral("time")) {
        wanted = SortKey::time;
    } else if (key == QStringLiteral("name")) {
        wanted = SortKey::name;
    } else if (key != QStringLiteral("size")) {
        return;
    }
    if (wanted == key_) {
        descending_ = !descending_;
    } else {
        key_ = wanted;
        // Largest, newest and A first: what a user sorting by that column looks for.
        descending_ = wanted != SortKey::name;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    sortRows();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    emit sortChanged();
}

// Sends no signals itself; the caller must wrap it in a model reset or a layout change.
void LibraryFilesModel::sortRows() {
    if (items_ == nullptr) {
        return;
    }
    const std::vector<LibraryItem>& items = *items_;
    // Ties go by path, so the order is the same on every sort.
    auto byPath = [&items](std::size_t a, std::size_t b) {
        return localizedStandardLess(items[a].path.native(), items[b].path.native());
    };
    auto less = [&](std::size_t a, std::size_t b) {
        const LibraryItem& x = items[a];
        const LibraryItem& y = items[b];
        switch (key_) {
        case SortKey::size:
            if (x.size != y.size) {
                return x.size < y.size;
            }
            break;
        case SortKey::time:
            if (x.modified != y.modified) {
                return x.modified < y.modified;
            }
            break;
        case SortKey::name:
            // Equal names in different folders compare as 0 and fall through to the full path.
            if (const int order = localizedStandardCompare(x.path.filename().native(),
                                                           y.path.filename().native());
                order != 0) {
                return order < 0;
            }
            break;
        }
        return byPath(a, b);
    };
    // Descending swaps the arguments instead of negating the result: a negated `less` would hold
    // for equal elements both ways, which std::stable_sort does not allow. The swap turns the path
    // tie-break around too.
    if (descending_) {
        std::stable_sort(rows_.begin(), rows_.end(),
                         [&](std::size_t a, std::size_t b) { return less(b, a); });
    } else {
        std::stable_sort(rows_.begin(), rows_.end(), less);
    }
}

} // namespace nuvato
