// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controller/serial_reload.h"
#include "core/platform/file_system.h"

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <vector>

namespace nuvato {

class FileScanner;

// The File Explorer page's rows: every file the last journaled operation moved or sent to the
// Trash, read back from its journal (not from what an engine kept in memory, and not capped),
// sortable by name, size or folder and filtered by a part of the name. It reads the journal off
// the interface thread when asked and again whenever an operation ends.
class ProcessedFilesModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY rowsChanged)
    // Every processed file of the operation, whatever the filter.
    Q_PROPERTY(int total READ total NOTIFY rowsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool hasOperation READ hasOperation NOTIFY rowsChanged)
    // "Scan & Organize", its start time, the folders it ran on and what became of it.
    Q_PROPERTY(QString operationTitle READ operationTitle NOTIFY rowsChanged)
    Q_PROPERTY(QString operationTime READ operationTime NOTIFY rowsChanged)
    Q_PROPERTY(QString operationState READ operationState NOTIFY rowsChanged)
    Q_PROPERTY(QStringList operationRoots READ operationRoots NOTIFY rowsChanged)
    Q_PROPERTY(QString operationRootsText READ operationRootsText NOTIFY rowsChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    // "name", "size" or "folder".
    Q_PROPERTY(QString sortKey READ sortKey NOTIFY sortChanged)
    Q_PROPERTY(bool descending READ descending NOTIFY sortChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        // Where the file is now: its new place, or its place in the Trash (where it was, once the
        // operation is undone).
        PathRole,
        UrlRole,
        FolderRole,
        // Where it was before the operation.
        OriginalPathRole,
        SizeRole,
        TrashedRole,
        ReasonRole,
        // The category its name gives, and that category's symbol.
        CategoryRole,
        CategoryIconRole,
    };
    Q_ENUM(Role)

    struct Row {
        Path source;
        Path now;
        std::int64_t size = 0;
        bool trashed = false;
        std::string reason;
    };

    explicit ProcessedFilesModel(FileScanner& scanner, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return static_cast<int>(shown_.size()); }
    [[nodiscard]] int total() const { return static_cast<int>(rows_.size()); }
    [[nodiscard]] bool loading() const { return reading_.running(); }
    [[nodiscard]] bool hasOperation() const { return !title_.isEmpty(); }
    [[nodiscard]] QString operationTitle() const { return title_; }
    [[nodiscard]] QString operationTime() const { return time_; }
    [[nodiscard]] QString operationState() const { return state_; }
    [[nodiscard]] QStringList operationRoots() const { return roots_; }
    [[nodiscard]] QString operationRootsText() const { return roots_.join(QStringLiteral(", ")); }
    [[nodiscard]] QString filter() const { return filter_; }
    void setFilter(const QString& filter);
    [[nodiscard]] QString sortKey() const;
    [[nodiscard]] bool descending() const { return descending_; }

    // Reads the newest operation's journal again; the rows change when it is read.
    Q_INVOKABLE void reload();
    // Sorts by "name", "size" or "folder"; the same key again turns the order around.
    Q_INVOKABLE void sortBy(const QString& key);

signals:
    void rowsChanged();
    void loadingChanged();
    void filterChanged();
    void sortChanged();

private:
    enum class SortKey { name, size, folder };

    void show();

    FileScanner& scanner_;
    std::vector<Row> rows_;
    // Indexes of the rows that pass the filter, in the order shown.
    std::vector<std::size_t> shown_;
    QString title_;
    QString time_;
    QString state_;
    // The operation was taken back: every file is where it was before.
    bool undone_ = false;
    QStringList roots_;
    QString filter_;
    SortKey key_ = SortKey::name;
    bool descending_ = false;
    SerialReload reading_;
};

} // namespace nuvato
