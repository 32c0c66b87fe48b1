// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/journal_reader.h"
#include "core/journal/journal_summary.h"
#include "core/journal/journaled_operation.h"
#include "support/temp_tree.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace nuvato {
namespace {

using test::TempTree;

// Callers join these strings with nothing between them, so an encoded record has to bring its own
// line end.
std::string line(const JournalRecord& record) {
    return encodeRecord(record);
}

// The destination holds a tab, the character that also parts the fields of the hand-written record
// in the damaged case below, so an encoded step has a separator inside a path.
StepIntent intent(std::uint64_t number, StepAction action = StepAction::move) {
    StepIntent made;
    made.step.number = number;
    made.step.action = action;
    made.step.source = "/r/item " + std::to_string(number);
    made.step.destination = "/r/Sorted/item\t" + std::to_string(number);
    // The third value tells the steps apart, 101 for step 1 and 102 for step 2. The last is 7 here
    // and 8 in done(), so the identities before and after a step differ.
    made.step.sourceIdentity = ItemIdentity{1, 2, 100 + number, 5, 6, 7};
    return made;
}

// Repeats the destination that intent() builds for the same number. The two must stay in step,
// because doneShort() relies on the outcome matching its intent.
JournalOutcome done(std::uint64_t number) {
    JournalOutcome outcome;
    outcome.number = number;
    outcome.done = true;
    outcome.destination = "/r/Sorted/item\t" + std::to_string(number);
    outcome.identityAfter = ItemIdentity{1, 2, 100 + number, 5, 6, 8};
    return outcome;
}

JournalOutcome doneShort(std::uint64_t number) {
    JournalOutcome outcome = done(number);
    markAsIntended(intent(number), outcome);
    // If the outcome no longer matched intent(number), the cases that use this helper would
    // silently write the long form instead, so the mark is checked here.
    EXPECT_TRUE(outcome.asIntended);
    return outcome;
}

JournalOutcome failed(std::uint64_t number) {
    JournalOutcome outcome;
    outcome.number = number;
    outcome.failure = "No space left on device";
    return outcome;
}

// Passing nullopt makes an end record without a count, for which the number of done steps has to
// come from the step records.
OperationEnd ended(OperationEnding ending, std::optional<std::uint64_t> stepsDone) {
    OperationEnd end{ending, 1234};
    end.stepsDone = stepsDone;
    return end;
}

class JournalSummaryFile : public ::testing::Test {
protected:
    Path write(const std::string& text) {
        const Path file = tree.path("op.journal");
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the path is returned. Truncating lets the cases of one test reuse the same name.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        return file;
    }

    TempTree tree;
};

// The full reader is the yardstick: both readers get the same bytes and their answers are
// compared, so the table needs no expected values of its own.
TEST_F(JournalSummaryFile, AgreesWithReadingTheWholeJournal) {
    const std::string header = line(OperationHeader{
        "id", "scan-organize", "Scan & Organize", {"/r", "/ref"}, 1, "", {"/ref"}, {"*.tmp"}});
    // A header longer than the part of the tail an end record is looked for in.
    OperationHeader wide{"id", "merge", "Merge", {}, 1, ""};
    // The forty paths alone come to 1390 characters, which pushes the end of the header far back
    // from the start of the file.
    for (int i = 0; i < 40; ++i) {
        wide.roots.push_back("/roots/a folder with a long name " + std::to_string(i));
    }
    // Steps 1 and 2 are done and step 3 failed, so two are done, the number that the counted end
    // records below carry.
    const std::string steps = line(intent(1)) + line(intent(2)) +
                              line(intent(3, StepAction::moveToTrash)) + line(done(1)) +
                              line(doneShort(2)) + line(failed(3));
    const std::string lastOutcome = line(doneShort(4));
    struct Case {
        const char* name;
        std::string text;
    };
    // Several texts put valid records behind the point where reading should end. With the damaged
    // record, step 1 comes before it while step 2 and the end record come after, so a reader that
    // skipped the bad line would find two done steps and an end instead of one and none.
    const Case cases[] = {
        {"complete, counted", header + steps + line(ended(OperationEnding::complete, 2))},
        {"complete, written before the count was kept",
         header + steps + line(ended(OperationEnding::complete, std::nullopt))},
        {"cancelled, counted", header + steps + line(ended(OperationEnding::cancelled, 2))},
        {"interrupted: no end", header + steps},
        {"torn last record",
         header + steps + line(intent(4)) + lastOutcome.substr(0, lastOutcome.size() / 2)},
        {"a damaged record ends what is read",
         header + line(intent(1)) + line(done(1)) + "I\tgarbage\t0123456789abcdef\n" +
             line(intent(2)) + line(done(2)) +
             line(ended(OperationEnding::complete, std::nullopt))},
        {"an outcome without its intent, and a step whose last outcome failed",
         header + line(done(9)) + line(intent(1)) + line(done(1)) + line(failed(1)) +
             line(intent(2)) + line(done(2))},
        {"a second header ends what is read",
         header + line(intent(1)) + line(done(1)) + header + line(intent(2)) + line(done(2))},
        {"header only", header},
        {"a wide header", line(wide) + steps + line(ended(OperationEnding::complete, 2))},
        {"a wide header, no end", line(wide) + steps},
    };
    for (const Case& c : cases) {
        const Path file = write(c.text);
        std::error_code ec;
        const auto whole = readJournal(file, ec);
        // Both results are dereferenced below, so an empty one has to end the test here.
        ASSERT_TRUE(whole) << c.name;
        const auto summary = readJournalSummary(file, ec);
        ASSERT_TRUE(summary) << c.name << ": " << ec.message();
        EXPECT_EQ(summary->file, file) << c.name;
        EXPECT_EQ(summary->header, whole->header) << c.name;
        EXPECT_EQ(summary->stepsDone(), whole->stepsDone()) << c.name;
        EXPECT_EQ(summary->end.has_value(), whole->end.has_value()) << c.name;
        // A mismatch in presence is already reported above; the guard keeps the comparison from
        // reading an end that is not there.
        if (summary->end && whole->end) {
            EXPECT_EQ(summary->end->ending, whole->end->ending) << c.name;
            EXPECT_EQ(summary->end->endedNanoseconds, whole->end->endedNanoseconds) << c.name;
        }
        EXPECT_EQ(summary->torn, whole->torn) << c.name;
    }
}

TEST_F(JournalSummaryFile, ACountedEndIsTakenWithoutReadingTheSteps) {
    // Steps that say otherwise are not looked at: the end record's count stands.
    const Path file =
        write(line(OperationHeader{"id", "undo", "Undo", {"/r"}, 1, "other"}) + line(intent(1)) +
              line(done(1)) + line(ended(OperationEnding::complete, 7)));
    std::error_code ec;
    const auto summary = readJournalSummary(file, ec);
    ASSERT_TRUE(summary);
    // The journal holds one done step, so counting would give 1; 7 can come from nowhere but the
    // end record.
    EXPECT_EQ(summary->stepsDone(), 7U);
    EXPECT_EQ(summary->header.undoOf, "other");
}

TEST_F(JournalSummaryFile, NotAJournal) {
    std::error_code ec;
    EXPECT_FALSE(readJournalSummary(tree.path("missing.journal"), ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    // The three texts lack a usable header in different ways: no bytes at all, a step where the
    // header belongs, and a first line that is not ended.
    for (const std::string& text : {std::string(), line(intent(1)), std::string("H\tno newline")}) {
        EXPECT_FALSE(readJournalSummary(write(text), ec)) << text;
        EXPECT_TRUE(ec) << text;
    }
}

TEST_F(JournalSummaryFile, AnOperationsEndCountsItsDoneSteps) {
    tree.file("a.txt", "a");
    tree.file("b.txt", "b");
    tree.file("c.txt", "c");
    OperationHeader header;
    header.operation = "scan-organize";
    header.title = "Scan & Organize";
    header.roots = {tree.work()};
    std::error_code ec;
    auto operation = JournaledOperation::start(header, localFileSystem(), {}, ec);
    ASSERT_TRUE(operation) << ec.message();
    // Changes have to go through this file system to be journaled; the same calls on
    // localFileSystem() would leave no step behind.
    FileSystem& fs = operation->fileSystem();
    ASSERT_FALSE(fs.createFolder(tree.path("Sorted")));
    ASSERT_FALSE(fs.moveItem(tree.path("a.txt"), tree.path("Sorted/a.txt")));
    // These calls return an error code, so true means failure. The source was not created, and the
    // failed move must not add to the count: folder, first move and trashing make 3.
    EXPECT_TRUE(fs.moveItem(tree.path("gone.txt"), tree.path("Sorted/gone.txt")));
    TrashedItem where;
    ASSERT_FALSE(fs.trashItem(tree.path("b.txt"), {}, where));
    // The end record asserted below exists once the operation has finished, so this comes before
    // both reads.
    ASSERT_FALSE(operation->finish());

    const auto whole = readJournal(operation->journalPath(), ec);
    ASSERT_TRUE(whole && whole->end);
    EXPECT_EQ(whole->end->stepsDone, std::optional<std::uint64_t>(3));
    EXPECT_EQ(whole->stepsDone(), 3U);
    const auto summary = readJournalSummary(operation->journalPath(), ec);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->stepsDone(), 3U);
}

} // namespace
} // namespace nuvato
