// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/file_scanner.h"
#include "controller/presentation.h"

#include <QLocale>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace nuvato {
namespace {

// Checks the text and maps that turn raw counters, statistics, metrics and failures into what a
// screen shows, and that FileScanner hands out the same results. The fixture makes US English the
// default locale before a test and puts the C locale back after it, because the formatters read
// the process-wide default and the C locale writes numbers without group separators. Free
// functions are compared with literal strings first; the scanner's setters and getters are then
// held to the same values.
class Presentation : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(Presentation, LiveProgressTextGroupsDigitsAndNamesTheStage) {
    // Units are decimal: 1,200,000,000 bytes become 1.2 GB and 1000 bytes already 1 KB, while 999
    // stays in bytes. An empty stage drops its separator too.
    const struct {
        std::int64_t items;
        std::int64_t bytes;
        const char* stage;
        const char* expected;
    } cases[] = {
        {12'480, 1'200'000'000, "comparing contents",
         "12,480 items examined · 1.2 GB read · comparing contents"},
        {1, 999, "listing folders", "1 item examined · 999 bytes read · listing folders"},
        {999, 1000, "", "999 items examined · 1 KB read"},
        // Nothing read: an operation that works on names and times alone shows no bytes.
        {0, 0, "", "0 items examined"},
        {1'000'000, 0, "moving into folders", "1,000,000 items examined · moving into folders"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(liveProgressText(c.items, c.bytes, QString::fromUtf8(c.stage)).toStdString(),
                  c.expected);
    }
}

TEST_F(Presentation, CountsFollowTheLocalesGrouping) {
    EXPECT_EQ(countText(1'234'567), "1,234,567");
    // The default changes between two calls in one test, so the locale must be read at call time.
    // TearDown undoes this even when an expectation fails.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(countText(1'234'567), "1.234.567");
}

TEST_F(Presentation, ScannerPublishesTheLiveTextWhenTheCountersChange) {
    FileScanner scanner;
    EXPECT_EQ(scanner.liveProgressText(), "0 items examined");
    QSignalSpy changed(&scanner, &FileScanner::liveProgressTextChanged);
    scanner.setLiveCounters(12'480, 1'200'000'000, "hashing");
    EXPECT_EQ(scanner.liveProgressText(), "12,480 items examined · 1.2 GB read · hashing");
    // Repeating identical counters must not signal again, so the spy stays at 1.
    scanner.setLiveCounters(12'480, 1'200'000'000, "hashing");
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(Presentation, MapsCarryEveryFieldUnderItsName) {
    const ScanStats stats{.totalFiles = 1,
                          .totalBytes = 2,
                          .duplicateFiles = 3,
                          .duplicateBytes = 4,
                          .idleFiles = 5,
                          .largeFiles = 6,
                          .typeCount = 7};
    const QVariantMap s = statsMap(stats);
    // QVariantMap sorts its keys, hence the alphabetical list instead of the order of the struct's
    // fields.
    EXPECT_EQ(s.keys(), (QStringList{"duplicateBytes", "duplicateFiles", "idleFiles", "largeFiles",
                                     "totalBytes", "totalFiles", "typeCount"}));
    EXPECT_EQ(s["idleFiles"].toLongLong(), 5);
    EXPECT_EQ(s["typeCount"].toLongLong(), 7);

    const OperationMetrics metrics({.operationName = "Merge",
                                    .elapsedSeconds = 0.5,
                                    .filesExamined = 10,
                                    .spaceReclaimed = 1'500'000,
                                    .warningCount = 2});
    const QVariantMap m = metricsMap(metrics);
    // The size counts fields left at their defaults as well, so adding or dropping a metric means
    // changing this number.
    EXPECT_EQ(m.size(), 17);
    EXPECT_EQ(m["operationName"].toString(), "Merge");
    EXPECT_EQ(m["warningCount"].toLongLong(), 2);
    EXPECT_EQ(m["formattedReclaimed"].toString(), "1.5 MB");
    EXPECT_EQ(m["formattedElapsed"].toString(), "0.50s");

    FileScanner scanner;
    scanner.setStats(stats);
    scanner.setLatestMetrics(metrics);
    EXPECT_EQ(scanner.statsObject(), s);
    EXPECT_EQ(scanner.latestMetricsObject(), m);
}

TEST_F(Presentation, FailureLinesNameFiveAndCountTheRest) {
    std::vector<ItemFailure> failures;
    EXPECT_TRUE(failureLines(failures).empty());
    // Six is one more than the five that are named: five lines plus a count of 6 - 5 = 1.
    for (int i = 0; i < 6; ++i) {
        failures.push_back({.path = "/d/" + std::to_string(i),
                            .action = "reading",
                            .reason = std::make_error_code(std::errc::io_error)});
    }
    const std::vector<std::string> lines = failureLines(failures);
    ASSERT_EQ(lines.size(), 6U);
    EXPECT_EQ(lines[0], "/d/0 (reading): " + std::make_error_code(std::errc::io_error).message());
    EXPECT_EQ(lines[5], "and 1 more");
    // At exactly five there is no closing count line.
    failures.resize(5);
    EXPECT_EQ(failureLines(failures).size(), 5U);
    // A default error code means no error, so the colon and the message are left out.
    EXPECT_EQ(failureLine({.path = "/d/x", .action = "listing", .reason = {}}), "/d/x (listing)");
}

} // namespace
} // namespace nuvato
