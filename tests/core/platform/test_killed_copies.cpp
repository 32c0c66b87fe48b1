// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/file_system.h"
#include "core/platform/no_replace_move.h"
#include "core/platform/staged_copy.h"
#include "core/platform/trash.h"
#include "support/mount_namespace.h"
#include "support/temp_tree.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nuvato {
namespace {

using test::TempTree;

using Write = std::function<long(int fd, const void* data, std::size_t size)>;

// Runs `copying` in a child process whose copy stalls after its first piece is written, then
// kills it there with SIGKILL, as a power cut or the OOM killer would. False when the child never
// reached the copy.
bool killedMidCopy(const std::function<void(const Write& write)>& copying) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        int pieces = 0;
        const Write stalling = [&](int fd, const void* data, std::size_t size) -> long {
            const long wrote = ::write(fd, data, size);
            if (++pieces == 2) {
                const char started = 's';
                (void)::write(pipeFds[1], &started, 1);
                for (;;) {
                    ::pause(); // killed here, half copied
                }
            }
            return wrote;
        };
        copying(stalling);
        ::_exit(0); // finished without stalling: the parent sees no signal
    }
    ::close(pipeFds[1]);
    pollfd wait{pipeFds[0], POLLIN, 0};
    char started = 0;
    const bool reached = ::poll(&wait, 1, 20000) == 1 && ::read(pipeFds[0], &started, 1) == 1;
    ::close(pipeFds[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return reached && WIFSIGNALED(status);
}

class KilledCopies : public testing::Test {
protected:
    void SetUp() override {
        if (!mounts.available()) {
            GTEST_SKIP() << "cannot make mounts here: " << mounts.reason();
        }
    }

    // Only staging names of processes that are gone, and no real name.
    void expectOnlyAbandonedCopies(const Path& folder) {
        const auto names = namesIn(folder);
        EXPECT_FALSE(names.empty()) << "the copy had begun";
        for (const auto& name : names) {
            EXPECT_TRUE(isAbandonedStagingName(name)) << name;
        }
        std::size_t removed = 0;
        EXPECT_FALSE(removeAbandonedCopies(folder, removed));
        EXPECT_EQ(removed, names.size());
        EXPECT_TRUE(namesIn(folder).empty());
    }

    static std::vector<std::string> namesIn(const Path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    TempTree tree;
    test::PrivateMounts mounts;
};

TEST_F(KilledCopies, MoveAcrossFileSystemsLeavesTheWholeSourceAndNoRealName) {
    const Path other = tree.path("other");
    ASSERT_TRUE(mounts.tmpfs(other));
    tree.sizedFile("src/movie.mp4", 4 << 20, 1);
    tree.sizedFile("src/Album/one.flac", 2 << 20, 2);
    tree.sizedFile("src/Album/two.flac", 2 << 20, 3);
    const std::string movie = tree.read("src/movie.mp4");
    const std::string one = tree.read("src/Album/one.flac");
    const std::string two = tree.read("src/Album/two.flac");

    for (const char* item : {"movie.mp4", "Album"}) {
        SCOPED_TRACE(item);
        ASSERT_TRUE(killedMidCopy([&](const Write& write) {
            MoveSystemCalls calls = MoveSystemCalls::real();
            calls.write = write;
            (void)moveWithoutReplacing(tree.path("src") / item, other / item, calls);
        }));
        EXPECT_FALSE(std::filesystem::exists(other / item));
        expectOnlyAbandonedCopies(other);
    }
    EXPECT_EQ(tree.read("src/movie.mp4"), movie);
    EXPECT_EQ(tree.read("src/Album/one.flac"), one);
    EXPECT_EQ(tree.read("src/Album/two.flac"), two);
}

TEST_F(KilledCopies, BindMountTrashingCopiedIntoTheHomeTrashLeavesNoPartialEntry) {
    const Path bound = tree.path("bound");
    ASSERT_TRUE(mounts.bind(tree.folder("bound-source"), bound));
    // No Trash of its own can be made there, so the item is copied into the home trash.
    tree.file("bound/.Trash-" + std::to_string(::geteuid()), "in the Trash folder's place");
    const Path file = tree.sizedFile("bound/big.bin", 4 << 20, 4);
    const std::string contents = tree.read("bound/big.bin");
    ASSERT_TRUE(killedMidCopy([&](const Write& write) {
        TrashSystemCalls calls = TrashSystemCalls::real();
        calls.writeCopy = write;
        (void)moveToTrash(file, calls);
    }));
    EXPECT_EQ(tree.read("bound/big.bin"), contents);
    for (const auto& name : namesIn(tree.trash() / "files")) {
        EXPECT_TRUE(isAbandonedStagingName(name)) << name;
    }
    EXPECT_TRUE(namesIn(tree.trash() / "info").empty());

    // The next trashing into that Trash clears what the killed one left, and this one completes.
    TrashedItem where;
    ASSERT_FALSE(localFileSystem().trashItem(file, {}, where));
    EXPECT_EQ(tree.trashedNames(), std::vector<std::string>{"big.bin"});
    EXPECT_EQ(tree.read("../home/.local/share/Trash/files/big.bin"), contents);
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace
} // namespace nuvato
