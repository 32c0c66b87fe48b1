// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/command_line.h"

#include "cli/arguments.h"
#include "cli/chosen_folders.h"
#include "cli/explain.h"
#include "cli/help_text.h"
#include "cli/interrupt.h"
#include "cli/journal_commands.h"
#include "cli/plan_commands.h"
#include "cli/progress_line.h"
#include "cli/report.h"
#include "controller/file_scanner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <clocale>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace nuvato::cli {

// Turns one set of arguments into an exit status. Help, version, history, explain and usage errors
// are answered inside the switch, before a Qt application exists; runs, previews, apply and undo
// go on past it because they need one. A run sets up the scanner, starts its future through
// runWithProgress and waits in a local event loop, then prints the scanner's latest report.
void waitUntilFinished(const QFuture<void>& future) {
    if (future.isFinished()) {
        return;
    }
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    // A future that ended since the first check must not enter exec. One that ends after this line
    // still quits the loop, because the watcher was connected before it got the future.
    if (!future.isFinished()) {
        loop.exec();
    }
}

bool runWithProgress(FileScanner& scanner, bool json, const std::function<QFuture<void>()>& start) {
    std::unique_ptr<ProgressLine> progress;
    // Progress goes to standard error and only to a terminal, so a redirected report holds none of
    // it.
    if (!json && ::isatty(STDERR_FILENO) == 1) {
        progress = std::make_unique<ProgressLine>(scanner, STDERR_FILENO);
    }
    const QFuture<void> run = start();
    // Read between start and wait: this value decides whether progress is shown and whether the
    // run counts as refused.
    const bool started = scanner.isScanning();
    if (started && progress) {
        progress->start();
    }
    waitUntilFinished(run);
    if (progress) {
        progress->finish();
    }
    if (!started || !scanner.latestReport()) {
        // The runner refused to start: its warning entry says why.
        const ActivityItem& refusal = scanner.activity().front();
        std::cerr << terminalSafe(refusal.title() + ": " + refusal.detail()) << "\n";
        return false;
    }
    return true;
}

namespace {

int runOperation(const Invocation& invocation) {
    FileScanner scanner;
    scanner.sessionSettings().journaling = !invocation.noJournal;
    scanner.sessionSettings().waitForOthers = !invocation.noWait;
    QObject::connect(&scanner, &FileScanner::waitingForOtherOperation, &scanner, [] {
        std::cerr << "nuvato: waiting for another operation to finish (--no-wait refuses "
                     "instead)\n";
    });
    // Declared after the scanner it refers to, so it is destroyed first. Its timer fires only
    // while the event loop in waitUntilFinished runs.
    const StopOnInterrupt stopOnInterrupt(scanner);
    chooseFolders(scanner, invocation);

    if (!runWithProgress(scanner, invocation.json,
                         [&] { return invocation.operation->run(scanner, invocation.folders); })) {
        return exitWarnings;
    }
    // A run without metrics counts as zero warnings and so exits with 0.
    const std::int64_t warnings =
        scanner.latestMetrics() ? scanner.latestMetrics()->warningCount : 0;
    if (invocation.json) {
        std::cout
            << QJsonDocument(jsonReport(scanner)).toJson(QJsonDocument::Indented).toStdString();
    } else {
        std::cout << plainReport(*scanner.latestReport());
        // Flushed first so that the report precedes the warnings when both streams reach one
        // terminal.
        std::cout.flush();
        std::cerr << warningReport(warnings, *scanner.latestReport());
    }
    std::cout.flush();
    return warnings != 0 ? exitWarnings : exitSuccess;
}

} // namespace

int runCommandLine(int argc, char** argv) {
    // Taken before Qt sees them: folder names stay the bytes the shell passed.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const Invocation invocation = parseArguments(arguments);

    switch (invocation.kind) {
    case Invocation::Kind::generalHelp:
        std::cout << generalHelp();
        return exitSuccess;
    case Invocation::Kind::version:
        std::cout << versionText();
        return exitSuccess;
    case Invocation::Kind::operationHelp:
        std::cout << operationHelp(*invocation.operation);
        return exitSuccess;
    case Invocation::Kind::usageError:
        std::cerr << "nuvato: " << invocation.problem << "\n" << usageHint();
        return exitUsage;
    case Invocation::Kind::explain:
        return runExplain(invocation.rest, std::cout, std::cerr);
    case Invocation::Kind::applyHelp:
        std::cout << applyHelp();
        return exitSuccess;
    case Invocation::Kind::historyHelp:
        std::cout << historyHelp();
        return exitSuccess;
    case Invocation::Kind::undoHelp:
        std::cout << undoHelp();
        return exitSuccess;
    case Invocation::Kind::history:
        return runHistory(invocation, std::cout);
    // These kinds leave the switch and are told apart again once the application exists.
    case Invocation::Kind::runOperation:
    case Invocation::Kind::applyPlan:
    case Invocation::Kind::undo:
        break;
    }

    // Qt is given only the program name, so it cannot take a user's argument for one of its own
    // options. The count and the array must outlive the application, which keeps referring to
    // them.
    int qtArgc = 1;
    char programName[] = "nuvato";
    char* qtArgv[] = {programName, nullptr};
    QCoreApplication application(qtArgc, qtArgv);
    // Qt takes the user's locale for everything at start; the metric texts are written with a
    // decimal point whatever the locale, so numbers are formatted the C way.
    std::setlocale(LC_NUMERIC, "C");
    if (invocation.kind == Invocation::Kind::applyPlan) {
        return runApplyCommand(invocation);
    }
    if (invocation.kind == Invocation::Kind::undo) {
        return runUndo(invocation);
    }
    // Either option alone is enough to select the preview instead of the acting run.
    if (invocation.dryRun || invocation.planOut) {
        return runPreviewCommand(invocation);
    }
    return runOperation(invocation);
}

} // namespace nuvato::cli
