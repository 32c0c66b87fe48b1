// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/latest_bills.h"
#include "core/removal_check.h"
#include "support/faulty_file_system.h"
#include "support/recording_file_system.h"
#include "support/temp_tree.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace nuvato {
namespace {

using test::FaultyFileSystem;
using test::fixtureTime;
using test::TempTree;
using Op = FaultyFileSystem::Op;
using Names = std::vector<std::string>;

// In seconds, the unit fixtureTime() takes.
constexpr long long hour = 3600;

// The six numbers share one type, so the compiler does not notice two swapped arguments. The order
// is examined, periods, trashed, reclaimed, total, warnings.
void expectCounts(const LatestBillsResult& r, std::int64_t examined, std::int64_t periods,
                  std::int64_t trashed, std::int64_t reclaimed, std::int64_t total,
                  std::int64_t warnings) {
    EXPECT_EQ(r.billsExamined, examined);
    EXPECT_EQ(r.periodsPreserved, periods);
    EXPECT_EQ(r.obsoleteRevisionsTrashed, trashed);
    EXPECT_EQ(r.reclaimedBytes, reclaimed);
    EXPECT_EQ(r.totalBytes, total);
    EXPECT_EQ(r.warningCount, warnings);
}

// In both groups the marked names are newer and larger than the plain one and still go, since a
// clean name outranks time and size. March has three files, April one and Water two, which gives
// six examined, three periods and three trashed.
TEST(LatestBills, FolderOfBillsKeepsOnePerVendorAndPeriod) {
    TempTree tree;
    tree.sizedFile("Bills/Electricity Bill March 2024.pdf", 100, 1, fixtureTime(0));
    tree.sizedFile("Bills/Electricity Bill March 2024 (1).pdf", 120, 2, fixtureTime(5 * hour));
    tree.sizedFile("Bills/Electricity Bill March 2024 copy 2.pdf", 130, 3, fixtureTime(6 * hour));
    tree.sizedFile("Bills/Electricity Bill April 2024.pdf", 90, 4, fixtureTime(0));
    // The water bills lie one folder deeper and are reached from the same root, so the walk has to
    // descend.
    tree.sizedFile("Bills/Water/Water Bill 2024-01.pdf", 50, 5, fixtureTime(hour));
    tree.sizedFile("Bills/Water/Water Bill 2024-01 final.pdf", 60, 6, fixtureTime(2 * hour));
    // Not examined: no keyword, no bill extension, hidden, inside a package, a folder.
    tree.sizedFile("Bills/holiday photo.jpg", 10, 7);
    tree.sizedFile("Bills/bill.zip", 10, 8);
    tree.sizedFile("Bills/.old/bill 2023.pdf", 10, 9);
    tree.sizedFile("Bills/.bill 2023.pdf", 10, 10);
    tree.sizedFile("Bills/Tool.app/Contents/bill 2023.pdf", 10, 11);
    // Name and extension both fit a bill, so its being a folder is what keeps it out.
    tree.folder("Bills/bills.pdf");

    const LatestBillsResult result = executeLatestBillsEngine({tree.path("Bills")}, 4);

    // The total covers the examined bills, including those that are then trashed: 550 bytes, of
    // which 310 are reclaimed. The skipped files of 10 bytes add nothing to either.
    expectCounts(result, 6, 3, 3, 120 + 130 + 60, 100 + 120 + 130 + 90 + 50 + 60, 0);
    // Names are compared as ordered lists in byte order: a leading dot first, then capitals, then
    // small letters. A new fixture file has to be entered at its sorted place.
    EXPECT_EQ(tree.names("Bills"),
              (Names{".bill 2023.pdf", ".old", "Electricity Bill April 2024.pdf",
                     "Electricity Bill March 2024.pdf", "Tool.app", "Water", "bill.zip",
                     "bills.pdf", "holiday photo.jpg"}));
    EXPECT_EQ(tree.names("Bills/Water"), Names{"Water Bill 2024-01.pdf"});
    EXPECT_EQ(tree.trashedNames(),
              (Names{"Electricity Bill March 2024 (1).pdf",
                     "Electricity Bill March 2024 copy 2.pdf", "Water Bill 2024-01 final.pdf"}));
    // In the freedesktop.org trash format the Path key records where an item came from; its
    // presence is checked, not its value.
    EXPECT_NE(tree.trashInfo("Water Bill 2024-01 final.pdf").find("Path="), std::string::npos);
}

// Together the cases fix the order of choice: clean name first, then the newer time, then the
// larger size. A clean bill of 10 bytes beats one of 50 when it is an hour newer, and size decides
// once the times are equal. Two cases use names that differ in letter case alone, so they need a
// file system that tells case apart.
TEST(LatestBills, EdgeCases) {
    struct File {
        const char* name;
        std::size_t size;
        // Seconds passed to fixtureTime(), so two files with the same value have equal times.
        long long modifiedAfter;
    };
    struct Case {
        const char* title;
        std::vector<File> files;
        // Both lists are compared in order with the sorted names from the tree, so they must be
        // written in byte order.
        Names kept;
        Names trashed;
        std::int64_t examined;
        std::int64_t periods;
        std::int64_t totalBytes;
    };
    // clang-format off
    const Case cases[] = {
        {"newer (1) copy is not clean",
         {{"Electricity Bill March 2024.pdf", 10, 0},
          {"Electricity Bill March 2024 (1).pdf", 10, hour}},
         {"Electricity Bill March 2024.pdf"},
         {"Electricity Bill March 2024 (1).pdf"},
         2, 1, 20},
        {"two clean revisions: the newer stays",
         {{"Gas Bill 2024-03.pdf", 50, 0}, {"gas bill 2024-03.pdf", 10, hour}},
         {"gas bill 2024-03.pdf"},
         {"Gas Bill 2024-03.pdf"},
         2, 1, 60},
        {"two clean revisions of one time: the larger stays",
         {{"Gas Bill 2024-03.pdf", 10, hour}, {"gas bill 2024-03.pdf", 50, hour}},
         {"gas bill 2024-03.pdf"},
         {"Gas Bill 2024-03.pdf"},
         2, 1, 60},
        {"March and April are two periods",
         {{"rent march 2024.pdf", 10, 0}, {"rent april 2024.pdf", 10, hour}},
         {"rent april 2024.pdf", "rent march 2024.pdf"},
         {},
         2, 2, 20},
        {"final is not clean, even when newer",
         {{"Invoice ACME 2024-03.pdf", 10, 0}, {"Invoice ACME 2024-03 final.pdf", 99, hour}},
         {"Invoice ACME 2024-03.pdf"},
         {"Invoice ACME 2024-03 final.pdf"},
         2, 1, 109},
        {"no keyword, no bill extension",
         {{"holiday photo.jpg", 10, 0}, {"bill.zip", 10, 0}},
         {"bill.zip", "holiday photo.jpg"},
         {},
         0, 0, 0},
        {"a zero-byte bill takes part",
         {{"phone bill 2024-05.pdf", 0, hour}, {"phone bill 2024-05 (1).pdf", 10, 2 * hour}},
         {"phone bill 2024-05.pdf"},
         {"phone bill 2024-05 (1).pdf"},
         2, 1, 10},
        {"one bill alone",
         {{"water bill 2024-02.pdf", 10, 0}},
         {"water bill 2024-02.pdf"},
         {},
         1, 1, 10},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A new tree for each case keeps files and trash of one case out of the next.
        TempTree tree;
        for (const File& file : c.files) {
            tree.sizedFile(Path("Root") / file.name, file.size, 1, fixtureTime(file.modifiedAfter));
        }
        const LatestBillsResult result = executeLatestBillsEngine({tree.path("Root")}, 1);
        EXPECT_EQ(result.billsExamined, c.examined);
        EXPECT_EQ(result.periodsPreserved, c.periods);
        // The expected number is taken from the list of trashed names, so a case cannot contradict
        // itself. The cast avoids comparing signed with unsigned.
        EXPECT_EQ(result.obsoleteRevisionsTrashed, static_cast<std::int64_t>(c.trashed.size()));
        EXPECT_EQ(result.totalBytes, c.totalBytes);
        EXPECT_EQ(result.warningCount, 0);
        EXPECT_EQ(tree.names("Root"), c.kept);
        EXPECT_EQ(tree.trashedNames(), c.trashed);
    }
}

// Bills that share vendor key and period but carry other numbers in their names are other bills:
// twelve monthly gas bills dated day-month-year all have the period "2024-Yearly".
TEST(LatestBills, BillsWithOtherNumbersAreNeverRevisionsOfOneAnother) {
    TempTree tree;
    Names monthly;
    for (int month = 1; month <= 12; ++month) {
        // The longest name, such as "Gas Bill 15-12-2024.pdf", has 23 characters, well within the
        // buffer.
        char name[64];
        std::snprintf(name, sizeof name, "Gas Bill 15-%02d-2024.pdf", month);
        // Each month is an hour newer than the one before. If the bills counted as revisions of
        // one another, December would stay and eleven would go to the Trash.
        tree.sizedFile(Path("Root") / name, 100, static_cast<unsigned>(month),
                       fixtureTime(month * hour));
        monthly.emplace_back(name);
    }
    // These differ in the last number alone, so they count as two bills.
    tree.sizedFile("Root/Invoice 12-3.pdf", 10, 20, fixtureTime(0));
    tree.sizedFile("Root/Invoice 12-4.pdf", 10, 21, fixtureTime(hour));
    // Still revisions of one bill: the marks the vendor key removes are no numbers of the bill.
    tree.sizedFile("Root/invoice-2023-11.pdf", 10, 22, fixtureTime(0));
    tree.sizedFile("Root/invoice-2023-11 copy.pdf", 10, 23, fixtureTime(hour));
    tree.sizedFile("Root/Electricity Bill March 2024.pdf", 10, 24, fixtureTime(0));
    tree.sizedFile("Root/Electricity Bill March 2024 (1).pdf", 10, 25, fixtureTime(hour));
    tree.sizedFile("Root/Electricity Bill March 2024 copy 2.pdf", 10, 26, fixtureTime(hour));

    const LatestBillsResult result = executeLatestBillsEngine({tree.path("Root")}, 1);

    // 12 gas bills, 2 numbered invoices, 2 files of the November invoice and 3 of the electricity
    // bill make 19 files and 16 kept bills. The three trashed copies have 10 bytes each, and the
    // seven files that are not gas bills add 70 to the 1200.
    expectCounts(result, 19, 12 + 2 + 1 + 1, 3, 30, 1200 + 70, 0);
    for (const std::string& name : monthly) {
        EXPECT_TRUE(tree.exists(Path("Root") / name)) << name;
    }
    EXPECT_TRUE(tree.exists("Root/Invoice 12-3.pdf"));
    EXPECT_TRUE(tree.exists("Root/Invoice 12-4.pdf"));
    EXPECT_EQ(tree.trashedNames(),
              (Names{"Electricity Bill March 2024 (1).pdf",
                     "Electricity Bill March 2024 copy 2.pdf", "invoice-2023-11 copy.pdf"}));
}

// Some file systems and archives store accented names decomposed: the same bill to the user.
TEST(LatestBills, NamesInEitherUnicodeFormAreOneBill) {
    TempTree tree;
    // The bytes c3 a9 are the single character é, while "e" followed by cc 81 is the letter with a
    // combining accent. A hex escape in C++ takes in as many hex digits as follow it, so a letter
    // from a to f directly after one would change the byte.
    tree.sizedFile("Root/Facture \xc3\xa9lectricit\xc3\xa9 bill March 2024.pdf", 10, 1,
                   fixtureTime(0));
    tree.sizedFile("Root/Facture e\xcc\x81lectricite\xcc\x81 bill March 2024 (1).pdf", 10, 2,
                   fixtureTime(hour));
    const LatestBillsResult result = executeLatestBillsEngine({tree.path("Root")}, 1);
    // Compared byte by byte, the names would give two vendors, hence two periods and nothing
    // trashed.
    expectCounts(result, 2, 1, 1, 10, 20, 0);
    // The name on disk is never rewritten.
    EXPECT_EQ(tree.names("Root"), Names{"Facture \xc3\xa9lectricit\xc3\xa9 bill March 2024.pdf"});
    EXPECT_EQ(tree.trashedNames(),
              Names{"Facture e\xcc\x81lectricite\xcc\x81 bill March 2024 (1).pdf"});
}

// Every removal checks again that the revision is the one compared and that the kept revision is
// still there and unchanged; otherwise the revision stays, with one warning that names it.
TEST(LatestBills, EveryRemovalChecksBothRevisionsAgain) {
    struct Case {
        // The hook changes the tree between the comparison and the removal, and the reason tells
        // which of the checks caught it.
        const char* title;
        // Runs when the engine looks at the item the last time before deciding.
        std::function<void(TempTree&)> interfere;
        const char* interfered; // the file whose check the interference precedes
        std::error_code reason;
    };
    // The old file is moved away rather than deleted, so its inode stays in use and the new file
    // cannot get the same one. Size 20 and the time repeat what the fixture below writes and must
    // follow it if it changes; identity is then what tells the two apart. The new place lies
    // outside Root, so it is no candidate.
    const auto replace = [](TempTree& t, const char* name) {
        std::filesystem::rename(t.path(name), t.path("elsewhere.pdf"));
        t.sizedFile(name, 20, 99, fixtureTime(hour));
    };
    const std::vector<Case> cases = {
        {"the revision was replaced by another file of the same size and time",
         [&](TempTree& t) { replace(t, "Root/rent 2023 (1).pdf"); }, "Root/rent 2023 (1).pdf",
         RemovalRefusal::itemChanged},
        {"the kept revision vanished",
         [](TempTree& t) { std::filesystem::rename(t.path("Root/rent 2023.pdf"), t.path("x")); },
         "Root/rent 2023.pdf", RemovalRefusal::keptItemGone},
        {"the kept revision was rewritten",
         [](TempTree& t) {
             t.sizedFile("Root/rent 2023.pdf", 10, 77, fixtureTime(0)); // new bytes, same time
         },
         "Root/rent 2023.pdf", RemovalRefusal::keptItemChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempTree tree;
        tree.sizedFile("Root/rent 2023.pdf", 10, 1, fixtureTime(0));
        tree.sizedFile("Root/rent 2023 (1).pdf", 20, 2, fixtureTime(hour));
        // Made anew for each case, so that no hook of an earlier case is left on it.
        FaultyFileSystem fs;
        // The first identity read is the comparison's own; the interference comes after it.
        int calls = 0;
        const Path interfered = tree.path(c.interfered);
        fs.beforeCall(Op::identity, [&](const Path& path) {
            // The path is tested first, so reads of other files do not raise the counter. Firing
            // at exactly 2 runs the change once; at the first read the engine would compare the
            // already changed file and have nothing to notice.
            if (path == interfered && ++calls == 2) {
                c.interfere(tree);
            }
        });
        const LatestBillsResult result = executeLatestBillsEngine({tree.path("Root")}, 1, fs);
        EXPECT_EQ(result.obsoleteRevisionsTrashed, 0);
        EXPECT_EQ(result.warningCount, 1);
        // An assertion, because the next line reads the first element.
        ASSERT_EQ(result.failures.size(), 1U);
        EXPECT_EQ(result.failures[0].reason, c.reason);
        // A refused revision must not be moved. For the vanished original this matters most, as
        // the marked copy is then the last one in the folder.
        EXPECT_TRUE(tree.trashedNames().empty());
    }
}

TEST(LatestBills, NotesSayWhichRevisionStaysAndWhy) {
    TempTree tree;
    tree.sizedFile("Root/Electricity Bill March 2024.pdf", 10, 1, fixtureTime(0));
    tree.sizedFile("Root/Electricity Bill March 2024 (1).pdf", 10, 2, fixtureTime(hour));
    // The notes are handed over with the file system calls and are not part of the result, so a
    // recording file system is needed to see them.
    test::RecordingFileSystem fs;
    executeLatestBillsEngine({tree.path("Root")}, 1, fs);
    const auto trashed = fs.trashed();
    const auto kept = fs.kept();
    ASSERT_EQ(trashed.size(), 1U);
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_EQ(trashed[0].item, tree.path("Root/Electricity Bill March 2024 (1).pdf"));
    // The text joins vendor and period, and the period is normalised: "March 2024" in the name
    // becomes 2024-03.
    EXPECT_EQ(trashed[0].note.reason, "older revision of Electricity Bill, 2024-03");
    EXPECT_EQ(trashed[0].note.keptItem, tree.path("Root/Electricity Bill March 2024.pdf"));
    // The note on the trashed item and the call that reports the kept one must name the same file
    // and carry the same group, so that the two can be matched.
    EXPECT_EQ(kept[0].item, trashed[0].note.keptItem);
    EXPECT_EQ(kept[0].note.group, trashed[0].note.group);
    // Two empty groups would also have been equal in the comparison above.
    EXPECT_FALSE(trashed[0].note.group.empty());
}

// Trashing one name of a file with another frees nothing.
TEST(LatestBills, ReclaimedBytesCountOnlyRevisionsWhoseLastNameWent) {
    TempTree tree;
    tree.sizedFile("Root/rent 2023.pdf", 10, 1, fixtureTime(0));
    const Path linked = tree.sizedFile("Root/rent 2023 (1).pdf", 20, 2, fixtureTime(hour));
    tree.sizedFile("Root/rent 2023 copy.pdf", 30, 3, fixtureTime(hour));
    // Lies outside the chosen root, so the engine does not meet the second name as a candidate.
    tree.folder("Other");
    std::filesystem::create_hard_link(linked, tree.path("Other/rent kept elsewhere.pdf"));
    const LatestBillsResult result = executeLatestBillsEngine({tree.path("Root")}, 1);
    // Two revisions go, of 20 and 30 bytes, but the first still has a name in Other, so 30 bytes
    // are reclaimed. The total counts the three examined files, 10 + 20 + 30.
    expectCounts(result, 3, 1, 2, 30, 60, 0);
}

TEST(LatestBills, LinksAndFoldersNamedLikeBillsAreNoCandidates) {
    TempTree tree;
    const Path bill = tree.sizedFile("Root/phone bill 2024-05.pdf", 10, 1, fixtureTime(0));
    // The link has the name of an obsolete copy and points at the bill itself; following it would
    // make the bill a revision of itself.
    tree.symlink("Root/phone bill 2024-05 (1).pdf", bill);
    tree.folder("Root/phone bill 2024-05 copy.pdf");
    const LatestBillsResult result = executeLatestBillsEngine({tree.path("Root")}, 1);
    expectCounts(result, 1, 1, 0, 0, 10, 0);
    EXPECT_TRUE(tree.trashedNames().empty());
}

// One item (device and inode) is one candidate: a file reached twice is never its own revision.
TEST(LatestBills, AFileReachedTwiceIsOneCandidate) {
    struct Case {
        const char* title;
        std::vector<std::string> roots;
    };
    const Case cases[] = {
        {"the same folder twice", {"Root", "Root"}},
        {"a folder and its sub-folder", {"Root", "Root/Sub"}},
        {"a sub-folder and its folder", {"Root/Sub", "Root"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempTree tree;
        tree.sizedFile("Root/Sub/water bill 2024-02.pdf", 10, 1, fixtureTime(0));
        tree.sizedFile("Root/rent 2023.pdf", 20, 2, fixtureTime(0));
        // Rebuilt for each case, since the paths depend on that case's tree.
        std::vector<Path> roots;
        for (const std::string& root : c.roots) {
            roots.push_back(tree.path(root));
        }
        const LatestBillsResult result = executeLatestBillsEngine(roots, 1);
        // Two files of 10 and 20 bytes. Counting the repeated root twice would give more than 2
        // examined and more than 30 bytes.
        expectCounts(result, 2, 2, 0, 0, 30, 0);
        EXPECT_TRUE(tree.exists("Root/Sub/water bill 2024-02.pdf"));
        EXPECT_TRUE(tree.exists("Root/rent 2023.pdf"));
        EXPECT_TRUE(tree.trashedNames().empty());
    }
}

TEST(LatestBills, HardLinkedNamesAreOneCandidate) {
    TempTree tree;
    const Path bill = tree.sizedFile("Root/water bill 2024-02.pdf", 10, 1, fixtureTime(0));
    // Both names lie inside the root and the second is marked as a copy, so comparing by name
    // alone would trash it.
    std::filesystem::create_hard_link(bill, tree.path("Root/water bill 2024-02 (1).pdf"));
    const LatestBillsResult result = executeLatestBillsEngine({tree.path("Root")}, 1);
    expectCounts(result, 1, 1, 0, 0, 10, 0);
    // Neither name is removed, although one item was examined.
    EXPECT_EQ(tree.names("Root").size(), 2U);
    EXPECT_TRUE(tree.trashedNames().empty());
}

TEST(LatestBills, RefusedRootIsOneWarningAndIsNotWalked) {
    TempTree tree;
    FaultyFileSystem fs;
    const LatestBillsResult result = executeLatestBillsEngine({Path("/")}, 1, fs);
    expectCounts(result, 0, 0, 0, 0, 0, 1);
    // The refusal has to come before the walk; a warning given afterwards would mean that the
    // whole file system had been read first.
    EXPECT_EQ(fs.calls(Op::walk), 0U);
}

TEST(LatestBills, RootWhoseWalkCannotStartIsAWarning) {
    TempTree tree;
    tree.sizedFile("Broken/rent 2023.pdf", 10, 1);
    tree.sizedFile("Good/rent 2023.pdf", 20, 2);
    FaultyFileSystem fs;
    // The failure is bound to this folder, so the walk of Good goes through.
    fs.failOn(Op::walk, tree.path("Broken"), std::errc::permission_denied);
    const LatestBillsResult result = executeLatestBillsEngine(
        {tree.path("Broken"), tree.path("Good"), tree.path("Gone")}, 1, fs);
    // "Gone" does not exist: its walk cannot start either.
    expectCounts(result, 1, 1, 0, 0, 20, 2);
}

TEST(LatestBills, FailedMoveToTrashIsAWarningAndTheFileStays) {
    TempTree tree;
    tree.sizedFile("Root/rent 2023.pdf", 10, 1, fixtureTime(0));
    const Path copy = tree.sizedFile("Root/rent 2023 (1).pdf", 20, 2, fixtureTime(hour));
    const Path copy2 = tree.sizedFile("Root/rent 2023 copy.pdf", 30, 3, fixtureTime(hour));
    FaultyFileSystem fs;
    // Fails for the first copy alone, so the second shows that the engine carries on after a
    // failed move.
    fs.failOn(Op::trashItem, copy, std::errc::io_error);
    const LatestBillsResult result = executeLatestBillsEngine({tree.path("Root")}, 1, fs);
    // The failed copy counts as examined, with its 20 bytes in the total of 60, but not as trashed
    // or reclaimed: one moved, 30 bytes, one warning.
    expectCounts(result, 3, 1, 1, 30, 60, 1);
    ASSERT_EQ(result.failures.size(), 1U);
    EXPECT_EQ(result.failures[0].path, copy);
    EXPECT_EQ(result.failures[0].action, "moving to the Trash");
    EXPECT_EQ(result.failures[0].reason, std::errc::io_error);
    EXPECT_TRUE(tree.exists("Root/rent 2023 (1).pdf"));
    EXPECT_EQ(tree.trashedNames(), Names{"rent 2023 copy.pdf"});
}

TEST(LatestBills, RevisionThatVanishedBeforeItsMoveIsAWarning) {
    TempTree tree;
    tree.sizedFile("Root/rent 2023.pdf", 10, 1, fixtureTime(0));
    const Path copy = tree.sizedFile("Root/rent 2023 (1).pdf", 20, 2, fixtureTime(hour));
    FaultyFileSystem fs;
    // The hook runs at the move itself, after the engine has decided to trash the copy, so the
    // failure comes from the call and not from the checks before it.
    fs.beforeNextCall(Op::trashItem, copy, [&] { std::filesystem::remove(copy); });
    const LatestBillsResult result = executeLatestBillsEngine({tree.path("Root")}, 1, fs);
    // The copy was measured before it vanished, so the total stays 10 + 20, while nothing counts
    // as reclaimed.
    expectCounts(result, 2, 1, 0, 0, 30, 1);
    EXPECT_TRUE(tree.exists("Root/rent 2023.pdf"));
    EXPECT_TRUE(tree.trashedNames().empty());
}

TEST(LatestBills, UnreadableItemsAndFoldersInsideTheWalkAreNotCounted) {
    TempTree tree;
    const Path unreadable = tree.sizedFile("Root/rent 2023 (1).pdf", 20, 1, fixtureTime(hour));
    tree.sizedFile("Root/rent 2023.pdf", 10, 2, fixtureTime(0));
    tree.sizedFile("Root/Locked/water bill 2024-01.pdf", 5, 3);
    FaultyFileSystem fs;
    // The marked copy would be trashed if its values could be read. Without them it is no
    // candidate, so it stays.
    fs.failOn(Op::walkValues, unreadable, std::errc::io_error);
    fs.failOn(Op::walkEnter, tree.path("Root/Locked"), std::errc::permission_denied);
    const LatestBillsResult result = executeLatestBillsEngine({tree.path("Root")}, 1, fs);
    // Unlike a root that cannot be opened, trouble below a root raises no warning here: one bill
    // of 10 bytes is examined and the warning count is 0.
    expectCounts(result, 1, 1, 0, 0, 10, 0);
    EXPECT_TRUE(tree.exists("Root/rent 2023 (1).pdf"));
}

TEST(LatestBills, RaisesProgressCounters) {
    TempTree tree;
    tree.sizedFile("Root/rent 2023.pdf", 10, 1, fixtureTime(0));
    tree.sizedFile("Root/rent 2023 (1).pdf", 20, 2, fixtureTime(hour));
    tree.sizedFile("Root/notes.txt", 5, 3);
    ProgressSink sink;
    // The file system is passed explicitly because the sink comes after it in the parameter list.
    executeLatestBillsEngine({tree.path("Root")}, 1, localFileSystem(), &sink);
    // The text file is met by the walk but is no bill, so neither it nor its 5 bytes show in the
    // counters: 2 items, 10 + 20 bytes.
    EXPECT_EQ(sink.itemsExamined.load(), 2);
    EXPECT_EQ(sink.bytesExamined.load(), 30);
}

} // namespace
} // namespace nuvato
