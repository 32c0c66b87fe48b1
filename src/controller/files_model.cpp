// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/files_model.h"

#include "controller/path_urls.h"

#include <QDateTime>
#include <unordered_map>

namespace nuvato {
namespace {

// Serves the file list to views one row per entry, converting a field to a Qt type when its role
// is asked for, so no converted copies are kept. A different list comes in through replace() as a
// model reset, which drops what views remember about rows. The same entries in another order go
// through reorder(), which finds each entry's new row by its id and carries persistent indexes
// over.
QDateTime dateTimeOf(Timestamp time) {
    // floor rounds towards the past even before 1970: half a millisecond before the epoch becomes
    // -1, where a plain cast would give 0.
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC);
}

QString textOf(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

FilesModel::FilesModel(QObject* parent) : QAbstractListModel(parent) {}

int FilesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant FilesModel::data(const QModelIndex& index, int role) const {
    // Also turns away indexes of another model and rows past the end, so the unchecked vector
    // access below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const ScannedFile& file = files_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case FileIdRole:
        return textOf(file.id().toString());
    case Qt::DisplayRole:
    case NameRole:
        return textOf(file.name());
    case PathRole:
        return displayPath(file.url());
    case SizeRole:
        return QVariant::fromValue<qint64>(file.size());
    case ModifiedRole:
        return dateTimeOf(file.modified());
    case CategoryRole:
        return textOf(rawValue(file.category()));
    case CategoryIconRole:
        return textOf(icon(file.category()));
    case IsDirectoryRole:
        return file.isDirectory;
    case Sha256Role:
        // A missing hash reads as an empty string; HasSha256Role is the role that says whether one
        // is present.
        return file.sha256 ? textOf(*file.sha256) : QString();
    case HasSha256Role:
        return file.sha256.has_value();
    default:
        return {};
    }
}

QHash<int, QByteArray> FilesModel::roleNames() const {
    return {
        {FileIdRole, "fileId"},
        {PathRole, "path"},
        {NameRole, "name"},
        {SizeRole, "size"},
        {ModifiedRole, "modified"},
        {CategoryRole, "category"},
        {CategoryIconRole, "categoryIcon"},
        {IsDirectoryRole, "isDirectory"},
        {Sha256Role, "sha256"},
        {HasSha256Role, "hasSha256"},
    };
}

void FilesModel::replace(std::vector<ScannedFile> files) {
    // Compared before the move, while files_ still holds the old list. A list of equal length
    // resets the model without countChanged.
    const bool countChanges = files.size() != files_.size();
    beginResetModel();
    files_ = std::move(files);
    endResetModel();
    if (countChanges) {
        emit countChanged();
    }
}

void FilesModel::reorder(std::vector<ScannedFile> files) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Maps each id to its new row. If A, B, C becomes C, A, B, the map holds C=0, A=1, B=2, and a
    // persistent index on row 0 (A) moves to row 1.
    std::unordered_map<Uuid, int> newRow;
    newRow.reserve(files.size());
    for (std::size_t row = 0; row < files.size(); ++row) {
        newRow.emplace(files[row].id(), static_cast<int>(row));
    }
    // Fetched after layoutAboutToBeChanged because views may create persistent indexes in answer
    // to that signal.
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (const QModelIndex& old : persistent) {
        const auto found = newRow.find(files_[static_cast<std::size_t>(old.row())].id());
        // Appends an entry even for an id that is gone, since both lists are paired by position.
        // index() checks the row against the old files_, so the new list must not be longer.
        moved.append(found == newRow.end() ? QModelIndex() : index(found->second, old.column()));
    }
    files_ = std::move(files);
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace nuvato
