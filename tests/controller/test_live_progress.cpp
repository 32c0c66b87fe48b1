// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/frame_helpers.h"
#include "controller/operation_frame.h"
#include "support/temp_tree.h"

#include <QSignalSpy>
#include <chrono>
#include <future>
#include <gtest/gtest.h>

namespace nuvato {
namespace {

using test::waitFor;
using test::waitUntil;

// Checks the live counters that a FileScanner shows while an operation runs. The engine reports
// stages and amounts to its ProgressSink on a worker thread, and the test reads what the scanner
// publishes on its own thread. A promise holds the engine between two halves, so the values in the
// middle of a run can be checked without a race. The counters outlast the run and are cleared when
// the next one starts, while a refused start leaves them as they are.
struct Nothing {};

OperationTexts texts() {
    return {.emptySelectionTitle = "Probe",
            .emptySelectionDetail = "Please select a folder to probe.",
            .phase = "Probing...",
            .startTitle = "Probe started",
            .startDetail = [](std::int64_t) { return std::string("probing"); }};
}

OperationCompletion completion(Nothing) {
    return {.metrics = {.operationName = "Probe"}, .title = "Probe complete", .detail = {}};
}

// An engine that counts in two halves and waits between them until the test lets it go on.
struct TwoHalves {
    // A shared_future can be copied, so the engine object that holds it can be copied too; a plain
    // future would make it move-only.
    std::shared_future<void> goOn;
    Nothing operator()(const std::vector<Path>&, std::int64_t, ProgressSink* sink) const {
        enterStage(sink, ProgressStage::hashing);
        addItemsExamined(sink, 5);
        addBytesExamined(sink, 4096);
        // The wait is bounded, so a release that never comes cannot hold the worker thread for
        // good.
        goOn.wait_for(std::chrono::seconds(20));
        enterStage(sink, ProgressStage::deciding);
        addItemsExamined(sink, 7);
        addBytesExamined(sink, 1000);
        return {};
    }
};

TEST(LiveProgress, CountersRiseWhileRunningAndEndOnTheEnginesTotals) {
    test::TempTree tree;
    FileScanner scanner;
    // Declared after the scanner and so destroyed before it. If an assertion leaves the test
    // early, the abandoned promise makes the future ready and the engine can go on.
    std::promise<void> release;
    const QFuture<void> run =
        runOperation(scanner, {tree.folder("data")}, texts(), WorkerRule::hashingConcurrency,
                     TwoHalves{release.get_future().share()}, completion);
    QSignalSpy items(&scanner, &FileScanner::liveItemsExaminedChanged);

    // Sampled on this thread while the engine is still in its first half.
    ASSERT_TRUE(waitUntil([&] { return scanner.liveItemsExamined() == 5; }));
    EXPECT_TRUE(scanner.isScanning());
    EXPECT_EQ(scanner.liveBytesExamined(), 4096);
    EXPECT_EQ(scanner.liveStage(), "comparing contents");
    // The spy was attached after the start, so the one change it has seen is the step from 0 to 5.
    EXPECT_EQ(items.count(), 1);

    release.set_value();
    ASSERT_TRUE(waitFor(run));
    // Amounts add up across stages: 5 + 7 items and 4096 + 1000 bytes. The last stage also stays
    // readable after the run has ended.
    EXPECT_EQ(scanner.liveItemsExamined(), 12);
    EXPECT_EQ(scanner.liveBytesExamined(), 5096);
    EXPECT_EQ(scanner.liveStage(), "moving to the Trash");
    EXPECT_EQ(items.count(), 2);
}

TEST(LiveProgress, CountersResetWhenTheNextOperationStarts) {
    test::TempTree tree;
    FileScanner scanner;
    ASSERT_TRUE(waitFor(runOperation(
        scanner, {tree.folder("data")}, texts(), WorkerRule::metadataConcurrency,
        [](const std::vector<Path>&, std::int64_t, ProgressSink* sink) {
            addItemsExamined(sink, 3);
            addBytesExamined(sink, 9);
            enterStage(sink, ProgressStage::walking);
            return Nothing{};
        },
        completion)));
    // The first run must leave values other than zero behind, or the reset below would prove
    // nothing.
    ASSERT_EQ(scanner.liveItemsExamined(), 3);
    ASSERT_EQ(scanner.liveStage(), "listing folders");

    QSignalSpy stage(&scanner, &FileScanner::liveStageChanged);
    QSignalSpy running(&scanner, &FileScanner::isScanningChanged);
    std::promise<void> release;
    const QFuture<void> next =
        runOperation(scanner, {tree.folder("data")}, texts(), WorkerRule::metadataConcurrency,
                     TwoHalves{release.get_future().share()}, completion);
    // Reset before the window sees the new run as running.
    EXPECT_EQ(stage.count(), 1);
    EXPECT_EQ(running.count(), 1);
    // The event loop has not run since the start, so these are the reset values even if the engine
    // is already counting on its thread.
    EXPECT_EQ(scanner.liveItemsExamined(), 0);
    EXPECT_EQ(scanner.liveBytesExamined(), 0);
    EXPECT_EQ(scanner.liveStage(), "");
    release.set_value();
    ASSERT_TRUE(waitFor(next));
}

TEST(LiveProgress, RefusedStartsLeaveTheCountersAlone) {
    FileScanner scanner;
    // Values set by hand stand for an earlier run. The empty folder list below is refused before
    // the point at which counters are reset.
    scanner.setLiveCounters(4, 8, "files");
    (void)runOperation(
        scanner, {}, texts(), WorkerRule::metadataConcurrency,
        [](const std::vector<Path>&, std::int64_t, ProgressSink*) { return Nothing{}; },
        completion);
    EXPECT_EQ(scanner.liveItemsExamined(), 4);
    EXPECT_EQ(scanner.liveStage(), "files");
}

} // namespace
} // namespace nuvato
