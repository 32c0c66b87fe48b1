// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/records.h"

#include <QAbstractListModel>
#include <vector>

namespace nuvato {

// The controller's `files` as QML sees them: one row per ScannedFile, keyed by its id.
// Written only by FileScanner.
class FilesModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        FileIdRole = Qt::UserRole + 1,
        PathRole,
        NameRole,
        SizeRole,
        ModifiedRole,
        CategoryRole,
        CategoryIconRole,
        IsDirectoryRole,
        Sha256Role,
        HasSha256Role,
    };
    Q_ENUM(Role)

    explicit FilesModel(QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return static_cast<int>(files_.size()); }
    [[nodiscard]] const std::vector<ScannedFile>& files() const { return files_; }

    // A new list: one model reset.
    void replace(std::vector<ScannedFile> files);
    // The same entries in a new order (each id still present once): one layout change, so views and
    // persistent indexes follow their entries.
    void reorder(std::vector<ScannedFile> files);

signals:
    void countChanged();

private:
    std::vector<ScannedFile> files_;
};

} // namespace nuvato
