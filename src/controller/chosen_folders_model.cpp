// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/chosen_folders_model.h"

#include "controller/path_urls.h"
#include "core/safe_placement.h"

#include <algorithm>

namespace nuvato {
namespace {

// A folder chosen both ways is a reference.
FolderRole strongest(FolderRole a, FolderRole b) {
    return a == FolderRole::reference || b == FolderRole::reference ? FolderRole::reference
                                                                    : FolderRole::normal;
}

// The list with every folder once, in the order first chosen, under its standardized path.
std::vector<ChosenFolder> merged(const std::vector<ChosenFolder>& chosen) {
    std::vector<ChosenFolder> list;
    for (const ChosenFolder& folder : chosen) {
        // Standardized before the comparison, so that different spellings of one folder can meet
        // in a single entry.
        const Path path = standardizedPath(folder.path);
        const auto listed = std::find_if(list.begin(), list.end(),
                                         [&](const ChosenFolder& f) { return f.path == path; });
        if (listed == list.end()) {
            list.push_back({path, folder.role});
        } else {
            // The entry keeps its first position and only its role can rise: normal then
            // reference, or the reverse, both end as a reference.
            listed->role = strongest(listed->role, folder.role);
        }
    }
    return list;
}

} // namespace

ChosenFoldersModel::ChosenFoldersModel(QObject* parent) : QAbstractListModel(parent) {}

int ChosenFoldersModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant ChosenFoldersModel::data(const QModelIndex& index, int role) const {
    // Guards the subscript below against an invalid index or a row past the end.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const ChosenFolder& folder = folders_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case PathRole:
        return displayPath(folder.path);
    case UrlRole:
        return urlFromPath(folder.path);
    case Qt::DisplayRole:
    case NameRole:
        // The root folder has no file name, so its whole path is shown rather than a blank.
        return displayPath(folder.path.filename().empty() ? folder.path : folder.path.filename());
    case IsReferenceRole:
        return folder.role == FolderRole::reference;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChosenFoldersModel::roleNames() const {
    return {
        {PathRole, "path"},
        {UrlRole, "url"},
        {NameRole, "name"},
        {IsReferenceRole, "isReference"},
    };
}

std::vector<Path> ChosenFoldersModel::paths() const {
    std::vector<Path> paths;
    for (const ChosenFolder& folder : folders_) {
        paths.push_back(folder.path);
    }
    return paths;
}

// folders_ holds standardized paths, so the argument is standardized too before comparing. An
// unlisted folder gives normal, the same answer as one listed as normal.
FolderRole ChosenFoldersModel::roleOf(const Path& folder) const {
    const Path path = standardizedPath(folder);
    for (const ChosenFolder& listed : folders_) {
        if (listed.path == path) {
            return listed.role;
        }
    }
    return FolderRole::normal;
}

// Replaces the list, yet a folder that was a reference stays one. roleOf() reads the old list, so
// all roles are collected before the other overload replaces it. With /a listed as a reference,
// setting /a and /b as normal gives /a as a reference and /b as normal.
void ChosenFoldersModel::setFolders(const std::vector<Path>& paths, FolderRole role) {
    std::vector<ChosenFolder> chosen;
    chosen.reserve(paths.size());
    for (const Path& path : paths) {
        chosen.push_back({path, strongest(roleOf(path), role)});
    }
    setFolders(chosen);
}

// Takes the roles as given, without regard to those listed before. The count is compared after
// merging, since duplicates in the argument collapse; foldersChanged is emitted even when the
// number stays the same.
void ChosenFoldersModel::setFolders(const std::vector<ChosenFolder>& folders) {
    const int before = count();
    beginResetModel();
    folders_ = merged(folders);
    endResetModel();
    if (count() != before) {
        emit countChanged();
    }
    emit foldersChanged();
}

// Adding a listed folder again makes no second row and never lowers its role: a reference added as
// normal stays a reference. A repeat that changes nothing emits no signal.
void ChosenFoldersModel::add(const Path& folder, FolderRole role) {
    const Path path = standardizedPath(folder);
    for (std::size_t row = 0; row < folders_.size(); ++row) {
        if (folders_[row].path == path) {
            if (role == FolderRole::reference) {
                setReference(static_cast<int>(row), true);
            }
            return;
        }
    }
    // The count before the insertion is the index of the appended row.
    const int row = count();
    beginInsertRows({}, row, row);
    folders_.push_back({path, role});
    endInsertRows();
    emit countChanged();
    emit foldersChanged();
}

// A URL that pathFromUrl() gives no path for is ignored without a signal.
void ChosenFoldersModel::addFolder(const QUrl& folder, bool reference) {
    if (const auto path = pathFromUrl(folder)) {
        add(*path, reference ? FolderRole::reference : FolderRole::normal);
    }
}

// Unlike add(), this can also turn a reference back to normal. A row out of range is ignored.
void ChosenFoldersModel::setReference(int row, bool reference) {
    if (row < 0 || row >= count()) {
        return;
    }
    ChosenFolder& folder = folders_[static_cast<std::size_t>(row)];
    const FolderRole role = reference ? FolderRole::reference : FolderRole::normal;
    // Setting the role it already has emits nothing, so a control that writes its own value back
    // starts no new round of updates.
    if (folder.role == role) {
        return;
    }
    folder.role = role;
    const QModelIndex changed = index(row);
    // Names the one changed role, so views need not read the others again.
    emit dataChanged(changed, changed, {IsReferenceRole});
    emit foldersChanged();
}

// Later rows move up by one, so row numbers a caller kept from before no longer fit.
void ChosenFoldersModel::remove(int row) {
    if (row < 0 || row >= count()) {
        return;
    }
    beginRemoveRows({}, row, row);
    folders_.erase(folders_.begin() + row);
    endRemoveRows();
    emit countChanged();
    emit foldersChanged();
}

} // namespace nuvato
