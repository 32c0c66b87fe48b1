// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/activity_model.h"

#include <QDateTime>

namespace nuvato {

ActivityModel::ActivityModel(QObject* parent) : QAbstractListModel(parent) {}

int ActivityModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant ActivityModel::data(const QModelIndex& index, int role) const {
    // Rejects an invalid index, one of another model and one past the end, so the subscript below
    // stays within items_.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const ActivityItem& item = items_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case ItemIdRole:
        return QString::fromStdString(item.id().toString());
    case Qt::DisplayRole:
    case TitleRole:
        return QString::fromStdString(item.title());
    case DetailRole:
        return QString::fromStdString(item.detail());
    case TimeRole: {
        const auto ms =
            std::chrono::floor<std::chrono::milliseconds>(item.time()).time_since_epoch().count();
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC);
    }
    case LevelRole: {
        const std::string_view level = levelName(item.level());
        return QString::fromLatin1(level.data(), static_cast<qsizetype>(level.size()));
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> ActivityModel::roleNames() const {
    return {
        {ItemIdRole, "itemId"}, {TitleRole, "title"}, {DetailRole, "detail"},
        {TimeRole, "time"},     {LevelRole, "level"},
    };
}

// Existing entries each move down one row. countChanged is emitted after endInsertRows(), so its
// handlers see the model in its finished state.
void ActivityModel::prepend(ActivityItem item) {
    beginInsertRows({}, 0, 0);
    items_.push_front(std::move(item));
    endInsertRows();
    emit countChanged();
}

// Does nothing on an empty log, where the last row would be -1. As new entries go in at the front,
// the oldest is at the back: of three entries, row 2 is removed.
void ActivityModel::removeOldest() {
    if (items_.empty()) {
        return;
    }
    const int last = count() - 1;
    beginRemoveRows({}, last, last);
    items_.pop_back();
    endRemoveRows();
    emit countChanged();
}

} // namespace nuvato
