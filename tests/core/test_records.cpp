// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/byte_count_text.h"
#include "core/records.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <unordered_set>

namespace nuvato {
namespace {

// Pins down the values and texts of the core's records: sizes in words, category names, identity,
// equality, hashing and the figures of an operation. Most tests walk a table of inputs and
// expected results, with the rounding edges spelled out. Records that carry an identity are built
// twice from the same arguments, including this one fixed moment, so a difference between them can
// come from nothing but that identity. The last test changes the numeric locale of the whole
// process and has to put it back on both of its ways out.
Timestamp someTime() {
    return Timestamp(std::chrono::seconds(1'700'000'000));
}

TEST(ByteCountText, DecimalFileSizeStyle) {
    // Units step by 1000, with no decimals for KB, one for MB and two from GB up, and trailing
    // zeros dropped. Rounding may carry into the next unit: 999,500 bytes round to 1000 KB and
    // read "1 MB", and 999,960,000 round to 1000.0 MB and read "1 GB". The smallest 64-bit value
    // has no positive counterpart in its own type, so its magnitude cannot be had by plain
    // negation.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},
        {1'000'000, "1 MB"},
        {1'500'000, "1.5 MB"},
        {1'540'000, "1.5 MB"},
        {999'960'000, "1 GB"},
        {2'250'000'000, "2.25 GB"},
        {999'999'999'999, "1 TB"},
        {1'020'000'000'000, "1.02 TB"},
        {3'000'000'000'000'000, "3 PB"},
        {std::numeric_limits<std::int64_t>::max(), "9.22 EB"},
        {-1, "-1 byte"},
        {-1500, "-2 KB"},
        {std::numeric_limits<std::int64_t>::min(), "-9.22 EB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(byteCountText(bytes), text) << bytes;
    }
}

// The table follows the order of allCategories, and each name must lead back to the category it
// came from.
TEST(NuvatoCategory, RawValuesIconsAndOrder) {
    const std::pair<const char*, const char*> table[] = {
        {"Documents", "doc.text.fill"},
        {"Images", "photo.fill"},
        {"Videos", "film.fill"},
        {"Audio", "music.note"},
        {"Archives", "archivebox.fill"},
        {"Code", "chevron.left.forwardslash.chevron.right"},
        {"Applications", "app.fill"},
        {"Bills", "banknote.fill"},
        {"Other", "questionmark.folder.fill"},
    };
    // This has to stop the test on a mismatch, because the loop indexes the table by position and
    // would run past its end if there were more categories than rows.
    ASSERT_EQ(allCategories.size(), std::size(table));
    for (std::size_t i = 0; i < allCategories.size(); ++i) {
        const NuvatoCategory category = allCategories[i];
        // The enumerators must count up from 0 in the listed order, without gaps.
        EXPECT_EQ(static_cast<std::size_t>(category), i);
        EXPECT_EQ(rawValue(category), table[i].first);
        EXPECT_EQ(icon(category), table[i].second);
        EXPECT_EQ(categoryFromRawValue(table[i].first), category);
    }
    EXPECT_EQ(categoryFromRawValue("Videos"), NuvatoCategory::video);
    // Matching is exact: case is not folded, spaces are not trimmed, and the singular does not
    // stand for the plural.
    for (const char* text : {"videos", "Video", "VIDEOS", "", " Videos", "documents"}) {
        EXPECT_EQ(categoryFromRawValue(text), std::nullopt) << text;
    }
}

TEST(ScanStats, EqualityComparesEverySevenFields) {
    EXPECT_EQ(ScanStats{}, ScanStats{});
    EXPECT_EQ(ScanStats{}.totalBytes, 0);
    // Pointers to members let one loop set each field alone to 1. A field left out of the
    // comparison would make the changed record equal to an empty one. A new field needs its own
    // entry here.
    std::int64_t ScanStats::*const fields[] = {
        &ScanStats::totalFiles,     &ScanStats::totalBytes, &ScanStats::duplicateFiles,
        &ScanStats::duplicateBytes, &ScanStats::idleFiles,  &ScanStats::largeFiles,
        &ScanStats::typeCount};
    for (auto field : fields) {
        ScanStats changed;
        changed.*field = 1;
        EXPECT_NE(changed, ScanStats{});
    }
    // Ties the position to the name: duplicateFiles is the third field, so initializers without
    // names depend on the declaration order.
    EXPECT_EQ((ScanStats{.duplicateFiles = 2}), (ScanStats{0, 0, 2, 0, 0, 0, 0}));
}

// Constructing an item gives it a new id, while copying keeps the id. Two items with the same
// title, detail, time and level are therefore unequal, and a copy equals its source.
TEST(ActivityItem, EachEntryIsItsOwn) {
    const ActivityItem a("Title", "Detail", someTime(), ActivityItem::Level::info);
    const ActivityItem b("Title", "Detail", someTime(), ActivityItem::Level::info);
    EXPECT_NE(a, b);
    EXPECT_NE(a.id(), b.id());
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is the case
    const ActivityItem copy = a;
    EXPECT_EQ(copy, a);
    EXPECT_EQ(a.title(), "Title");
    EXPECT_EQ(a.detail(), "Detail");
    EXPECT_EQ(a.time(), someTime());
    EXPECT_EQ(levelName(ActivityItem::Level::success), "success");
    EXPECT_EQ(levelName(ActivityItem::Level::info), "info");
    EXPECT_EQ(levelName(ActivityItem::Level::warning), "warning");
}

TEST(ScannedFile, IdentityTakesPartInEqualityAndHashing) {
    const std::hash<ScannedFile> hash;
    const ScannedFile a("/a/b/c.pdf", 10, someTime(), NuvatoCategory::documents);
    const ScannedFile b("/a/b/c.pdf", 10, someTime(), NuvatoCategory::documents);
    EXPECT_NE(a, b);
    EXPECT_NE(hash(a), hash(b));
    const ScannedFile copy = a;
    EXPECT_EQ(copy, a);
    EXPECT_EQ(hash(copy), hash(a));
    EXPECT_EQ(a.sha256, std::nullopt);
    EXPECT_FALSE(a.isDirectory);

    // Absent and empty digests are different values, as are a file and the same record as a folder.
    ScannedFile emptyDigest = a;
    emptyDigest.sha256 = "";
    EXPECT_NE(emptyDigest, a);
    // The hash must tell an absent digest from an empty one as well, not just the comparison.
    EXPECT_NE(hash(emptyDigest), hash(a));
    ScannedFile folder = a;
    folder.isDirectory = true;
    EXPECT_NE(folder, a);
    EXPECT_NE(hash(folder), hash(a));

    // The thousand records differ in nothing but their identity. A hash that left the identity out
    // would leave a single value in the set.
    std::unordered_set<std::size_t> hashes;
    for (int i = 0; i < 1000; ++i) {
        hashes.insert(hash(ScannedFile("/same", 1, someTime(), NuvatoCategory::other)));
    }
    EXPECT_EQ(hashes.size(), 1000U);
}

TEST(ScannedFile, NameIsTheLastPathComponent) {
    // A trailing slash does not make the name empty, a leading dot stays part of it, and a byte
    // that is not valid UTF-8 comes through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/c.pdf", "c.pdf"},
        {"/a/b/Photos", "Photos"},
        {"/a/b/Photos/", "Photos"},
        {"/a/b/.profile", ".profile"},
        {"/a/b/no \xff utf8", "no \xff utf8"},
    };
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(ScannedFile(path, 0, someTime(), NuvatoCategory::other).name(), name) << path;
    }
}

TEST(OperationMetrics, DefaultsNamedConstructionAndEquality) {
    const OperationMetrics empty;
    EXPECT_EQ(empty.operationName, "");
    EXPECT_EQ(empty.elapsedSeconds, 0);
    EXPECT_EQ(empty.warningCount, 0);
    EXPECT_EQ(empty.spaceReclaimed, 0);

    // The fields are given by name, and those not mentioned keep their defaults, such as
    // filesExamined at 0.
    const OperationMetrics named({.operationName = "Group", .filesMoved = 3, .warningCount = 1});
    EXPECT_EQ(named.operationName, "Group");
    EXPECT_EQ(named.filesMoved, 3);
    EXPECT_EQ(named.warningCount, 1);
    EXPECT_EQ(named.filesExamined, 0);

    EXPECT_NE(OperationMetrics(), OperationMetrics()); // each record has its own id
    OperationMetrics copy = named;
    EXPECT_EQ(copy, named);
    copy.foldersGrouped = 1;
    EXPECT_NE(copy, named);

    OperationMetrics notANumber;
    // NaN is unequal to itself, so even a copy with the same id compares unequal. Code that looks
    // for a record by equality cannot find one that holds NaN.
    notANumber.gbPerSecond = std::nan("");
    const OperationMetrics same = notANumber;
    EXPECT_NE(same, notANumber);
}

TEST(OperationMetrics, DerivedTextsAtTheirBoundaries) {
    // From 0.01 up the rate is shown in GB/s with two decimals. Below that it is multiplied by
    // 1024 and shown in MB/s with one: 0.0099 gives 10.1376, so "10.1 MB/s", and 0.005 gives 5.12,
    // so "5.1 MB/s".
    const struct {
        double gbPerSecond;
        const char* text;
    } throughput[] = {
        {1.5, "1.50 GB/s"},  {0.01, "0.01 GB/s"}, {0.0099, "10.1 MB/s"},
        {0.005, "5.1 MB/s"}, {0, "0.0 MB/s"},     {123.456, "123.46 GB/s"},
    };
    for (const auto& c : throughput) {
        OperationMetrics m;
        m.gbPerSecond = c.gbPerSecond;
        EXPECT_EQ(m.formattedThroughput(), c.text) << c.gbPerSecond;
    }
    OperationMetrics nanRate;
    nanRate.gbPerSecond = std::nan("");
    // A NaN is not at or above the 0.01 limit, so it ends up with MB/s. Just the ending is
    // compared, which leaves open how the number itself is written.
    EXPECT_TRUE(nanRate.formattedThroughput().ends_with(" MB/s"));

    // Rounded to whole files, with no separator between thousands.
    const std::pair<double, const char*> filesPerSecond[] = {
        {99.6, "100 files/s"}, {0, "0 files/s"}, {99.4, "99 files/s"}, {12345.0, "12345 files/s"}};
    for (const auto& [rate, text] : filesPerSecond) {
        OperationMetrics m;
        m.filesPerSecond = rate;
        EXPECT_EQ(m.formattedFilesPerSec(), text);
    }

    // Seconds are not turned into minutes or hours, and a very short run may read as "0.00s".
    const std::pair<double, const char*> elapsed[] = {
        {0.001, "0.00s"}, {0.42, "0.42s"}, {725.5, "725.50s"}, {3600, "3600.00s"}};
    for (const auto& [seconds, text] : elapsed) {
        OperationMetrics m;
        m.elapsedSeconds = seconds;
        EXPECT_EQ(m.formattedElapsed(), text);
    }

    OperationMetrics reclaimed;
    EXPECT_EQ(reclaimed.formattedReclaimed(), "0 bytes");
    reclaimed.spaceReclaimed = 1'500'000;
    EXPECT_EQ(reclaimed.formattedReclaimed(), "1.5 MB");
}

// The window runs with the user's locale (Qt applies it at start), where the decimal separator may
// be a comma; the texts keep their point.
TEST(OperationMetrics, DerivedTextsIgnoreTheNumericLocale) {
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    bool commaLocale = false;
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8"}) {
        // setlocale returns null for a locale that is not installed. localeconv describes the
        // locale now in force, so it must be asked after the switch, and a locale that does not
        // use a comma is passed over.
        if (std::setlocale(LC_NUMERIC, name) != nullptr &&
            std::string(std::localeconv()->decimal_point) == ",") {
            commaLocale = true;
            break;
        }
    }
    if (!commaLocale) {
        // Restored before the skip, which leaves the test at once. The loop may have switched to a
        // locale that turned out to have no comma.
        std::setlocale(LC_NUMERIC, saved.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    OperationMetrics m;
    m.gbPerSecond = 1.5;
    m.filesPerSecond = 99.6;
    m.elapsedSeconds = 0.42;
    m.spaceReclaimed = 2'000'000'000;
    OperationMetrics slow;
    slow.gbPerSecond = 0.005;
    // All texts are made while the comma is in force, then the locale is put back before anything
    // is compared. The slow record covers the MB/s form, which the first record does not reach.
    const std::string texts[] = {m.formattedThroughput(),  slow.formattedThroughput(),
                                 m.formattedFilesPerSec(), m.formattedElapsed(),
                                 m.formattedReclaimed(),   byteCountText(1'500'000)};
    std::setlocale(LC_NUMERIC, saved.c_str());
    const char* expected[] = {"1.50 GB/s", "5.1 MB/s", "100 files/s", "0.42s", "2 GB", "1.5 MB"};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(texts[i], expected[i]);
    }
}

} // namespace
} // namespace nuvato
