// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/file_scanner.h"
#include "controller/frame_helpers.h"
#include "support/temp_tree.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace nuvato {
namespace {

// Checks what arranging the displayed list does to its order, to the published metrics and log,
// and to views of the files model. The tests fill a FileScanner through setFiles, call
// arrangeDisplayedFiles and read the result straight away, with no future to wait for. The entries
// are made up in memory under /root/ and share one size and category, so the expected orders rest
// on the name and the folder flag alone.
ScannedFile entry(const std::string& name, bool isDirectory = false) {
    return ScannedFile("/root/" + name, 10, test::fixtureTime(), NuvatoCategory::other,
                       std::nullopt, isDirectory);
}

// Reduces the list to names so that a whole order fits in one assertion. Entries with the same
// name look alike here, so their relative order has to be checked by id.
std::vector<std::string> names(const FileScanner& scanner) {
    std::vector<std::string> result;
    for (const auto& file : scanner.files()) {
        result.push_back(file.name());
    }
    return result;
}

// The digit cases fail under a plain character sort, which puts "Report 10.pdf" before "Report
// 9.pdf" because '1' sorts below '9'.
TEST(Arrange, FoldersFirstThenNamesInFileManagerOrder) {
    const struct {
        const char* name;
        std::vector<ScannedFile> files;
        std::vector<std::string> expected;
    } cases[] = {
        {"folders first, case ignored",
         {entry("b.txt"), entry("A.txt"), entry("Zeta", true), entry("alpha", true)},
         {"alpha", "Zeta", "A.txt", "b.txt"}},
        {"digits by value",
         {entry("Report 10.pdf"), entry("Report 9.pdf")},
         {"Report 9.pdf", "Report 10.pdf"}},
        {"file2 before file10",
         {entry("file10"), entry("file2"), entry("file1")},
         {"file1", "file2", "file10"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scanner for each case keeps one case's list and log out of the next.
        FileScanner scanner;
        scanner.setFiles(c.files);
        scanner.arrangeDisplayedFiles();
        EXPECT_EQ(names(scanner), c.expected);
    }
}

// With case ignored, "same", "same" and "SAME" tie, so they must stay in input order behind "b".
TEST(Arrange, EqualNamesKeepTheirOrderAndAnArrangedListStaysPut) {
    FileScanner scanner;
    std::vector<ScannedFile> files{entry("same"), entry("b"), entry("same"), entry("SAME")};
    // The ids are taken before the sort, as names can't tell the two "same" entries apart
    // afterwards.
    const Uuid first = files[0].id();
    const Uuid second = files[2].id();
    const Uuid third = files[3].id();
    scanner.setFiles(files);
    scanner.arrangeDisplayedFiles();
    ASSERT_EQ(names(scanner), (std::vector<std::string>{"b", "same", "same", "SAME"}));
    EXPECT_EQ(scanner.files()[1].id(), first);
    EXPECT_EQ(scanner.files()[2].id(), second);
    EXPECT_EQ(scanner.files()[3].id(), third);

    const std::vector<ScannedFile> arranged = scanner.files();
    const std::size_t entries = scanner.activity().size();
    scanner.arrangeDisplayedFiles();
    EXPECT_EQ(scanner.files(), arranged);
    // Arranging a list that is already in order changes nothing in it but still logs one entry.
    EXPECT_EQ(scanner.activity().size(), entries + 1);
}

TEST(Arrange, ReportsMetricsAndAnEntryAndTouchesNothingElse) {
    FileScanner scanner;
    scanner.setFiles({entry("b.txt"), entry("Zeta", true), entry("A.txt")});
    // Stats, progress, scanning flag and phase get values that differ from a new scanner's, so a
    // reset by the arrange step would show below.
    scanner.setStats(ScanStats{.totalFiles = 9});
    scanner.setProgress(0.05);
    scanner.setIsScanning(true);
    scanner.setCurrentPhase("Running...");

    scanner.arrangeDisplayedFiles();

    ASSERT_TRUE(scanner.latestMetrics().has_value());
    const OperationMetrics& m = *scanner.latestMetrics();
    EXPECT_EQ(m.operationName, "Arrange");
    // The folder counts twice: it is one of the 3 items here and also the 1 in foldersExamined.
    EXPECT_EQ(m.filesExamined, 3);
    EXPECT_EQ(m.foldersExamined, 1);
    EXPECT_GE(m.elapsedSeconds, 0.0001);
    EXPECT_EQ(test::itemsLookedAt(m), 3);
    // The entries claim 10 bytes each, yet the byte rate stays 0, since arranging looks at items
    // and not at content.
    EXPECT_EQ(m.gbPerSecond, 0);
    EXPECT_EQ(m.warningCount, 0);
    const ActivityItem& logged = scanner.activity().front();
    EXPECT_EQ(logged.title(), "Arrange complete");
    EXPECT_EQ(logged.detail(),
              "Displayed file and folder list arranged alphabetically (A → Z) with directories "
              "first.");
    EXPECT_EQ(logged.level(), ActivityItem::Level::success);
    EXPECT_EQ(scanner.stats(), ScanStats{.totalFiles = 9});
    EXPECT_TRUE(scanner.isScanning());
    EXPECT_EQ(scanner.progress(), 0.05);
    EXPECT_EQ(scanner.currentPhase(), "Running...");
}

TEST(Arrange, EmptyListStillReportsAndLogs) {
    FileScanner scanner;
    scanner.arrangeDisplayedFiles();
    EXPECT_TRUE(scanner.files().empty());
    ASSERT_TRUE(scanner.latestMetrics().has_value());
    EXPECT_EQ(scanner.latestMetrics()->filesExamined, 0);
    EXPECT_EQ(scanner.latestMetrics()->foldersExamined, 0);
    EXPECT_GE(scanner.latestMetrics()->elapsedSeconds, 0.0001);
    // With no items the rate must be exactly 0, even though the elapsed time still has its lower
    // bound.
    EXPECT_EQ(scanner.latestMetrics()->filesPerSecond, 0);
    EXPECT_EQ(scanner.activity().front().title(), "Arrange complete");
}

TEST(Arrange, ViewsSeeOneReorderThatTheirIndexesFollow) {
    FileScanner scanner;
    FilesModel& model = *scanner.filesModel();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    scanner.setFiles({entry("b.txt"), entry("A.txt"), entry("Zeta", true)});
    // Points at b.txt in row 0. Sorting gives Zeta, A.txt, b.txt, so the same index must end in
    // row 2.
    const QPersistentModelIndex bIndex = model.index(0);
    // The spies start after setFiles, so its own signals are not counted.
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy filesChanged(&scanner, &FileScanner::filesChanged);

    scanner.arrangeDisplayedFiles();

    EXPECT_EQ(layouts.count(), 1);
    // A model reset would invalidate persistent indexes, and with them a view's selection or
    // current row.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(filesChanged.count(), 1);
    ASSERT_TRUE(bIndex.isValid());
    EXPECT_EQ(bIndex.row(), 2);
    EXPECT_EQ(bIndex.data(FilesModel::NameRole).toString(), "b.txt");
}

} // namespace
} // namespace nuvato
