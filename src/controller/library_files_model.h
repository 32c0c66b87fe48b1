// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/library_walk.h"

#include <QAbstractListModel>
#include <QString>
#include <cstdint>
#include <vector>

namespace nuvato {

// Some of the files of a library walk (the large ones, the idle ones, one category's), sorted by
// size, modification time or name. The items belong to LibraryScan, which resets every model
// whenever it replaces them.
class LibraryFilesModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(double totalBytes READ totalBytes NOTIFY countChanged)
    // "size", "time" or "name".
    Q_PROPERTY(QString sortKey READ sortKey NOTIFY sortChanged)
    Q_PROPERTY(bool descending READ descending NOTIFY sortChanged)

public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        // The path as a file URL, its bytes as they are (for Show in Folder).
        UrlRole,
        NameRole,
        FolderRole,
        SizeRole,
        ModifiedRole,
        ModifiedTextRole,
        CategoryRole,
        CategoryIconRole,
        InReferenceRole,
    };
    Q_ENUM(Role)

    enum class SortKey { size, time, name };

    LibraryFilesModel(SortKey key, bool descending, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return static_cast<int>(rows_.size()); }
    [[nodiscard]] double totalBytes() const { return static_cast<double>(totalBytes_); }
    [[nodiscard]] QString sortKey() const;
    [[nodiscard]] bool descending() const { return descending_; }
    // The item shown in `row`, or null.
    [[nodiscard]] const LibraryItem* itemAt(int row) const;
    // The paths of the rows, in the order shown.
    [[nodiscard]] std::vector<Path> paths() const;

    // New rows: indexes into `items`, which must stay as they are until the next call (null: no
    // rows).
    void setRows(const std::vector<LibraryItem>* items, std::vector<std::size_t> rows);

    // Sorts by "size", "time" or "name"; the same key again turns the order around.
    Q_INVOKABLE void sortBy(const QString& key);

signals:
    void countChanged();
    void sortChanged();

private:
    void sortRows();

    const std::vector<LibraryItem>* items_ = nullptr;
    std::vector<std::size_t> rows_;
    qint64 totalBytes_ = 0;
    SortKey key_;
    bool descending_;
};

} // namespace nuvato
