// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/records.h"

#include <QAbstractListModel>
#include <deque>

namespace nuvato {

// The activity log as QML sees it, newest first, keyed by each entry's id.
// Written only by FileScanner.
class ActivityModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        ItemIdRole = Qt::UserRole + 1,
        TitleRole,
        DetailRole,
        TimeRole,
        LevelRole,
    };
    Q_ENUM(Role)

    explicit ActivityModel(QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return static_cast<int>(items_.size()); }
    [[nodiscard]] const std::deque<ActivityItem>& items() const { return items_; }

    // Inserts at the front (row 0).
    void prepend(ActivityItem item);
    // Removes the oldest entry (the last row).
    void removeOldest();

signals:
    void countChanged();

private:
    std::deque<ActivityItem> items_;
};

} // namespace nuvato
