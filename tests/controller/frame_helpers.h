// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers for controller tests: wait for a runner's future with the event loop running, and record
// the order in which the controller's change signals fire.

#include "controller/file_scanner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>

namespace nuvato::test {

// Runs the event loop until the future has finished (the frame's last step runs on this thread).
inline bool waitFor(const QFuture<void>& future, int timeoutMs = 20000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!future.isFinished() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return future.isFinished();
}

// Runs the event loop until `done` holds.
template <typename Predicate>
bool waitUntil(Predicate done, int timeoutMs = 20000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

// What a run's rates were made from, read back from the rates and the elapsed time the frame
// measured: a runner test checks which of its engine's counts feed them without knowing the time.
inline std::int64_t bytesLookedAt(const OperationMetrics& m) {
    return std::llround(m.gbPerSecond * 1073741824.0 * m.elapsedSeconds);
}
inline std::int64_t itemsLookedAt(const OperationMetrics& m) {
    return std::llround(m.filesPerSecond * m.elapsedSeconds);
}

// Every published change signal of a scanner, by name, in the order they fired.
class SignalLog {
public:
    explicit SignalLog(FileScanner& scanner) {
        watch(scanner, &FileScanner::statsChanged, "stats");
        watch(scanner, &FileScanner::filesChanged, "files");
        watch(scanner, &FileScanner::duplicateGroupsChanged, "duplicateGroups");
        watch(scanner, &FileScanner::isScanningChanged, "isScanning");
        watch(scanner, &FileScanner::progressChanged, "progress");
        watch(scanner, &FileScanner::currentPhaseChanged, "currentPhase");
        watch(scanner, &FileScanner::selectedURLsChanged, "selectedURLs");
        watch(scanner, &FileScanner::latestMetricsChanged, "latestMetrics");
        watch(scanner, &FileScanner::activityChanged, "activity");
    }
    [[nodiscard]] const QStringList& names() const { return names_; }
    void clear() { names_.clear(); }

private:
    template <typename Signal>
    void watch(FileScanner& scanner, Signal signal, const char* name) {
        QObject::connect(&scanner, signal, &context_, [this, name] { names_.append(name); });
    }

    QObject context_;
    QStringList names_;
};

} // namespace nuvato::test
