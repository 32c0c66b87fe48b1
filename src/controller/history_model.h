// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controller/serial_reload.h"
#include "core/journal/journal_history.h"

#include <QAbstractListModel>
#include <QString>
#include <vector>

namespace nuvato {

class FileScanner;

// The History page's rows: every journaled operation, newest first, with what became of it. It
// reads the journals again whenever an operation or an undo ends, off the interface thread.
class HistoryModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    enum Role {
        idRole = Qt::UserRole + 1,
        titleRole,
        timeRole,
        rootsRole,
        stepsRole,
        stateRole,
        isUndoRole,
        canUndoRole
    };

    explicit HistoryModel(FileScanner& scanner, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const { return static_cast<int>(entries_.size()); }
    [[nodiscard]] bool loading() const { return reading_.running(); }

    // Reads the journals again; the rows change when the reading is done.
    Q_INVOKABLE void reload();
    // Takes back the operation with this id through the controller, as the dashboard's Undo does.
    Q_INVOKABLE void undo(const QString& id);

signals:
    void countChanged();
    void loadingChanged();

private:
    FileScanner& scanner_;
    std::vector<HistorySummary> entries_;
    SerialReload reading_;
};

} // namespace nuvato
