#include "cli/command_line.h"

#include "cli/arguments.h"
#include "cli/help_text.h"
#include "cli/progress_line.h"
#include "cli/report.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <clocale>
#include <iostream>
#include <memory>
#include <unistd.h>

#if __has_include("cli/explain.h")
#include "cli/explain.h"
#define NUVATO_HAS_EXPLAIN 1
#endif

namespace nuvato::cli {
namespace {

void waitUntilFinished(const QFuture<void>& future) {
    if (future.isFinished()) {
        return;
    }
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished()) {
        loop.exec();
    }
}

int runOperation(const Invocation& invocation) {
    FileScanner scanner;
    std::unique_ptr<ProgressLine> progress;
    if (!invocation.json && ::isatty(STDERR_FILENO) == 1) {
        progress = std::make_unique<ProgressLine>(scanner, STDERR_FILENO);
    }

    const QFuture<void> run = (scanner.*invocation.operation->runner)(invocation.folders);
    const bool started = scanner.isScanning();
    if (started && progress) {
        progress->start();
    }
    waitUntilFinished(run);
    if (progress) {
        progress->finish();
    }

    const ActivityItem& last = scanner.activity().front();
    if (!started) {
        // The runner refused to start: its warning entry says why.
        std::cerr << last.title() << ": " << last.detail() << "\n";
        return exitWarnings;
    }
    if (invocation.json) {
        std::cout
            << QJsonDocument(jsonReport(scanner)).toJson(QJsonDocument::Indented).toStdString();
    } else {
        std::cout << plainReport(last);
    }
    std::cout.flush();
    const bool warned = scanner.latestMetrics() && scanner.latestMetrics()->warningCount != 0;
    return warned ? exitWarnings : exitSuccess;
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
#ifdef NUVATO_HAS_EXPLAIN
        return runExplain(invocation.rest, std::cout, std::cerr);
#else
        std::cerr << "nuvato: unknown operation 'explain'\n" << usageHint();
        return exitUsage;
#endif
    case Invocation::Kind::runOperation:
        break;
    }

    int qtArgc = 1;
    char programName[] = "nuvato";
    char* qtArgv[] = {programName, nullptr};
    QCoreApplication application(qtArgc, qtArgv);
    // Qt takes the user's locale for everything at start; the metric texts are written with a
    // decimal point whatever the locale, so numbers are formatted the C way.
    std::setlocale(LC_NUMERIC, "C");
    return runOperation(invocation);
}

} // namespace nuvato::cli
