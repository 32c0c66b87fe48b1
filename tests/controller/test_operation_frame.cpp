#include <QFutureWatcher>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "controller/operation_frame.h"

namespace nuvato {
namespace {

// Waits for a runner's future while the event loop delivers the continuation.
void waitFor(const QFuture<void>& future) {
    QFutureWatcher<void> watcher;
    QSignalSpy finished(&watcher, &QFutureWatcher<void>::finished);
    watcher.setFuture(future);
    if (!future.isFinished()) {
        ASSERT_TRUE(finished.wait(10000));
    }
}

TEST(OperationFrame, StubRunnerCompletes) {
    FileScanner scanner;
    std::vector<Path> folders{"/tmp"};
    waitFor(scanner.scanAndOrganize(folders));
    EXPECT_FALSE(scanner.isScanning());
    EXPECT_EQ(scanner.activity().front().title(), "Scan & Organize complete");
}

} // namespace
} // namespace nuvato
