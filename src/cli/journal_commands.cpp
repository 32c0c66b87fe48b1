// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/journal_commands.h"

#include "cli/command_line.h"
#include "cli/help_text.h"
#include "cli/interrupt.h"
#include "cli/report.h"
#include "controller/path_urls.h"
#include "core/journal/journal_history.h"
#include "core/journal/state_folder.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <iostream>

namespace nuvato::cli {
namespace {

// Lists the journaled operations and takes one of them back. The history is read straight from the
// journal folder, without a scanner or an event loop, and each summary becomes a JSON object or
// one line of text. An undo goes through a scanner: runUndo waits for its future, then tells the
// outcome from the newest activity entry together with the latest undo result. JSON output carries
// paths through displayPath and other strings through this conversion from UTF-8.
QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// Whole milliseconds are kept: 1,500,000,000 ns gives 1500 ms, shown as 00:00:01.500Z with
// ISODateWithMs and as 00:00:01Z with ISODate.
QString utcTime(std::int64_t nanoseconds, Qt::DateFormat format) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(nanoseconds / 1'000'000), Qt::UTC)
        .toString(format);
}

QJsonArray pathArray(const std::vector<Path>& paths) {
    QJsonArray array;
    for (const Path& path : paths) {
        array.append(displayPath(path));
    }
    return array;
}

QJsonObject historyObject(const HistorySummary& entry) {
    const OperationHeader& header = entry.journal.header;
    QJsonObject object{
        {"id", text(header.id)},
        {"operation", text(header.operation)},
        {"title", text(header.title)},
        {"roots", pathArray(header.roots)},
        {"time", utcTime(header.startedNanoseconds, Qt::ISODateWithMs)},
        {"stepsDone", static_cast<qint64>(entry.journal.stepsDone())},
        {"state", text(stateName(entry.state))},
    };
    // References, exclusions and undoOf appear only when the operation has them, so a reader of
    // the JSON must treat these keys as optional.
    if (!header.references.empty()) {
        object.insert("references", pathArray(header.references));
    }
    if (!header.excluded.empty()) {
        QJsonArray excluded;
        for (const std::string& pattern : header.excluded) {
            excluded.append(text(pattern));
        }
        object.insert("excluded", excluded);
    }
    if (entry.isUndo()) {
        object.insert("undoOf", text(header.undoOf));
    }
    return object;
}

std::string historyLine(const HistorySummary& entry) {
    const OperationHeader& header = entry.journal.header;
    std::string state(stateName(entry.state));
    // Wide enough for "interrupted", 11 letters, and one blank before the time.
    state.resize(12, ' ');
    std::string operation = header.operation;
    // Only short names are padded, because resize would cut a longer one; a long name moves the
    // rest of its line to the right instead.
    if (operation.size() < 18) {
        operation.resize(18, ' ');
    }
    std::string roots;
    for (const Path& root : header.roots) {
        // A root is marked when the same path is also among the operation's references.
        const bool reference = std::find(header.references.begin(), header.references.end(),
                                         root) != header.references.end();
        roots += (roots.empty() ? "" : ", ") + displayPath(root).toStdString() +
                 (reference ? " (reference)" : "");
    }
    const std::string time = utcTime(header.startedNanoseconds, Qt::ISODate).toStdString();
    // The whole line goes through terminalSafe, folder names included; the line break is added
    // afterwards so that it stays a real one.
    return terminalSafe(header.id + "  " + state + time + "  " + operation + "  " +
                        std::to_string(entry.journal.stepsDone()) + " steps  " + roots) +
           "\n";
}

// A refusal always makes "complete" false, even next to an empty result, so a script can rely on
// that one key.
QJsonObject undoObject(const UndoResult& result, const std::string& refusal) {
    QJsonArray notUndone;
    for (const UndoProblem& problem : result.notUndone) {
        notUndone.append(
            QJsonObject{{"path", displayPath(problem.path)}, {"reason", text(problem.reason)}});
    }
    QJsonArray renamed;
    for (const UndoPlacement& placed : result.renamed) {
        renamed.append(QJsonObject{{"original", displayPath(placed.original)},
                                   {"placedAt", displayPath(placed.placedAt)}});
    }
    return QJsonObject{
        {"operation", text(result.operationId)},
        {"title", text(result.operationTitle)},
        {"undo", text(result.undoId)},
        {"stepsUndone", static_cast<qint64>(result.stepsUndone)},
        {"notUndone", notUndone},
        {"renamed", renamed},
        {"nothingToUndo", result.nothingToUndo},
        {"cancelled", result.cancelled},
        {"complete", refusal.empty() && result.complete()},
        {"refusal", text(refusal)},
    };
}

} // namespace

int runHistory(const Invocation& invocation, std::ostream& out) {
    const std::vector<HistorySummary> history = readHistorySummaries(journalFolder());
    if (invocation.json) {
        QJsonArray array;
        for (const HistorySummary& entry : history) {
            array.append(historyObject(entry));
        }
        out << QJsonDocument(array).toJson(QJsonDocument::Indented).toStdString();
        return exitSuccess;
    }
    // Only the plain form prints this sentence; with --json an empty history is an empty array.
    // Both exit with 0.
    if (history.empty()) {
        out << "No journaled operations yet.\n";
    }
    for (const HistorySummary& entry : history) {
        out << historyLine(entry);
    }
    return exitSuccess;
}

int runUndo(const Invocation& invocation) {
    FileScanner scanner;
    scanner.sessionSettings().waitForOthers = !invocation.noWait;
    QObject::connect(&scanner, &FileScanner::waitingForOtherOperation, &scanner, [] {
        std::cerr << "nuvato: waiting for another operation to finish (--no-wait refuses "
                     "instead)\n";
    });
    // Created after the scanner and so destroyed before it, since it holds a reference to it.
    const StopOnInterrupt stopOnInterrupt(scanner);
    waitUntilFinished(scanner.undoOperation(invocation.undoId));

    // The newest entry comes first; front() requires that the undo left one, whether it ran or was
    // refused.
    const ActivityItem& entry = scanner.activity().front();
    const auto& result = scanner.latestUndo();
    // These titles must match the scanner's wording exactly: if one changed there, a finished undo
    // would be reported here as a refusal.
    const bool ran =
        result && (entry.title() == "Undo complete" || entry.title() == "Undo incomplete");
    const std::string refusal = ran ? std::string() : entry.detail();
    if (invocation.json) {
        // A refused undo may have no result, and the JSON then shows a default one beside the
        // refusal text.
        std::cout << QJsonDocument(undoObject(result ? *result : UndoResult{}, refusal))
                         .toJson(QJsonDocument::Indented)
                         .toStdString();
    } else if (!ran) {
        std::cerr << terminalSafe("nuvato: " + refusal) << "\n";
    } else {
        std::cout << terminalSafe(entry.title()) << "\n" << terminalSafe(entry.detail()) << "\n";
    }
    std::cout.flush();
    // ran is true only when a result exists, so it guards the access. A refusal and a partly
    // undone operation both exit with 1.
    return ran && result->complete() ? exitSuccess : exitWarnings;
}

} // namespace nuvato::cli
