// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/first_rows_model.h"

namespace nuvato::app {

FirstRowsModel::FirstRowsModel(QObject* parent) : QSortFilterProxyModel(parent) {
    setDynamicSortFilter(true);
    connect(this, &QAbstractItemModel::rowsInserted, this, &FirstRowsModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &FirstRowsModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &FirstRowsModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &FirstRowsModel::countChanged);
}

void FirstRowsModel::setSourceModel(QAbstractItemModel* source) {
    for (const QMetaObject::Connection& connection : std::as_const(sourceConnections_)) {
        disconnect(connection);
    }
    sourceConnections_.clear();
    // Connected after the base class's own handlers, so the head is re-checked once the proxy has
    // taken the change in: a row's place decides whether it passes, so an insertion, removal or
    // move anywhere before the limit changes which rows do.
    QSortFilterProxyModel::setSourceModel(source);
    if (source == nullptr) {
        return;
    }
    auto refilter = [this] { invalidateFilter(); };
    sourceConnections_ = {
        connect(source, &QAbstractItemModel::rowsInserted, this, refilter),
        connect(source, &QAbstractItemModel::rowsRemoved, this, refilter),
        connect(source, &QAbstractItemModel::rowsMoved, this, refilter),
        connect(source, &QAbstractItemModel::layoutChanged, this, refilter),
    };
}

void FirstRowsModel::setLimit(int limit) {
    if (limit == limit_) {
        return;
    }
    limit_ = limit;
    invalidateFilter();
    emit limitChanged();
    emit countChanged();
}

bool FirstRowsModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    return !sourceParent.isValid() && sourceRow < limit_;
}

} // namespace nuvato::app
