// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/file_scanner.h"
#include "controller/path_urls.h"
#include "support/temp_tree.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace nuvato {
namespace {

using Level = ActivityItem::Level;

// Checks the state FileScanner holds and publishes without starting a run: its first values, the
// limited activity log, the maps handed to QML and the conversion between folder URLs and paths.
// Setters and addActivity take effect at once, so the tests read results directly and need no
// event loop. The log counts below rest on the one ready entry that a new scanner already
// contains.
TEST(FileScanner, StartsIdleWithOneReadyEntry) {
    const auto before = std::chrono::system_clock::now();
    FileScanner scanner;
    const auto after = std::chrono::system_clock::now();

    EXPECT_EQ(scanner.stats(), ScanStats{});
    EXPECT_TRUE(scanner.files().empty());
    EXPECT_TRUE(scanner.duplicateGroups().empty());
    EXPECT_FALSE(scanner.isScanning());
    EXPECT_EQ(scanner.progress(), 0.0);
    EXPECT_TRUE(scanner.currentPhase().isEmpty());
    EXPECT_TRUE(scanner.selectedFolders().empty());
    EXPECT_FALSE(scanner.hasLatestMetrics());
    EXPECT_TRUE(scanner.latestMetricsObject().isEmpty());
    ASSERT_EQ(scanner.activity().size(), 1U);
    const ActivityItem& ready = scanner.activity().front();
    EXPECT_EQ(ready.title(), "Lightning engine ready");
    EXPECT_EQ(ready.detail(), "High-performance native Linux file organization engine ready.");
    EXPECT_EQ(ready.level(), Level::success);
    EXPECT_GE(ready.time(), before);
    EXPECT_LE(ready.time(), after);
    EXPECT_EQ(FileScanner::idleThreshold, 15552000.0);
    EXPECT_EQ(FileScanner::largeThreshold, 0x6400000);
}

// Sixty additions on top of the ready entry make 61 insertions, of which 11 push out the oldest
// entry to stay at 50.
TEST(FileScanner, ActivityLogKeepsTheFiftyNewestNewestFirst) {
    FileScanner scanner;
    QSignalSpy changes(&scanner, &FileScanner::activityChanged);
    for (int i = 0; i < 60; ++i) {
        scanner.addActivity("entry " + std::to_string(i), "detail", Level::info);
        // By now 49 entries have been added, and with the ready entry the log is exactly full, so
        // nothing has been dropped yet.
        if (i == 48) {
            EXPECT_EQ(scanner.activity().back().title(), "Lightning engine ready");
        }
        // The 50th addition would make 51, so the ready entry goes and "entry 0" becomes the
        // oldest.
        if (i == 49) {
            EXPECT_EQ(scanner.activity().back().title(), "entry 0") << "ready entry outlived 50";
        }
    }
    ASSERT_EQ(scanner.activity().size(), 50U);
    EXPECT_EQ(scanner.activityModel()->rowCount(), 50);
    // Row 0 holds "entry 59" and row 49 holds "entry 10".
    for (int row = 0; row < 50; ++row) {
        EXPECT_EQ(scanner.activity()[static_cast<std::size_t>(row)].title(),
                  "entry " + std::to_string(59 - row));
    }
    // One notification per insertion plus one per trim (the 50th new entry and after).
    EXPECT_EQ(changes.count(), 60 + 11);
}

TEST(FileScanner, EntriesAreStampedNowWithFreshIds) {
    FileScanner scanner;
    const auto before = std::chrono::system_clock::now();
    scanner.addActivity("same", "same", Level::warning);
    scanner.addActivity("same", "same", Level::warning);
    const auto& log = scanner.activity();
    // The texts are identical, so the id is the only sure way to tell the entries apart.
    EXPECT_NE(log[0].id(), log[1].id());
    EXPECT_GE(log[1].time(), before);
    // Index 0 is the later of the two. Equal times are allowed, as the clock may not advance
    // between two quick calls.
    EXPECT_GE(log[0].time(), log[1].time());
}

TEST(FileScanner, QmlViewsOfStatsAndMetrics) {
    FileScanner scanner;
    // totalBytes is larger than 32 bits can hold, so a narrowing on the way into the map would
    // show. The other fields have distinct values.
    scanner.setStats(ScanStats{.totalFiles = 3,
                               .totalBytes = 5'000'000'000,
                               .duplicateFiles = 1,
                               .duplicateBytes = 2,
                               .idleFiles = 4,
                               .largeFiles = 5,
                               .typeCount = 6});
    const QVariantMap stats = scanner.statsObject();
    // One key for each field of ScanStats; a field added there without a key here would go
    // unnoticed by QML.
    EXPECT_EQ(stats.size(), 7);
    EXPECT_EQ(stats.value("totalBytes").toLongLong(), 5'000'000'000);
    EXPECT_EQ(stats.value("typeCount").toLongLong(), 6);

    // The values are picked to exercise rounding and units. A rate of 0.005 GB/s times 1024 is
    // 5.12, shown as "5.1 MB/s", while 1,500,000 bytes are divided by 1,000,000 to give "1.5 MB".
    // 99.6 files rounds up to 100.
    scanner.setLatestMetrics(OperationMetrics({.operationName = "Delete Duplicates",
                                               .elapsedSeconds = 725.5,
                                               .filesPerSecond = 99.6,
                                               .gbPerSecond = 0.005,
                                               .spaceReclaimed = 1'500'000,
                                               .warningCount = 2}));
    EXPECT_TRUE(scanner.hasLatestMetrics());
    const QVariantMap metrics = scanner.latestMetricsObject();
    EXPECT_EQ(metrics.size(), 17);
    EXPECT_EQ(metrics.value("operationName").toString(), "Delete Duplicates");
    EXPECT_EQ(metrics.value("warningCount").toLongLong(), 2);
    EXPECT_EQ(metrics.value("formattedThroughput").toString(), "5.1 MB/s");
    EXPECT_EQ(metrics.value("formattedReclaimed").toString(), "1.5 MB");
    EXPECT_EQ(metrics.value("formattedFilesPerSec").toString(), "100 files/s");
    EXPECT_EQ(metrics.value("formattedElapsed").toString(), "725.50s");
    EXPECT_EQ(scanner.byteCountText(1'500'000), "1.5 MB");
    EXPECT_EQ(scanner.byteCountText(0), "0 bytes");
    // 1e30 is far beyond a 64-bit integer, and converting it to one unchecked is undefined in C++.
    // Any text will do here, as long as there is some.
    EXPECT_FALSE(scanner.byteCountText(1e30).isEmpty());
}

TEST(FileScanner, FolderUrlsKeepTheExactBytesOfTheirPaths) {
    // '#', '?' and '%' have a meaning in URLs and must come back as plain characters, with "%25"
    // not decoded to "%". The last path is not valid UTF-8, so a detour through ordinary text
    // would lose its bytes.
    const Path cases[] = {
        "/plain/folder",
        "/with space/and #hash?query%25",
        "/caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac",
        "/not utf8 \xff\xfe/x\x80y",
    };
    FileScanner scanner;
    for (const Path& path : cases) {
        SCOPED_TRACE(path.native());
        const QUrl url = urlFromPath(path);
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_EQ(pathFromUrl(url), path);
        // Sends the URL through the scanner's selection as well, since QML sets and reads the
        // folders in that form.
        scanner.setSelectedUrlList({url});
        ASSERT_EQ(scanner.selectedFolders().size(), 1U);
        EXPECT_EQ(scanner.selectedFolders().front(), path);
        EXPECT_EQ(pathFromUrl(scanner.selectedUrlList().front()), path);
    }
    // A URL as the folder picker makes it from text.
    EXPECT_EQ(pathFromUrl(QUrl::fromLocalFile(QString::fromUtf8("/caf\xc3\xa9/a b"))),
              Path("/caf\xc3\xa9/a b"));
    // Without this, a remote address could be mistaken for the local path "/x".
    EXPECT_EQ(pathFromUrl(QUrl("https://example.com/x")), std::nullopt);
}

} // namespace
} // namespace nuvato
