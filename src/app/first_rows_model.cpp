#include "app/first_rows_model.h"

namespace nuvato::app {

FirstRowsModel::FirstRowsModel(QObject* parent) : QSortFilterProxyModel(parent) {
    // Rows move in and out of the head as the source grows at its front or is reordered, so every
    // change re-checks which rows pass.
    setDynamicSortFilter(true);
    connect(this, &QAbstractItemModel::rowsInserted, this, &FirstRowsModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &FirstRowsModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &FirstRowsModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &FirstRowsModel::countChanged);
    connect(this, &QSortFilterProxyModel::sourceModelChanged, this, [this] {
        if (sourceModel() == nullptr) {
            return;
        }
        // A row's place decides whether it passes, so any move or insertion in the source may
        // change the head.
        auto refilter = [this] { invalidateFilter(); };
        connect(sourceModel(), &QAbstractItemModel::rowsInserted, this, refilter);
        connect(sourceModel(), &QAbstractItemModel::rowsRemoved, this, refilter);
        connect(sourceModel(), &QAbstractItemModel::rowsMoved, this, refilter);
        connect(sourceModel(), &QAbstractItemModel::layoutChanged, this, refilter);
    });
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
