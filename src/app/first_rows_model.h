// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

namespace nuvato::app {

// The first `limit` rows of a list model, in its order: the explorer and the feed show only the
// head of long lists, without making a delegate for every row.
class FirstRowsModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(FirstRows)
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit FirstRowsModel(QObject* parent = nullptr);

    [[nodiscard]] int limit() const { return limit_; }
    void setLimit(int limit);
    [[nodiscard]] int count() const { return rowCount(); }

    void setSourceModel(QAbstractItemModel* source) override;

signals:
    void limitChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int limit_ = 0;
    QList<QMetaObject::Connection> sourceConnections_;
};

} // namespace nuvato::app
