// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/folder_roles.h"

#include <QAbstractListModel>
#include <QUrl>
#include <vector>

namespace nuvato {

// The chosen folders as the window lists them, each with its role: a folder the operations may
// change, or a reference they only compare against. A folder is listed once; choosing it again
// keeps its place and, chosen as a reference, makes it one. Written by FileScanner and by the
// window's role and remove actions.
class ChosenFoldersModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        UrlRole,
        NameRole,
        IsReferenceRole,
    };
    Q_ENUM(Role)

    explicit ChosenFoldersModel(QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return static_cast<int>(folders_.size()); }
    [[nodiscard]] const std::vector<ChosenFolder>& folders() const { return folders_; }
    [[nodiscard]] std::vector<Path> paths() const;
    // The role the list gives a folder (by its standardized path); normal when it is not listed.
    [[nodiscard]] FolderRole roleOf(const Path& folder) const;

    // Replaces the list. Folders already listed keep their role unless `role` makes them a
    // reference.
    void setFolders(const std::vector<Path>& paths, FolderRole role = FolderRole::normal);
    void setFolders(const std::vector<ChosenFolder>& folders);
    // Appends a folder, or makes a listed one a reference when it is added as one.
    void add(const Path& folder, FolderRole role);

    Q_INVOKABLE void addFolder(const QUrl& folder, bool reference);
    Q_INVOKABLE void setReference(int row, bool reference);
    Q_INVOKABLE void remove(int row);

signals:
    void countChanged();
    // Any change of the list or of a role.
    void foldersChanged();

private:
    std::vector<ChosenFolder> folders_;
};

} // namespace nuvato
