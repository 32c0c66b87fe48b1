// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/journal_history.h"
#include "core/journal/journal_reader.h"
#include "core/journal/journal_record.h"
#include "core/journal/journaled_operation.h"
#include "core/journal/operation_lock.h"
#include "core/journal/state_folder.h"
#include "support/faulty_file_system.h"
#include "support/temp_tree.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace nuvato {
namespace {

using test::TempTree;

// Reads in binary mode, so the bytes come back untranslated and can be cut at exact offsets and
// written out again. A file that cannot be opened yields an empty string and no error.
std::string fileText(const Path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Uses lstat, so a symbolic link would report its own mode and not its target's. The mask drops
// the file type bits and keeps the permission bits with setuid, setgid and sticky, which lets
// callers compare against plain octal values such as 0600. A failed lstat is reported as a test
// failure, but the function still returns.
mode_t modeOf(const Path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Sets no size, identity or note; a test that needs a source identity assigns it afterwards.
// Actions with a single path, such as createFolder or moveToTrash, leave the destination empty.
Step stepOf(std::uint64_t number, StepAction action, const Path& source,
            const Path& destination = {}) {
    Step step;
    step.number = number;
    step.action = action;
    step.source = source;
    step.destination = destination;
    return step;
}

// Leaves both callbacks of Waiting at their defaults, so the caller chooses nothing but whether to
// block.
OperationLock::Waiting waitingFor(bool wait) {
    OperationLock::Waiting waiting;
    waiting.wait = wait;
    return waiting;
}

OperationHeader headerFor(const Path& root) {
    OperationHeader header;
    header.operation = "delete-duplicates";
    header.title = "Delete Duplicates";
    header.roots = {root};
    return header;
}

TEST(JournalRecord, EveryKindReadsBackExactly) {
    Step step;
    step.number = 7;
    step.action = StepAction::moveToTrash;
    // The tab, newline and percent sign are characters that a line-based text format can trip
    // over, and the bytes ff fe are not valid UTF-8. A path must therefore be kept as raw bytes
    // and not as decoded text.
    step.source = "/home/ann/tab\there/new\nline/100%/\xff\xfe.bin";
    step.destination = "/dest\r/x";
    step.size = 42;
    // The first value needs the top bit of an unsigned 64-bit number and the fifth is negative, so
    // neither a signed-only nor an unsigned-only number parser could bring back both. The last one
    // would not fit in 32 bits.
    step.sourceIdentity = ItemIdentity{1ULL << 63, 2049, 123456789, 42, -5, 1700000000123456789};
    step.keptIdentity = ItemIdentity{9, 8, 7, 6, 5, 4};
    step.note = StepNote{"duplicate of a.txt", "group\t1", "/kept/a.txt"};
    const std::vector<JournalRecord> records = {
        OperationHeader{"id-1", "scan-organize", "Scan & Organize", {"/a", "/b\tc"}, 17, ""},
        OperationHeader{"id-2", "undo", "Undo", {}, 18, "id-1"},
        OperationHeader{"id-3",
                        "merge",
                        "Merge",
                        {"/n", "/ref"},
                        19,
                        "",
                        {"/ref"},
                        {"*.part", "/n/skip\tme", "node_modules"}},
        AnnouncedItem{"/x/y", std::nullopt},
        AnnouncedItem{"/x/z", ItemIdentity{1, 2, 3, 4, 5, 6}},
        StepIntent{step, 0},
        StepIntent{stepOf(1, StepAction::createFolder, "/f"), 3},
        JournalOutcome{7, true, "/t/files/x", "/t", "/t/info/x.trashinfo",
                       ItemIdentity{1, 2, 3, 4, 5, 6}, ""},
        JournalOutcome{8, false, "", "", "", std::nullopt, "No space left on device"},
        OperationEnd{OperationEnding::cancelled, 99},
        OperationEnd{OperationEnding::complete, 100},
    };
    for (const JournalRecord& record : records) {
        const std::string line = encodeRecord(record);
        ASSERT_EQ(line.back(), '\n');
        // The first newline must also be the last byte. As one of the paths contains a newline,
        // this fails if the encoder ever writes paths unescaped.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line per record";
        // decodeRecord takes the line without its terminator, so the newline is cut off first.
        const auto back = decodeRecord(std::string_view(line).substr(0, line.size() - 1));
        ASSERT_TRUE(back.has_value()) << line;
        EXPECT_TRUE(*back == record) << line;
    }
}

TEST(JournalRecord, TornOrDamagedLinesAreRejected) {
    const std::string line = encodeRecord(AnnouncedItem{"/x/y", ItemIdentity{1, 2, 3, 4, 5, 6}});
    const std::string_view whole = std::string_view(line).substr(0, line.size() - 1);
    // Runs over every proper prefix, from the empty string to the record short of its last
    // character, so a record cut off anywhere must be refused and never read as a shorter valid
    // one.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        EXPECT_FALSE(decodeRecord(whole.substr(0, cut)).has_value()) << cut;
    }
    std::string flipped(whole);
    // Flips one bit and keeps the length, so a check on length alone would miss it.
    flipped[3] ^= 1;
    EXPECT_FALSE(decodeRecord(flipped).has_value());
}

TEST(JournalReader, ReadsUpToATornLastRecord) {
    const std::string header = encodeRecord(OperationHeader{"id", "merge", "Merge", {"/r"}, 1, ""});
    const std::string intent =
        encodeRecord(StepIntent{stepOf(1, StepAction::move, "/r/a", "/r/b"), 0});
    const std::string outcome = encodeRecord(JournalOutcome{1, true, "/r/b", "", "", {}, ""});
    const std::string end = encodeRecord(OperationEnd{OperationEnding::complete, 2});

    // The uncut journal is the baseline: the outcome is attached to the step announced by the
    // intent before it, which gives one step and not two.
    const auto whole = parseJournal(header + intent + outcome + end);
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->torn);
    ASSERT_EQ(whole->steps.size(), 1U);
    EXPECT_TRUE(whole->steps[0].outcome.has_value());
    EXPECT_TRUE(whole->end.has_value());

    // Every cut inside the outcome record: the intent stands, the outcome is gone, the journal
    // reads as interrupted.
    for (std::size_t cut = 1; cut < outcome.size(); ++cut) {
        const auto torn = parseJournal(header + intent + outcome.substr(0, cut));
        ASSERT_TRUE(torn) << cut;
        EXPECT_TRUE(torn->torn) << cut;
        ASSERT_EQ(torn->steps.size(), 1U);
        EXPECT_FALSE(torn->steps[0].outcome.has_value());
        EXPECT_FALSE(torn->end.has_value());
    }
    // Without a header there is no journal at all, which differs from a torn journal: that one is
    // still returned, with the steps that could be read.
    EXPECT_FALSE(parseJournal("").has_value());
    EXPECT_FALSE(parseJournal(intent).has_value()) << "no header";
}

// An outcome that follows from its intent is written in a short form starting with 'D', any other
// in the full form starting with 'O'. Either way the reader must return the same outcome, which
// for the short form it can do only with the intent at hand.
TEST(JournalReader, AnOutcomeWrittenShortReadsBackWhole) {
    const ItemIdentity before{11, 2049, 5, 64, 1700000000000000000, 1700000000000000001};
    ItemIdentity renamed = before;
    // Same item, later change time, as a rename leaves it. This must still count as the intended
    // result, and the new time has to survive the short form, since the intent knows only the old
    // one.
    renamed.changedNanoseconds = 1800000000000000002;
    ItemIdentity other = renamed;
    // A different inode at the destination means another item is there, so the short form must not
    // be used.
    other.inode = 6;
    Step move = stepOf(3, StepAction::move, "/r/a.txt", "/r/Nuvato Organized/Documents/a.txt");
    move.sourceIdentity = before;
    Step restore = stepOf(3, StepAction::restoreFromTrash, "/t/files/a.txt", "/r/a.txt");
    restore.sourceIdentity = before;
    Step trash = stepOf(3, StepAction::moveToTrash, "/r/a.txt");
    trash.sourceIdentity = before;
    // Has no source identity, so nothing can show that the item found afterwards is the one that
    // was meant.
    const Step unknown = stepOf(3, StepAction::move, "/r/a.txt", "/r/b.txt");

    struct Case {
        const char* name;
        Step step;
        JournalOutcome outcome;
        bool short_;
    };
    // The short form is expected when the step is done, the item is at the step's own destination
    // and its identity after the step matches the source apart from the change time. Each case
    // marked false breaks one of these, or is a trashing, whose place in the Trash the intent does
    // not name.
    const std::vector<Case> cases = {
        {"moved as intended", move, {3, true, move.destination, "", "", renamed, ""}, true},
        {"restored as intended", restore, {3, true, "/r/a.txt", "", "", renamed, ""}, true},
        {"another item there", move, {3, true, move.destination, "", "", other, ""}, false},
        {"put elsewhere", move, {3, true, "/r/b.txt", "", "", renamed, ""}, false},
        {"into the Trash",
         trash,
         {3, true, "/t/files/a", "/t", "/t/info/a.trashinfo", renamed, ""},
         false},
        {"failed", move, {3, false, "", "", "", std::nullopt, "File exists"}, false},
        {"source never read", unknown, {3, true, "/r/b.txt", "", "", renamed, ""}, false},
        {"not read after", move, {3, true, move.destination, "", "", std::nullopt, ""}, false},
    };
    const std::string header = encodeRecord(OperationHeader{"id", "merge", "Merge", {"/r"}, 1, ""});
    for (const Case& c : cases) {
        JournalOutcome written = c.outcome;
        // Marks a copy, so that c.outcome stays unmarked as the value to compare with.
        markAsIntended(StepIntent{c.step, 0}, written);
        const std::string line = encodeRecord(written);
        EXPECT_EQ(line.front(), c.short_ ? 'D' : 'O') << c.name;
        // Parses a whole journal and not the single line, because the reader needs the intent of
        // step 3 to complete a short outcome.
        const auto journal = parseJournal(header + encodeRecord(StepIntent{c.step, 0}) + line);
        ASSERT_TRUE(journal) << c.name;
        ASSERT_EQ(journal->steps.size(), 1U) << c.name;
        ASSERT_TRUE(journal->steps[0].outcome) << c.name;
        JournalOutcome read = *journal->steps[0].outcome;
        // The flag tells how the outcome was written, not what happened, and the expected value
        // never has it set. Clearing it lets the comparison cover the remaining fields.
        read.asIntended = false;
        EXPECT_EQ(read, c.outcome) << c.name;
    }
}

class JournalFolder : public ::testing::Test {
protected:
    // Must stay declared before folder, whose initializer calls tree.stateHome(); members are
    // initialized in declaration order.
    TempTree tree;
    // Spelled out here instead of taken from journalFolder(), so that the tests check the location
    // independently.
    Path folder = tree.stateHome() / "nuvato-organize" / "journal";
    int syncs = 0;

    // Settings whose data flushes are counted in `syncs`.
    JournalSettings countingSyncs() {
        JournalSettings settings;
        // Counts and then does the real flush, so the journal behaves as usual. The hook captures
        // this, so the settings and any operation using them must not outlive the fixture.
        settings.calls.sync = [this](int fd) {
            ++syncs;
            return JournalFileCalls::real().sync(fd);
        };
        return settings;
    }
};

TEST_F(JournalFolder, StateFolderFollowsXdgStateHome) {
    EXPECT_EQ(journalFolder(), folder);
    // A relative value is ignored, as the XDG base directory rules require, and the default below
    // the home folder is used, just as when the variable is unset.
    setenv("XDG_STATE_HOME", "relative/state", 1);
    EXPECT_EQ(stateFolder(), tree.home() / ".local" / "state" / "nuvato-organize");
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(stateFolder(), tree.home() / ".local" / "state" / "nuvato-organize");
}

TEST_F(JournalFolder, JournalIsPrivateAndRecordsEveryStep) {
    tree.file("a.txt", "a");
    tree.file("b.txt", "b");
    std::error_code ec;
    auto operation = JournaledOperation::start(headerFor(tree.work()), localFileSystem(), {}, ec);
    ASSERT_TRUE(operation) << ec.message();
    FileSystem& fs = operation->fileSystem();
    TrashedItem where;
    // These calls return an std::error_code, which is false on success; ASSERT_FALSE therefore
    // means that the step worked.
    ASSERT_FALSE(
        fs.trashItem(tree.path("a.txt"), {"duplicate of b.txt", "g", tree.path("b.txt")}, where));
    // The parent x does not exist yet, so this one call makes two folders and is recorded as two
    // steps, x before x/y.
    ASSERT_FALSE(fs.createFolder(tree.path("x/y")));
    ASSERT_FALSE(fs.moveItem(tree.path("b.txt"), tree.path("x/y/b.txt")));
    // The source does not exist, so the move fails. It is still a step: its intent is recorded,
    // followed by an outcome with done false and the reason in failure.
    EXPECT_TRUE(fs.moveItem(tree.path("gone.txt"), tree.path("x/gone.txt")));
    ASSERT_FALSE(operation->finish());

    EXPECT_EQ(modeOf(folder), 0700U);
    EXPECT_EQ(modeOf(folder.parent_path()), 0700U);
    EXPECT_EQ(modeOf(operation->journalPath()), 0600U);
    EXPECT_EQ(operation->journalPath().parent_path(), folder);

    const auto journal = readJournal(operation->journalPath(), ec);
    ASSERT_TRUE(journal) << ec.message();
    EXPECT_EQ(journal->header.operation, "delete-duplicates");
    EXPECT_EQ(journal->header.roots, std::vector<Path>{tree.work()});
    ASSERT_TRUE(journal->end);
    EXPECT_EQ(journal->end->ending, OperationEnding::complete);
    ASSERT_EQ(journal->steps.size(), 5U); // the trashing, two folders, two moves
    const auto& trashed = journal->steps[0];
    EXPECT_EQ(trashed.intent.step.action, StepAction::moveToTrash);
    EXPECT_EQ(trashed.intent.step.note.keptItem, tree.path("b.txt"));
    ASSERT_TRUE(trashed.intent.step.sourceIdentity);
    ASSERT_TRUE(trashed.outcome && trashed.outcome->done);
    EXPECT_EQ(trashed.outcome->destination, where.file);
    EXPECT_EQ(trashed.outcome->trashInfo, where.info);
    EXPECT_EQ(trashed.outcome->trashFolder, tree.trash());
    ASSERT_TRUE(trashed.outcome->identityAfter);
    // Moving to the Trash keeps the inode here, which ties the item in the Trash to the one the
    // intent named.
    EXPECT_EQ(trashed.outcome->identityAfter->inode, trashed.intent.step.sourceIdentity->inode);
    // Read through the plain file system, so the check does not depend on the journaled one under
    // test.
    ItemIdentity inTrash;
    ASSERT_FALSE(localFileSystem().identity(where.file, inTrash));
    EXPECT_EQ(*trashed.outcome->identityAfter, inTrash) << "the identity after the step";

    EXPECT_EQ(journal->steps[1].intent.step.source, tree.path("x"));
    EXPECT_EQ(journal->steps[2].intent.step.source, tree.path("x/y"));
    EXPECT_TRUE(journal->steps[3].outcome->done);
    EXPECT_FALSE(journal->steps[4].outcome->done);
    EXPECT_FALSE(journal->steps[4].outcome->failure.empty());
}

TEST_F(JournalFolder, AnnouncedItemsShareOneFlushAndKeepTheirIdentity) {
    constexpr int count = 300;
    for (int i = 0; i < count; ++i) {
        tree.file("f" + std::to_string(i), std::to_string(i));
    }
    std::error_code ec;
    auto operation =
        JournaledOperation::start(headerFor(tree.work()), localFileSystem(), countingSyncs(), ec);
    ASSERT_TRUE(operation);
    FileSystem& fs = operation->fileSystem();
    for (int i = 0; i < count; ++i) {
        fs.announceWrite(tree.path("f" + std::to_string(i)));
    }
    // Taken after all announcements, so the flush for the header is left out of the difference.
    const int syncsBefore = syncs;
    // Trashes every second file: of 300 announced items, 150 become steps and the other 150 must
    // turn up in announcedOnly. The first trashing flushes all the announcements together, and the
    // later ones find theirs already durable.
    for (int i = 0; i < count; i += 2) {
        ASSERT_FALSE(fs.trashItem(tree.path("f" + std::to_string(i))));
    }
    EXPECT_EQ(syncs - syncsBefore, 1) << "one flush for every announced step";
    ASSERT_FALSE(operation->finish());

    const auto journal = readJournal(operation->journalPath(), ec);
    ASSERT_TRUE(journal);
    ASSERT_EQ(journal->steps.size(), static_cast<std::size_t>(count / 2));
    for (const JournalStep& step : journal->steps) {
        ASSERT_TRUE(step.intent.step.sourceIdentity) << step.intent.step.source;
        EXPECT_TRUE(step.outcome && step.outcome->done);
    }
    EXPECT_EQ(journal->announcedOnly.size(), static_cast<std::size_t>(count / 2));
}

// An engine that read an item's status announces it with it: the journal keeps that identity
// instead of reading its own, and a step that failed (its name taken) is tried again under the
// same announcement, with no flush of its own.
TEST_F(JournalFolder, AnnouncedStatusIsKeptAndAFailedStepMayBeRetried) {
    tree.file("a.txt", "a");
    tree.file("taken.txt", "t");
    std::error_code ec;
    auto operation =
        JournaledOperation::start(headerFor(tree.work()), localFileSystem(), countingSyncs(), ec);
    ASSERT_TRUE(operation);
    FileSystem& fs = operation->fileSystem();
    ItemStatus status;
    ASSERT_FALSE(localFileSystem().status(tree.path("a.txt"), status));
    status.size = 12345; // what the engine saw, told apart from what the disk would say
    fs.announceWrite(tree.path("a.txt"), status);
    const int syncsBefore = syncs;
    // Fails because taken.txt exists; the item stays where it was and its announcement remains
    // valid for the next attempt.
    EXPECT_EQ(fs.moveItem(tree.path("a.txt"), tree.path("taken.txt")), std::errc::file_exists);
    EXPECT_FALSE(fs.moveItem(tree.path("a.txt"), tree.path("b.txt")));
    EXPECT_EQ(syncs - syncsBefore, 1) << "the announcement's flush only";
    ASSERT_FALSE(operation->finish());

    const auto journal = readJournal(operation->journalPath(), ec);
    ASSERT_TRUE(journal);
    ASSERT_EQ(journal->steps.size(), 2U);
    for (const JournalStep& step : journal->steps) {
        ASSERT_TRUE(step.intent.step.sourceIdentity);
        // The file really holds one byte, so 12345 can only come from the announced status.
        EXPECT_EQ(step.intent.step.sourceIdentity->size, 12345);
        EXPECT_EQ(step.intent.step.sourceIdentity->inode, status.id.inode);
        ASSERT_TRUE(step.outcome) << "every outcome written by the end";
    }
    EXPECT_FALSE(journal->steps[0].outcome->done);
    EXPECT_TRUE(journal->steps[1].outcome->done);
    EXPECT_EQ(tree.read("b.txt"), "a");
}

TEST_F(JournalFolder, ThreadsActingAtOnceShareFlushes) {
    constexpr int threads = 8;
    constexpr int perThread = 40;
    for (int t = 0; t < threads; ++t) {
        for (int i = 0; i < perThread; ++i) {
            // Each thread gets a folder of its own, so the moves cannot collide and any failure
            // comes from the shared operation.
            tree.file("t" + std::to_string(t) + "/f" + std::to_string(i), "x");
        }
    }
    std::error_code ec;
    auto operation = JournaledOperation::start(headerFor(tree.work()), localFileSystem(), {}, ec);
    ASSERT_TRUE(operation);
    std::vector<std::thread> workers;
    std::atomic<int> failures{0};
    for (int t = 0; t < threads; ++t) {
        // Takes t by value, because the loop changes it while the threads run; the rest is shared
        // by reference and outlives the joins below.
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                const Path own = tree.path("t" + std::to_string(t));
                if (operation->fileSystem().moveItem(own / ("f" + std::to_string(i)),
                                                     own / ("g" + std::to_string(i)))) {
                    ++failures;
                }
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(failures.load(), 0);
    ASSERT_FALSE(operation->finish());
    const auto journal = readJournal(operation->journalPath(), ec);
    ASSERT_TRUE(journal);
    ASSERT_EQ(journal->steps.size(), static_cast<std::size_t>(threads * perThread));
    // Step numbers start at 1 and run without gaps or repeats up to 8 * 40 = 320, in the order the
    // reader returns them, however the threads interleaved.
    for (std::size_t i = 0; i < journal->steps.size(); ++i) {
        EXPECT_EQ(journal->steps[i].intent.step.number, i + 1);
        EXPECT_TRUE(journal->steps[i].outcome && journal->steps[i].outcome->done);
    }
}

TEST_F(JournalFolder, AJournalThatCannotBeStartedRefusesTheOperation) {
    struct Case {
        const char* name;
        JournalSettings settings;
    };
    std::vector<Case> cases(3);
    cases[0].name = "the file cannot be made";
    // The hooks follow the POSIX convention of returning -1 with the reason in errno. Each case
    // replaces a single call, so start gets past the earlier stages and fails at the one named.
    cases[0].settings.calls.create = [](const Path&) {
        errno = EROFS;
        return -1;
    };
    cases[1].name = "the header cannot be written";
    cases[1].settings.calls.write = [](int, const void*, std::size_t) -> long {
        errno = ENOSPC;
        return -1;
    };
    cases[2].name = "the header cannot be made durable";
    cases[2].settings.calls.sync = [](int) {
        errno = EIO;
        return -1;
    };
    for (const Case& c : cases) {
        // Declared anew for each case, so an error left by the previous one cannot satisfy the
        // check.
        std::error_code ec;
        auto operation =
            JournaledOperation::start(headerFor(tree.work()), localFileSystem(), c.settings, ec);
        EXPECT_FALSE(operation) << c.name;
        EXPECT_TRUE(ec) << c.name;
    }
}

TEST_F(JournalFolder, AfterAJournalWriteFailsNoStepActs) {
    tree.file("a.txt", "a");
    tree.file("b.txt", "b");
    tree.file("c.txt", "c");
    std::atomic<bool> full{false};
    JournalSettings settings;
    // Captures the flag by reference, which lets the test make the journal's writes fail and work
    // again in the middle of an operation.
    settings.calls.write = [&full](int fd, const void* data, std::size_t size) -> long {
        if (full) {
            errno = ENOSPC;
            return -1;
        }
        return JournalFileCalls::real().write(fd, data, size);
    };
    std::error_code ec;
    auto operation =
        JournaledOperation::start(headerFor(tree.work()), localFileSystem(), settings, ec);
    ASSERT_TRUE(operation);
    FileSystem& fs = operation->fileSystem();
    ASSERT_FALSE(fs.moveItem(tree.path("a.txt"), tree.path("a2.txt")));
    full = true;
    // The journal's own error is returned as the error of the step. The intent could not be
    // written, so the move must not happen, and b.txt is still there below.
    EXPECT_EQ(fs.moveItem(tree.path("b.txt"), tree.path("b2.txt")), std::errc::no_space_on_device);
    full = false;
    // Writing would work again by now, but the earlier failure is remembered and c.txt stays in
    // place too.
    EXPECT_TRUE(fs.moveItem(tree.path("c.txt"), tree.path("c2.txt")))
        << "a journal that failed once stays refused";
    EXPECT_TRUE(tree.exists("b.txt"));
    EXPECT_TRUE(tree.exists("c.txt"));
    EXPECT_TRUE(operation->journalFailure());
}

TEST_F(JournalFolder, AStopRequestRefusesEveryLaterWriteAndEndsCancelled) {
    tree.file("a.txt", "a");
    tree.file("b.txt", "b");
    std::error_code ec;
    auto operation = JournaledOperation::start(headerFor(tree.work()), localFileSystem(), {}, ec);
    ASSERT_TRUE(operation);
    FileSystem& fs = operation->fileSystem();
    ASSERT_FALSE(fs.trashItem(tree.path("a.txt")));
    // Comes after one finished step, which must remain in the journal while everything later is
    // refused.
    operation->requestStop();
    const std::error_code canceled = std::make_error_code(std::errc::operation_canceled);
    EXPECT_EQ(fs.trashItem(tree.path("b.txt")), canceled);
    EXPECT_EQ(fs.moveItem(tree.path("b.txt"), tree.path("c.txt")), canceled);
    EXPECT_EQ(fs.createFolder(tree.path("new")), canceled);
    std::vector<std::string> names;
    // Reading is refused as well, so an engine that is still scanning stops at its next call.
    EXPECT_EQ(fs.listNames(tree.work(), names), canceled);
    auto handle = fs.openForReading(tree.path("b.txt"), ec);
    EXPECT_FALSE(handle);
    EXPECT_EQ(ec, canceled);
    EXPECT_TRUE(tree.exists("b.txt"));
    EXPECT_FALSE(tree.exists("new"));
    // Finishing still succeeds after a stop; the end record then says cancelled instead of
    // complete.
    ASSERT_FALSE(operation->finish());

    const auto journal = readJournal(operation->journalPath(), ec);
    ASSERT_TRUE(journal && journal->end);
    EXPECT_EQ(journal->end->ending, OperationEnding::cancelled);
    EXPECT_EQ(journal->steps.size(), 1U) << "refused writes are not steps";
}

TEST_F(JournalFolder, HistoryNamesEveryStateAndKeepsTheNewestFifty) {
    std::error_code ec;
    std::vector<std::string> ids;
    for (int i = 0; i < 53; ++i) {
        auto operation =
            JournaledOperation::start(headerFor(tree.work()), localFileSystem(), {}, ec);
        ASSERT_TRUE(operation);
        ids.push_back(operation->header().id);
        // The second to last of the 53 finished operations is cancelled and the last one complete,
        // so together with the interrupted one below, the three newest entries each show a
        // different state.
        if (i == 51) {
            operation->requestStop();
        }
        ASSERT_FALSE(operation->finish());
    }
    // The newest loses its end record, as a killed process leaves it.
    auto last = JournaledOperation::start(headerFor(tree.work()), localFileSystem(), {}, ec);
    ASSERT_TRUE(last);
    const Path lastFile = last->journalPath();
    ids.push_back(last->header().id);
    last.reset();
    std::string text = fileText(lastFile);
    // The search starts at size - 2 to step over the final newline and finds the one that ends the
    // record before. With "H\nE\n" it finds index 1 and keeps 2 bytes, "H\n", so the text ends in
    // a whole record and not in a torn one.
    text.resize(text.rfind('\n', text.size() - 2) + 1);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the history is read.
    std::ofstream(lastFile, std::ios::binary | std::ios::trunc) << text;

    const auto history = readHistory(folder);
    ASSERT_EQ(history.size(), keptJournals);
    EXPECT_EQ(history[0].id(), ids[53]);
    EXPECT_EQ(history[0].state, OperationState::interrupted);
    EXPECT_EQ(history[1].state, OperationState::complete);
    EXPECT_EQ(history[2].state, OperationState::cancelled);
    // Entries run from newest to oldest. Of 54 journals, ids[0] to ids[53], fifty are kept, so the
    // oldest one left is ids[4].
    EXPECT_EQ(history.back().id(), ids[4]);
    for (const auto& entry : history) {
        EXPECT_EQ(modeOf(entry.journal.file), 0600U);
    }
}

TEST_F(JournalFolder, OneOperationAtATime) {
    const Path state = tree.stateHome() / "nuvato-organize";
    std::error_code ec;
    // The lock is held for as long as the returned object lives.
    auto first = OperationLock::acquire(state, {}, ec);
    ASSERT_TRUE(first) << ec.message();
    EXPECT_EQ(modeOf(state / "operation.lock"), 0600U);

    // Both attempts come from the same process, so the lock has to exclude a second holder within
    // it too; POSIX record locks taken with fcntl would not.
    auto refused = OperationLock::acquire(state, waitingFor(false), ec);
    EXPECT_FALSE(refused);
    EXPECT_EQ(ec, std::errc::device_or_resource_busy);

    int told = 0;
    int asked = 0;
    // keepWaiting answers true twice and false the third time, which ends the wait without the
    // lock. onWait must be called once for the whole wait, not once per attempt.
    auto gaveUp = OperationLock::acquire(
        state,
        {.wait = true, .onWait = [&] { ++told; }, .keepWaiting = [&] { return ++asked < 3; }}, ec);
    EXPECT_FALSE(gaveUp);
    EXPECT_EQ(told, 1);

    // The delay gives the main thread time to start waiting while the lock is still held, so that
    // the acquire below really has to wait.
    std::thread release([&first] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        first.reset();
    });
    auto waited = OperationLock::acquire(state, waitingFor(true), ec);
    // Joined before the check and before first goes out of scope, since the thread refers to it
    // and destroying a joinable std::thread would terminate the program.
    release.join();
    EXPECT_TRUE(waited) << "a waiting operation goes once the other one ends";
}

} // namespace
} // namespace nuvato
