#include "controller/operation_frame.h"

#include "core/safe_placement.h"
#include "core/scheduler.h"

#include <algorithm>

namespace nuvato {
namespace {

constexpr double elapsedFloorSeconds = 0.001;
constexpr double bytesPerGigabyte = 1073741824.0;

std::int64_t workerCount(WorkerRule rule) {
    const LightningScheduler& scheduler = LightningScheduler::shared();
    return rule == WorkerRule::metadataConcurrency ? scheduler.metadataConcurrency()
                                                   : scheduler.hashingConcurrency();
}

} // namespace

std::optional<OperationRun> FrameSteps::begin(FileScanner& scanner, const std::vector<Path>& urls,
                                              const OperationTexts& texts, WorkerRule rule) {
    if (scanner.isScanning()) {
        return std::nullopt;
    }
    std::vector<Path> roots;
    roots.reserve(urls.size());
    for (const Path& url : urls) {
        roots.push_back(standardizedPath(url));
    }
    if (roots.empty()) {
        scanner.addActivity(texts.emptySelectionTitle, texts.emptySelectionDetail,
                            ActivityItem::Level::warning);
        return std::nullopt;
    }

    OperationRun run;
    run.sink = std::make_shared<ProgressSink>();
    scanner.liveSink_ = run.sink;
    scanner.setLiveCounters(0, 0, QString());

    scanner.setSelectedURLs(roots);
    scanner.setIsScanning(true);
    scanner.setProgress(0.05);
    scanner.setCurrentPhase(QString::fromStdString(texts.phase));
    scanner.liveTimer_.start();

    run.roots = std::move(roots);
    run.workers = workerCount(rule);
    scanner.addActivity(texts.startTitle, texts.startDetail ? texts.startDetail(run.workers) : "",
                        ActivityItem::Level::info);
    run.start = std::chrono::steady_clock::now();
    return run;
}

std::chrono::steady_clock::time_point FrameSteps::end(FileScanner& scanner) {
    const auto endTime = std::chrono::steady_clock::now();
    // One last sample, so the live counters end on the engine's final counts.
    scanner.liveTimer_.stop();
    scanner.sampleLiveProgress();
    scanner.liveSink_.reset();

    scanner.setProgress(1.0);
    scanner.setIsScanning(false);
    scanner.setCurrentPhase(QString());
    return endTime;
}

void FrameSteps::complete(FileScanner& scanner, const OperationRun& run,
                          std::chrono::steady_clock::time_point endTime,
                          OperationCompletion completion) {
    const double elapsed =
        std::max(std::chrono::duration<double>(endTime - run.start).count(), elapsedFloorSeconds);
    OperationMetrics metrics(std::move(completion.metrics));
    metrics.elapsedSeconds = elapsed;
    metrics.filesPerSecond = static_cast<double>(metrics.filesExamined) / elapsed;
    metrics.gbPerSecond =
        static_cast<double>(completion.bytesLookedAt) / bytesPerGigabyte / elapsed;
    scanner.setLatestMetrics(metrics);

    const std::string detail = completion.detail ? completion.detail(metrics) : std::string();
    scanner.addActivity(completion.title, detail,
                        metrics.warningCount != 0 ? ActivityItem::Level::warning
                                                  : ActivityItem::Level::success);
}

} // namespace nuvato
