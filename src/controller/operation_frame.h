// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The operation frame: the one sequence every runner of FileScanner follows. A runner gives its
// texts, its worker rule, an engine (run on a background thread) and a publish step (run back on
// the interface thread); the frame does the rest: refusals, running state, worker count, start and
// completion entries, timing, rates and the metrics record.

#include "controller/file_scanner.h"
#include "core/folder_roles.h"
#include "core/platform/file_system.h"
#include "core/progress_sink.h"
#include "core/records.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace nuvato {

// Which of the scheduler's rules gives the run its worker count.
enum class WorkerRule { metadataConcurrency, hashingConcurrency };

// A runner's own texts.
struct OperationTexts {
    std::string emptySelectionTitle;  // "Scan & Organize"
    std::string emptySelectionDetail; // "Please select a folder to organize."
    std::string phase;                // "Scanning loose files and apps..."
    std::string startTitle;           // "Scan & Organize started"
    // The start entry's detail, given the worker count of the run.
    std::function<std::string(std::int64_t workers)> startDetail;
    // The command-line name its journal records; default: the catalogue's for the title above.
    std::string operation = {};
};

// What a runner's publish step hands back to the frame, after it has published its own results
// (stats, files, duplicateGroups).
struct OperationCompletion {
    // operationName and the engine's counts. elapsedSeconds, filesPerSecond and gbPerSecond are
    // left to the frame, which computes them from filesExamined and bytesLookedAt.
    OperationMetricsFields metrics;
    std::int64_t bytesLookedAt = 0;
    std::string title; // "Scan & Organize complete"
    // The completion detail, built from the finished record (for its formatted texts).
    std::function<std::string(const OperationMetrics&)> detail;
    // Every item the engine could not handle; the first few are named in the completion entry.
    std::vector<ItemFailure> failures = {};
};

// The failures of an engine's result; none for a result that does not list them.
template <typename Result>
std::vector<ItemFailure> failuresOf(Result& result) {
    if constexpr (requires { result.failures; }) {
        return std::move(result.failures);
    } else {
        return {};
    }
}

// One started run, from its start to its end.
struct OperationRun {
    std::vector<Path> roots; // the standardized folders
    // The same folders with their roles, and the exclusions.
    OperationRoots operationRoots;
    std::int64_t workers = 0;
    std::chrono::steady_clock::time_point start;
    std::shared_ptr<ProgressSink> sink;
    // The lock, journal and stop switch of the run (core/journal/operation_session.h).
    OperationHeader header;
    SessionSettings session;
    std::shared_ptr<StopSwitch> stop;
    FileSystem* fileSystem = nullptr;
};

// What the run's session adds to the engine's result.
struct SessionOutcome {
    std::string operationId; // the journal's; empty without one
    bool stopped = false;
};

// What an engine returns, with or without the FileSystem parameter.
template <typename Engine, bool = std::is_invocable_v<Engine&, const std::vector<Path>&,
                                                      std::int64_t, ProgressSink*, FileSystem&>>
struct EngineResult {
    using type = std::decay_t<std::invoke_result_t<Engine&, const std::vector<Path>&, std::int64_t,
                                                   ProgressSink*, FileSystem&>>;
};
template <typename Engine>
struct EngineResult<Engine, false> {
    using type = std::decay_t<
        std::invoke_result_t<Engine&, const std::vector<Path>&, std::int64_t, ProgressSink*>>;
};

// The engine's result, or why the run did not start (the lock or the journal refused it).
template <typename Result>
struct SessionRun {
    std::optional<Result> result;
    std::string refusal;
    SessionOutcome outcome;
};

// The frame's steps, which write the scanner's state through its public setters. runOperation calls
// them in order; tests call complete() directly to give it chosen start and end times.
struct FrameSteps {
    // Refusals (already running, no folder, a chosen folder that is missing or no folder),
    // running state, worker count, start entry, start time. Empty when refused.
    static std::optional<OperationRun> begin(FileScanner& scanner, const std::vector<Path>& folders,
                                             const OperationTexts& texts, WorkerRule rule);
    // The end time, then the running state back to idle. Returns the end time.
    static std::chrono::steady_clock::time_point end(FileScanner& scanner);
    // Elapsed time, rates, latestMetrics, the report and the completion entry; then Undo is
    // offered for a journaled run. A stopped run says so and does not count the steps the stop
    // refused as failures.
    static void complete(FileScanner& scanner, const OperationRun& run,
                         std::chrono::steady_clock::time_point endTime,
                         OperationCompletion completion, const SessionOutcome& session = {});
    // A run that could not start after all: one warning entry saying why.
    static void refuse(FileScanner& scanner, const OperationRun& run, const std::string& refusal);
    // On the background thread: takes the lock and opens the journal, runs the engine through
    // the session's FileSystem, ends the journal.
    template <typename Result, typename Engine>
    static SessionRun<Result> runInSession(FileScanner& scanner, const OperationRun& run,
                                           Engine& engine);
};

template <typename Result, typename Engine>
SessionRun<Result> FrameSteps::runInSession(FileScanner& scanner, const OperationRun& run,
                                            Engine& engine) {
    SessionRun<Result> out;
    if constexpr (!std::is_invocable_v<Engine&, const std::vector<Path>&, std::int64_t,
                                       ProgressSink*, FileSystem&>) {
        // An engine that is given no FileSystem changes nothing (a preview): no lock, no journal.
        out.result = engine(run.roots, run.workers, run.sink.get());
        return out;
    } else {
        FileScanner* target = &scanner;
        auto session = OperationSession::open(
            run.header, *run.fileSystem, run.session, *run.stop,
            [target] {
                QMetaObject::invokeMethod(
                    target, [target] { emit target->waitingForOtherOperation(); },
                    Qt::QueuedConnection);
            },
            out.refusal);
        if (!session) {
            return out;
        }
        out.outcome.operationId = session->operationId();
        out.result = engine(run.roots, run.workers, run.sink.get(), session->fileSystem());
        out.outcome.stopped = session->stopRequested();
        session->finish();
        return out;
    }
}

// Runs one operation in the frame and returns a future that completes when the frame has ended
// (at once when it refuses). Call on the interface thread.
//   engine:  Result(const std::vector<Path>& roots, std::int64_t workers, ProgressSink* sink,
//            FileSystem& fs), run on the scanner's background thread through the run's journaling
//            FileSystem, with the one-operation lock held; must not touch the scanner. An engine
//            without the last parameter changes nothing on disk (a preview) and runs without
//            either.
//   publish: OperationCompletion(Result result), run on the interface thread after the running
//            state has gone back to idle.
template <typename Engine, typename Publish>
QFuture<void> runOperation(FileScanner& scanner, const std::vector<Path>& folders,
                           const OperationTexts& texts, WorkerRule rule, Engine engine,
                           Publish publish) {
    using Result = typename EngineResult<Engine>::type;
    static_assert(std::is_invocable_r_v<OperationCompletion, Publish&, Result>,
                  "publish must take the engine's result and return an OperationCompletion");

    std::optional<OperationRun> started = FrameSteps::begin(scanner, folders, texts, rule);
    if (!started) {
        return QtFuture::makeReadyFuture();
    }
    auto run = std::make_shared<const OperationRun>(std::move(*started));
    FileScanner* target = &scanner;
    return QtConcurrent::run(scanner.enginePool(),
                             [target, run, engine = std::move(engine)]() mutable {
                                 return FrameSteps::runInSession<Result>(*target, *run, engine);
                             })
        .then(&scanner,
              [target, run, publish = std::move(publish)](SessionRun<Result> out) mutable {
                  const auto endTime = FrameSteps::end(*target);
                  if (!out.result) {
                      FrameSteps::refuse(*target, *run, out.refusal);
                      return;
                  }
                  FrameSteps::complete(*target, *run, endTime, publish(std::move(*out.result)),
                                       out.outcome);
              });
}

} // namespace nuvato
