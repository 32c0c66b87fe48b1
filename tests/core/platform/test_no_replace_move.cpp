// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/file_system.h"
#include "core/platform/no_replace_move.h"
#include "core/platform/staged_copy.h"
#include "support/temp_tree.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace nuvato {
namespace {

using test::fixtureTime;
using test::TempTree;

// How the filesystem answers renameat2(RENAME_NOREPLACE).
enum class RenameAnswer { supported, invalid, crossDevice };

// Starts from the real system calls and swaps only the first rename attempt, so whatever follows
// that answer still works on real files.
MoveSystemCalls callsAnswering(RenameAnswer answer) {
    MoveSystemCalls calls = MoveSystemCalls::real();
    if (answer == RenameAnswer::invalid) {
        // These hooks return an errno value, with 0 for success. EINVAL is what renameat2 gives
        // when the filesystem does not know the flag.
        calls.renameNoReplace = [](const Path&, const Path&) { return EINVAL; };
    } else if (answer == RenameAnswer::crossDevice) {
        // Both paths really lie in one tree; the answer alone sends the move down the copying
        // route.
        calls.renameNoReplace = [](const Path&, const Path&) { return EXDEV; };
    }
    return calls;
}

// Test names may hold only letters, digits and underscores and must be unique, so each answer
// needs its own plain word.
std::string answerName(const testing::TestParamInfo<RenameAnswer>& info) {
    switch (info.param) {
    case RenameAnswer::supported:
        return "RenameNoReplace";
    case RenameAnswer::invalid:
        return "NoFlagSupport";
    case RenameAnswer::crossDevice:
        return "AcrossFilesystems";
    }
    return "unknown";
}

mode_t modeOf(const Path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0);
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type, so results
    // compare directly with values such as 0640.
    return st.st_mode & 07777;
}

// Each test on this fixture runs once per RenameAnswer, with a fresh tree and fresh calls each
// time. The same promises must hold whichever route the move takes.
class MoveNeverReplaces : public testing::TestWithParam<RenameAnswer> {
protected:
    TempTree tree;
    // The test framework sets the parameter before it constructs the fixture, so GetParam() can be
    // used in a member initializer.
    MoveSystemCalls calls = callsAnswering(GetParam());
};

TEST_P(MoveNeverReplaces, MovesAFileWithItsContentsTimeAndMode) {
    // 3 MiB is enough that the copying route needs more than one write.
    const Path from = tree.sizedFile("from", 3 << 20, 4, fixtureTime(42));
    ::chmod(from.c_str(), 0640);
    const std::string contents = tree.read("from");
    tree.folder("sub");
    ASSERT_FALSE(moveWithoutReplacing(from, tree.path("sub/to"), calls));
    EXPECT_FALSE(tree.exists("from"));
    EXPECT_EQ(tree.read("sub/to"), contents);
    ItemStatus status;
    ASSERT_FALSE(localFileSystem().status(tree.path("sub/to"), status));
    // A rename keeps time and mode by itself; the copying route has to put them on the new file,
    // and the result must look the same.
    EXPECT_EQ(status.modified, fixtureTime(42));
    EXPECT_EQ(modeOf(tree.path("sub/to")), 0640U);
}

TEST_P(MoveNeverReplaces, AnyExistingDestinationStays) {
    tree.file("from", "new");
    tree.file("file", "old");
    tree.symlink("dangling", "nowhere");
    tree.folder("emptyFolder");
    tree.file("fullFolder/inside", "old");
    // Plain rename() would replace the file and the dangling link without a word. The link also
    // catches a check that follows links and so finds the name free.
    for (const char* taken : {"file", "dangling", "emptyFolder", "fullFolder"}) {
        SCOPED_TRACE(taken);
        EXPECT_EQ(moveWithoutReplacing(tree.path("from"), tree.path(taken), calls),
                  std::errc::file_exists);
        // Checked in every round because all four attempts use the same source.
        EXPECT_EQ(tree.read("from"), "new");
    }
    EXPECT_EQ(tree.read("file"), "old");
    EXPECT_TRUE(std::filesystem::is_symlink(tree.path("dangling")));
    EXPECT_TRUE(tree.names("emptyFolder").empty());
    EXPECT_EQ(tree.read("fullFolder/inside"), "old");
}

TEST_P(MoveNeverReplaces, ManyMovesToOneNameHaveOneWinnerAndLoseNothing) {
    constexpr int movers = 32;
    for (int i = 0; i < movers; ++i) {
        tree.file("src/" + std::to_string(i), "content " + std::to_string(i));
    }
    tree.folder("dst");
    std::atomic<int> wins{0};
    std::atomic<int> refusals{0};
    // The threads spin on this flag until all have been started, so that their moves overlap as
    // far as possible.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < movers; ++i) {
        // The number is captured by value because the loop goes on changing i. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            const auto ec = moveWithoutReplacing(tree.path("src/" + std::to_string(i)),
                                                 tree.path("dst/one"), calls);
            // An error other than file_exists counts as neither a win nor a refusal, so it shows
            // up as a total below 32.
            if (!ec) {
                ++wins;
            } else if (ec == std::errc::file_exists) {
                ++refusals;
            }
        });
    }
    go = true;
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wins.load(), 1);
    EXPECT_EQ(refusals.load(), movers - 1);
    ASSERT_EQ(tree.names("src").size(), std::size_t(movers - 1));
    const std::string winner = tree.read("dst/one");
    EXPECT_EQ(winner.rfind("content ", 0), 0U);
    // The winner's text names its source: "content 17" without its first eight characters is "17",
    // so src/17 must be gone.
    EXPECT_FALSE(tree.exists("src/" + winner.substr(8)));
    // Neither a reservation nor a staging copy of any of the 31 losers may be left beside the
    // winner.
    EXPECT_EQ(tree.names("dst"), std::vector<std::string>{"one"});
}

TEST_P(MoveNeverReplaces, TwoHardLinksOfOneFileStayTwo) {
    tree.file("one", "x");
    ASSERT_EQ(::link(tree.path("one").c_str(), tree.path("two").c_str()), 0);
    // POSIX rename() reports success here and leaves both names in place. The refusal must come
    // from the second name being taken, on all three routes.
    EXPECT_EQ(moveWithoutReplacing(tree.path("one"), tree.path("two"), calls),
              std::errc::file_exists);
    EXPECT_TRUE(tree.exists("one"));
    EXPECT_TRUE(tree.exists("two"));
}

INSTANTIATE_TEST_SUITE_P(EveryFilesystemAnswer, MoveNeverReplaces,
                         testing::Values(RenameAnswer::supported, RenameAnswer::invalid,
                                         RenameAnswer::crossDevice),
                         answerName);

// Covers the fallback for filesystems that do not know the flag. A file gets a second link under
// the new name and then loses the old one; a folder, which cannot be hard linked, is renamed onto
// a name reserved beforehand.
class MoveWithoutFlagSupport : public testing::Test {
protected:
    TempTree tree;
    MoveSystemCalls calls = callsAnswering(RenameAnswer::invalid);
};

TEST_F(MoveWithoutFlagSupport, FolderMovesOntoItsReservedName) {
    tree.file("folder/a", "a");
    tree.file("folder/sub/b", "b");
    // rename() lets a folder take the place of an empty one, which is what makes reserving the
    // name first workable.
    ASSERT_FALSE(moveWithoutReplacing(tree.path("folder"), tree.path("moved"), calls));
    EXPECT_FALSE(tree.exists("folder"));
    EXPECT_EQ(tree.read("moved/a"), "a");
    EXPECT_EQ(tree.read("moved/sub/b"), "b");
}

TEST_F(MoveWithoutFlagSupport, SymbolicLinkMovesAsItself) {
    tree.file("target", "t");
    tree.symlink("link", "target");
    ASSERT_FALSE(moveWithoutReplacing(tree.path("link"), tree.path("moved"), calls));
    // The link's own text must arrive unchanged. Following it would have moved the target's
    // contents instead.
    EXPECT_EQ(std::filesystem::read_symlink(tree.path("moved")), "target");
    EXPECT_FALSE(tree.exists("link"));
}

TEST_F(MoveWithoutFlagSupport, FailedUnlinkRemovesTheNewLink) {
    tree.file("from", "data");
    // The link named to already exists when this fails. The hook refuses every path, so the new
    // link has to be taken back by other means than this hook.
    calls.unlink = [](const Path&) { return EIO; };
    EXPECT_EQ(moveWithoutReplacing(tree.path("from"), tree.path("to"), calls), std::errc::io_error);
    EXPECT_EQ(tree.read("from"), "data");
    EXPECT_FALSE(tree.exists("to"));
}

TEST_F(MoveWithoutFlagSupport, FailedFolderRenameRemovesTheReservation) {
    tree.file("folder/a", "a");
    // Fails after the name has been reserved. A reservation left behind would make a later attempt
    // find the name taken.
    calls.renameOntoReserved = [](const Path&, const Path&) { return EIO; };
    EXPECT_EQ(moveWithoutReplacing(tree.path("folder"), tree.path("to"), calls),
              std::errc::io_error);
    EXPECT_EQ(tree.read("folder/a"), "a");
    EXPECT_FALSE(tree.exists("to"));
}

TEST_F(MoveWithoutFlagSupport, FolderIntoItselfIsRefusedAndLeavesNoReservation) {
    tree.file("folder/a", "a");
    // The destination lies inside the source, so reserving it puts a new entry into the very
    // folder being moved. After the system refuses the rename, that entry must be gone again.
    EXPECT_TRUE(moveWithoutReplacing(tree.path("folder"), tree.path("folder/inner"), calls));
    EXPECT_EQ(tree.names("folder"), std::vector<std::string>{"a"});
}

// Covers the copying route: the item is copied under a staging name beside the destination, the
// copy gets the real name, and the source is removed last.
class MoveAcrossFilesystems : public testing::Test {
protected:
    TempTree tree;
    MoveSystemCalls calls = callsAnswering(RenameAnswer::crossDevice);
};

TEST_F(MoveAcrossFilesystems, FolderMovesWithEverythingInside) {
    tree.file("folder/a.txt", "a", fixtureTime(1));
    tree.file("folder/sub/deeper/b.txt", "b", fixtureTime(2));
    tree.folder("folder/empty");
    tree.symlink("folder/link", "a.txt");
    tree.file("folder/.hidden", "h");
    ::chmod(tree.path("folder/sub").c_str(), 0750);
    // Set after the folder's contents are in place, since adding an entry updates a folder's time.
    // The copy faces the same order: children first, then the folder's time.
    tree.setModified("folder/sub", fixtureTime(3));
    ASSERT_FALSE(moveWithoutReplacing(tree.path("folder"), tree.path("to"), calls));
    EXPECT_FALSE(tree.exists("folder"));
    EXPECT_EQ(tree.read("to/a.txt"), "a");
    EXPECT_EQ(tree.read("to/sub/deeper/b.txt"), "b");
    EXPECT_EQ(tree.read("to/.hidden"), "h");
    EXPECT_TRUE(tree.names("to/empty").empty());
    // The relative text is kept as it is, so the copied link points at the copied a.txt.
    EXPECT_EQ(std::filesystem::read_symlink(tree.path("to/link")), "a.txt");
    EXPECT_EQ(modeOf(tree.path("to/sub")), 0750U);
    ItemStatus status;
    ASSERT_FALSE(localFileSystem().status(tree.path("to/sub"), status));
    EXPECT_EQ(status.modified, fixtureTime(3));
    ASSERT_FALSE(localFileSystem().status(tree.path("to/sub/deeper/b.txt"), status));
    EXPECT_EQ(status.modified, fixtureTime(2));
    // The whole work folder is listed, so a staging copy left beside the result would show up
    // here.
    EXPECT_EQ(tree.names(), std::vector<std::string>{"to"});
}

TEST_F(MoveAcrossFilesystems, SpecialFileIsAFailedMoveAndChangesNothing) {
    tree.file("folder/a.txt", "a");
    tree.folder("dest");
    ASSERT_EQ(::mkfifo(tree.path("folder/pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(tree.path("pipe").c_str(), 0600), 0);
    // The pipe is tried both alone and inside a folder, where a.txt may already have been copied
    // when the pipe is met.
    for (const char* item : {"folder", "pipe"}) {
        SCOPED_TRACE(item);
        // The caller sees the original cross-device error, as if no copy had been tried.
        EXPECT_EQ(moveWithoutReplacing(tree.path(item), tree.path("dest/to"), calls),
                  std::errc::cross_device_link);
        EXPECT_TRUE(tree.names("dest").empty());
    }
    EXPECT_EQ(tree.read("folder/a.txt"), "a");
    EXPECT_TRUE(tree.exists("folder/pipe"));
}

TEST_F(MoveAcrossFilesystems, CopyInProgressNeverCarriesTheRealName) {
    tree.sizedFile("from", 3 << 20, 7);
    tree.file("folder/inside", "x");
    tree.folder("dest");
    std::vector<std::vector<std::string>> seen;
    // Taken before the hook is replaced. Calling calls.write from inside the new hook would call
    // the hook itself without end.
    const auto realWrite = calls.write;
    calls.write = [&](int fd, const void* data, std::size_t size) -> long {
        // Looks at the destination folder as another program would see it just before each write.
        seen.push_back(tree.names("dest"));
        return realWrite(fd, data, size);
    };
    ASSERT_FALSE(moveWithoutReplacing(tree.path("from"), tree.path("dest/to"), calls));
    ASSERT_FALSE(moveWithoutReplacing(tree.path("folder"), tree.path("dest/folder"), calls));
    ASSERT_FALSE(seen.empty());
    for (const auto& names : seen) {
        ASSERT_FALSE(names.empty());
        for (const auto& name : names) {
            // to is allowed because the second move runs after the first has finished. A folder in
            // progress is hidden as a whole under one staging name.
            EXPECT_TRUE(name == "to" || isStagingName(name)) << name;
        }
    }
    // The first snapshot dates from the first move, before any real name existed. This makes sure
    // a staging name was really seen.
    EXPECT_TRUE(isStagingName(seen.front().back()));
    EXPECT_EQ(tree.names("dest"), (std::vector<std::string>{"folder", "to"}));
}

TEST_F(MoveAcrossFilesystems, DestinationTakenMeanwhileKeepsBoth) {
    tree.file("from", "mine");
    tree.folder("dest");
    const auto realWrite = calls.write;
    calls.write = [&](int fd, const void* data, std::size_t size) -> long {
        // Plays another program that takes the name while the copy is under way; the condition
        // makes it happen once. The name was free when the move began, so giving the finished copy
        // its name must refuse as well.
        if (!tree.exists("dest/to")) {
            tree.file("dest/to", "theirs");
        }
        return realWrite(fd, data, size);
    };
    EXPECT_EQ(moveWithoutReplacing(tree.path("from"), tree.path("dest/to"), calls),
              std::errc::file_exists);
    EXPECT_EQ(tree.read("from"), "mine");
    EXPECT_EQ(tree.read("dest/to"), "theirs");
    // The staging copy is removed after the refusal, leaving only the other program's file.
    EXPECT_EQ(tree.names("dest"), std::vector<std::string>{"to"});
}

TEST_F(MoveAcrossFilesystems, FolderItemChangedAfterItsCopyStaysInTheSource) {
    tree.file("folder/a.txt", "a");
    tree.file("folder/b.txt", "b");
    std::string changed;
    calls.unlink = [&](const Path& item) {
        // The first removal comes when the copy is complete. The order in which items are removed
        // is not fixed, so the hook changes whichever of the two files is not being removed now.
        if (changed.empty()) {
            // The other file is rewritten once the copy is in place, before its own turn comes.
            changed = item.filename() == "a.txt" ? "b.txt" : "a.txt";
            tree.file("folder/" + changed, "changed");
        }
        return ::unlink(item.c_str()) == 0 ? 0 : errno;
    };
    // One source file is already gone by this point, so the copy is kept whole instead of being
    // undone. The changed file stays in the source because its new contents exist nowhere else.
    EXPECT_EQ(moveWithoutReplacing(tree.path("folder"), tree.path("to"), calls),
              std::errc::device_or_resource_busy);
    EXPECT_EQ(tree.read("to/a.txt"), "a");
    EXPECT_EQ(tree.read("to/b.txt"), "b");
    EXPECT_EQ(tree.names("folder"), std::vector<std::string>{changed});
    EXPECT_EQ(tree.read("folder/" + changed), "changed");
}

TEST_F(MoveAcrossFilesystems, AbandonedCopiesAreRemovedAndNothingElse) {
    // A staging name of a process that no longer runs, one of this process, one of another host.
    const std::string own = stagingName();
    // Returns count dot-separated fields, numbered from 0 after the ".nuvato-partial" prefix. With
    // (0, 2), start finds the dot at index 15, end moves on two dots, and the result is the first
    // two fields with the dot between them.
    const auto fields = [&](std::size_t from, std::size_t count) {
        std::size_t start = 0;
        for (std::size_t i = 0; i <= from; ++i) {
            start = own.find('.', start + 1);
        }
        std::size_t end = start;
        for (std::size_t i = 0; i < count; ++i) {
            end = own.find('.', end + 1);
        }
        return own.substr(start + 1, end - start - 1);
    };
    const std::string hostAndBoot = fields(0, 2);
    // 999999999 is above the largest process number Linux hands out, 4194304, so no running
    // process can match it.
    const std::string dead = ".nuvato-partial." + hostAndBoot + ".999999999.12345.1";
    const std::string deadFolder = ".nuvato-partial." + hostAndBoot + ".999999998.1.2";
    // Differs from dead only in its first two fields. Whether a process on another host still runs
    // cannot be told from here, so such a name is kept.
    const std::string otherHost = ".nuvato-partial.0.0.999999999.12345.1";
    tree.file("dest/" + own, "being copied");
    tree.file("dest/" + dead, "half");
    // The inner folder loses its write permission below. For an ordinary user nothing in it can be
    // deleted until the clean-up gives that permission back.
    tree.file("dest/" + deadFolder + "/sub/inside", "half");
    ::chmod(tree.path("dest/" + deadFolder + "/sub").c_str(), 0500);
    tree.file("dest/" + otherHost, "theirs");
    // Sharing the prefix is not enough: a name whose remaining fields do not fit the pattern
    // belongs to the user.
    tree.file("dest/.nuvato-partial.notes", "a user's file");
    tree.file("dest/movie.mp4", "whole");
    EXPECT_TRUE(isAbandonedStagingName(dead));
    EXPECT_FALSE(isAbandonedStagingName(own));
    EXPECT_FALSE(isAbandonedStagingName(otherHost));
    EXPECT_FALSE(isAbandonedStagingName("movie.mp4"));
    std::size_t removed = 0;
    ASSERT_FALSE(removeAbandonedCopies(tree.path("dest"), removed));
    // Counts entries of dest itself: one file and one folder, whatever the folder holds.
    EXPECT_EQ(removed, 2U);
    std::vector<std::string> kept = {otherHost, ".nuvato-partial.notes", own, "movie.mp4"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(tree.names("dest"), kept);
}

TEST_F(MoveAcrossFilesystems, FailedWriteLeavesNoPartialCopy) {
    tree.sizedFile("from", 3 << 20, 9);
    const std::string contents = tree.read("from");
    int writes = 0;
    const auto realWrite = calls.write;
    calls.write = [&](int fd, const void* data, std::size_t size) -> long {
        // The first write succeeds, so there is a partial copy to clean up. Like write(2), the
        // hook reports failure by returning -1 with errno set.
        if (++writes == 2) {
            errno = ENOSPC;
            return -1;
        }
        return realWrite(fd, data, size);
    };
    EXPECT_EQ(moveWithoutReplacing(tree.path("from"), tree.path("to"), calls),
              std::errc::no_space_on_device);
    EXPECT_EQ(tree.read("from"), contents);
    EXPECT_FALSE(tree.exists("to"));
}

TEST_F(MoveAcrossFilesystems, FailedSourceRemovalRemovesTheCopy) {
    tree.file("from", "data");
    // The copy is complete but the source cannot be removed. Nothing of the source is lost yet, so
    // the move can be undone in full, unlike a folder that is already partly removed.
    calls.unlink = [](const Path&) { return EBUSY; };
    EXPECT_EQ(moveWithoutReplacing(tree.path("from"), tree.path("to"), calls),
              std::errc::device_or_resource_busy);
    EXPECT_EQ(tree.read("from"), "data");
    EXPECT_FALSE(tree.exists("to"));
}

TEST_F(MoveAcrossFilesystems, SourceChangedDuringCopyStays) {
    tree.file("from", "before");
    const Path from = tree.path("from");
    const auto realWrite = calls.write;
    calls.write = [&](int fd, const void* data, std::size_t size) -> long {
        // The length goes from 6 to 17 bytes, so the change shows even if the modification time
        // comes out the same.
        tree.file("from", "after, and longer"); // rewritten in place while being copied
        return realWrite(fd, data, size);
    };
    EXPECT_TRUE(moveWithoutReplacing(from, tree.path("to"), calls));
    EXPECT_EQ(tree.read("from"), "after, and longer");
    EXPECT_FALSE(tree.exists("to"));
}

TEST(MoveAcrossRealFilesystems, FileMovesToAnotherMount) {
    // /dev/shm is a tmpfs on most systems: a real EXDEV, not a simulated one.
    TempTree tree;
    // mkdtemp writes the final name over the six X characters, so it needs a modifiable string.
    std::string pattern = "/dev/shm/nuvato-move-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        GTEST_SKIP() << "no /dev/shm";
    }
    const Path other = pattern;
    struct stat a {};
    struct stat b {};
    ::stat(tree.work().c_str(), &a);
    ::stat(other.c_str(), &b);
    // On one device a plain rename would do and nothing would be proved. The folder lies outside
    // the TempTree, so it is removed by hand before skipping.
    if (a.st_dev == b.st_dev) {
        std::filesystem::remove_all(other);
        GTEST_SKIP() << "/dev/shm is on the same filesystem";
    }
    tree.file("from", "across", fixtureTime(5));
    tree.folder("folder");
    const Path to = other / "to";
    // From here on the checks are EXPECT, not ASSERT, because an early return would skip the
    // remove_all at the end.
    EXPECT_FALSE(localFileSystem().moveItem(tree.path("from"), to));
    EXPECT_FALSE(tree.exists("from"));
    ItemStatus status;
    EXPECT_FALSE(localFileSystem().status(to, status));
    EXPECT_EQ(status.size, 6);
    EXPECT_EQ(status.modified, fixtureTime(5));
    tree.file("from", "again");
    EXPECT_EQ(localFileSystem().moveItem(tree.path("from"), to), std::errc::file_exists);
    tree.file("folder/inside", "whole");
    EXPECT_FALSE(localFileSystem().moveItem(tree.path("folder"), other / "folder"));
    EXPECT_FALSE(tree.exists("folder"));
    EXPECT_EQ(std::filesystem::file_size(other / "folder" / "inside"), 5U);
    std::filesystem::remove_all(other);
}

} // namespace
} // namespace nuvato
