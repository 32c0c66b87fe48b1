// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/history_model.h"

#include "controller/file_scanner.h"
#include "controller/path_urls.h"

#include <QDateTime>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

namespace nuvato {
namespace {

// Lists the journaled operations for the history view, read from the journal folder on a
// background thread and swapped in as one model reset. It reads once at construction and again
// whenever the scanner reports that it is not scanning, so a finished run shows up by itself. Undo
// is handed to the scanner; entries here change only through a reload.
QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString localTime(std::int64_t nanoseconds) {
    // Whole milliseconds, with the rest cut off: 1,500,999,999 ns becomes 1500 ms. With no time
    // spec given, Qt shows it in the local time zone.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(nanoseconds / 1'000'000))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

HistoryModel::HistoryModel(FileScanner& scanner, QObject* parent)
    : QAbstractListModel(parent), scanner_(scanner) {
    connect(&scanner_, &FileScanner::isScanningChanged, this, [this] {
        if (!scanner_.isScanning()) {
            reload();
        }
    });
    reload();
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) {
        return {};
    }
    const HistorySummary& entry = entries_[static_cast<std::size_t>(index.row())];
    const OperationHeader& header = entry.journal.header;
    switch (role) {
    case idRole:
        return qText(header.id);
    case titleRole:
        // A journal without a title falls back to its operation name, so the row is not blank.
        return qText(header.title.empty() ? header.operation : header.title);
    case timeRole:
        return localTime(header.startedNanoseconds);
    case rootsRole: {
        QStringList roots;
        for (const Path& root : header.roots) {
            roots.append(displayPath(root));
        }
        return roots;
    }
    case stepsRole:
        return static_cast<qint64>(entry.journal.stepsDone());
    case stateRole:
        return qText(stateName(entry.state));
    case isUndoRole:
        return entry.isUndo();
    // At least one step must have been done, as otherwise there is nothing to take back.
    case canUndoRole:
        // An undo is taken back by undoing its operation again, not by undoing the undo.
        return !entry.isUndo() && entry.state != OperationState::undone &&
               entry.journal.stepsDone() > 0;
    default:
        return {};
    }
}

QHash<int, QByteArray> HistoryModel::roleNames() const {
    return {{idRole, "operationId"}, {titleRole, "title"},    {timeRole, "time"},
            {rootsRole, "roots"},    {stepsRole, "steps"},    {stateRole, "state"},
            {isUndoRole, "isUndo"},  {canUndoRole, "canUndo"}};
}

void HistoryModel::reload() {
    // Keeps reads from overlapping. A call refused here starts nothing; the finish() below tells
    // whether another read is due.
    if (!reading_.start()) {
        return;
    }
    emit loadingChanged();
    // Resolved before the work starts and captured by value, so the background thread doesn't
    // touch the scanner or this model.
    const Path folder = scanner_.journalFolderInUse();
    (void)QtConcurrent::run([folder] {
        return readHistorySummaries(folder);
    }).then(this, [this](std::vector<HistorySummary> entries) {
        // Passing this as context to then() brings the continuation back to the model's thread,
        // where entries_ may be changed and views notified.
        beginResetModel();
        entries_ = std::move(entries);
        endResetModel();
        emit countChanged();
        // Ends this read before signalling and before reload(), whose start() would otherwise meet
        // a read still in progress.
        const bool again = reading_.finish();
        emit loadingChanged();
        if (again) {
            reload();
        }
    });
}

void HistoryModel::undo(const QString& id) {
    // An empty id means "the newest operation" to undoOperation, so passing it on would undo
    // something the user did not pick.
    if (!id.isEmpty()) {
        (void)scanner_.undoOperation(id.toStdString());
    }
}

} // namespace nuvato
