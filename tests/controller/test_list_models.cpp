// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/file_scanner.h"
#include "support/temp_tree.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace nuvato {
namespace {

// Checks that the file and activity models handed out by a FileScanner mirror its state. Each test
// changes the scanner, never the model, and then reads the rows back through role names, the way
// QML sees them. A QAbstractItemModelTester in fatal mode watches meanwhile and aborts if the
// model's signals and its rows disagree. Signal spies count how the changes are announced.
TEST(FilesModel, RolesCarryEachFieldOfTheRecord) {
    FileScanner scanner;
    FilesModel& model = *scanner.filesModel();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy counts(&model, &FilesModel::countChanged);
    const ScannedFile report("/data/Report 9.pdf", 1234, test::fixtureTime(5),
                             NuvatoCategory::documents, std::string("ab12"));
    const ScannedFile folder("/data/Photos", 0, test::fixtureTime(), NuvatoCategory::images,
                             std::nullopt, true);
    scanner.setFiles({report, folder});
    // Replacing the list is announced once, not once per file.
    EXPECT_EQ(counts.count(), 1);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.property("count").toInt(), 2);

    const QHash<int, QByteArray> roles = model.roleNames();
    // Looks the role number up by its name. QHash::key() gives 0 for an unknown name, which is
    // Qt::DisplayRole, so a renamed role would make these checks read the wrong data.
    auto value = [&](int row, const char* role) {
        return model.data(model.index(row), roles.key(role));
    };
    EXPECT_EQ(value(0, "fileId").toString().toStdString(), report.id().toString());
    EXPECT_EQ(value(0, "path").toString(), "/data/Report 9.pdf");
    EXPECT_EQ(value(0, "name").toString(), "Report 9.pdf");
    EXPECT_EQ(value(0, "size").toLongLong(), 1234);
    EXPECT_EQ(value(0, "modified").toDateTime().toSecsSinceEpoch(),
              static_cast<qint64>(secondsSince1970(test::fixtureTime(5))));
    EXPECT_EQ(value(0, "category").toString(), "Documents");
    EXPECT_EQ(value(0, "categoryIcon").toString(), "doc.text.fill");
    EXPECT_FALSE(value(0, "isDirectory").toBool());
    EXPECT_EQ(value(0, "sha256").toString(), "ab12");
    EXPECT_TRUE(value(0, "hasSha256").toBool());
    EXPECT_TRUE(value(1, "isDirectory").toBool());
    // A missing hash reads as an empty string, so hasSha256 is what tells the two apart.
    EXPECT_EQ(value(1, "sha256").toString(), "");
    EXPECT_FALSE(value(1, "hasSha256").toBool());
    EXPECT_EQ(value(1, "category").toString(), "Images");
    // Row 2 is one past the end: index() gives an invalid index there, and data() must answer with
    // an invalid QVariant.
    EXPECT_FALSE(model.data(model.index(2), roles.key("name")).isValid());

    scanner.setFiles({});
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(counts.count(), 2);
}

TEST(ActivityModel, NewestRowFirstWithTheTrimAsARemoval) {
    FileScanner scanner;
    ActivityModel& model = *scanner.activityModel();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // A new scanner already holds one entry, so 50 more make 51 and pass the limit of 50 exactly
    // once, on the last turn.
    for (int i = 0; i < 50; ++i) {
        scanner.addActivity("entry " + std::to_string(i), "why", ActivityItem::Level::warning);
    }
    EXPECT_EQ(inserted.count(), 50);
    EXPECT_EQ(removed.count(), 1);
    ASSERT_EQ(model.rowCount(), 50);
    // Argument 1 of rowsRemoved is the first removed row. Row 50 exists only if the new entry is
    // inserted before the oldest one is trimmed.
    EXPECT_EQ(removed.front().at(1).toInt(), 50);

    const QHash<int, QByteArray> roles = model.roleNames();
    auto value = [&](int row, const char* role) {
        return model.data(model.index(row), roles.key(role));
    };
    EXPECT_EQ(value(0, "title").toString(), "entry 49");
    EXPECT_EQ(value(0, "detail").toString(), "why");
    EXPECT_EQ(value(0, "level").toString(), "warning");
    EXPECT_EQ(value(0, "itemId").toString().toStdString(),
              scanner.activity().front().id().toString());
    EXPECT_TRUE(value(0, "time").toDateTime().isValid());
    // entry 0 is still there as the last row, so what was trimmed is the entry the scanner started
    // with.
    EXPECT_EQ(value(49, "title").toString(), "entry 0");
    EXPECT_EQ(model.property("count").toInt(), 50);
}

} // namespace
} // namespace nuvato
