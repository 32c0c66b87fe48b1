// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/file_system.h"
#include "core/platform/staged_copy.h"
#include "core/platform/trash.h"
#include "core/platform/trash_info.h"
#include "support/mount_namespace.h"
#include "support/temp_tree.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvato {
namespace {

using test::readFile;
using test::TempTree;

// Trashes items on real mounts and checks which Trash receives them and what is recorded there.
// Files are put on a bind mount or a tmpfs inside a temporary tree, go through trashItem, and are
// then looked for in the volume's own Trash or the home trash. Inode numbers tell a rename from a
// copy, and the info file shows whether the path was stored relative to the mount or in full. The
// fixture skips its tests where mounts cannot be made.
std::string uidText() {
    return std::to_string(::geteuid());
}

// Finds the Path line of an info file and decodes it; no value means there is no such line. The
// search text begins with a newline, so a key that merely ends in Path= is not taken for it.
std::optional<std::string> recordedPath(const Path& info) {
    const std::string text = readFile(info);
    const auto at = text.find("\nPath=");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    // Six is the length of the newline plus "Path=". If no newline follows the value, find gives
    // npos and substr stops at the end of the text.
    const auto start = at + 6;
    return percentDecodePath(text.substr(start, text.find('\n', start) - start));
}

// Uses lstat, so for a link this would be the link's own inode and not its target's.
std::uint64_t inodeOf(const Path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

// A folder that cannot be opened gives an empty list instead of an exception. Names are sorted
// because a directory is listed in no fixed order.
std::vector<std::string> namesIn(const Path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Trees with mounts of their own: a tmpfs (another device) and a bind mount of a folder of the
// home trash's own file system (the same device, another mount).
class TrashOnMounts : public testing::Test {
protected:
    // Skipping here, and not in the constructor, keeps the test body from running.
    void SetUp() override {
        if (!mounts.available()) {
            GTEST_SKIP() << "cannot make mounts here: " << mounts.reason();
        }
    }

    // Declared before mounts and so destroyed after it: the tree has to outlive what is mounted on
    // it.
    TempTree tree;
    test::PrivateMounts mounts;
};

TEST_F(TrashOnMounts, BindMountUsesItsOwnTrashByRename) {
    const Path bound = tree.path("bound");
    ASSERT_TRUE(mounts.bind(tree.folder("bound-source"), bound));
    const Path file = tree.file("bound/dir/movie.mp4", "whole movie");
    tree.file("bound/dir/Album/track.flac", "track");
    // Taken before the move. A rename keeps the inode, whereas a copy would be a new file with its
    // own.
    const auto inode = inodeOf(file);

    TrashedItem where;
    ASSERT_FALSE(localFileSystem().trashItem(file, {}, where));
    const Path own = bound / (".Trash-" + uidText());
    EXPECT_EQ(where.trashFolder, own);
    EXPECT_EQ(inodeOf(own / "files" / "movie.mp4"), inode); // renamed, not copied
    // In a volume's Trash the path is relative to the top of the mount, so bound/dir/movie.mp4 is
    // stored as dir/movie.mp4.
    EXPECT_EQ(recordedPath(where.info), std::optional<std::string>("dir/movie.mp4"));
    // A folder goes the same way, which a copy into the home trash could not do.
    ASSERT_FALSE(localFileSystem().trashItem(tree.path("bound/dir/Album"), {}, where));
    EXPECT_EQ(readFile(own / "files" / "Album" / "track.flac"), "track");
    // A line in directorysizes ends with the folder's name, so the space and the newline pin down
    // the whole name.
    EXPECT_NE(readFile(own / "directorysizes").find(" Album\n"), std::string::npos);
    EXPECT_EQ(namesIn(own / "files"), (std::vector<std::string>{"Album", "movie.mp4"}));
    EXPECT_TRUE(tree.trashedNames().empty());
}

TEST_F(TrashOnMounts, OtherFileSystemUsesItsOwnTrash) {
    const Path volume = tree.path("volume");
    ASSERT_TRUE(mounts.tmpfs(volume));
    const Path file = tree.file("volume/a/b.txt", "b");
    TrashedItem where;
    ASSERT_FALSE(localFileSystem().trashItem(file, {}, where));
    EXPECT_EQ(where.file, volume / (".Trash-" + uidText()) / "files" / "b.txt");
    EXPECT_EQ(recordedPath(where.info), std::optional<std::string>("a/b.txt"));
    EXPECT_TRUE(tree.trashedNames().empty());
    // Its Trash is a Trash: what is in it is not trashed again.
    EXPECT_EQ(localFileSystem().trashItem(where.file), std::errc::operation_not_permitted);
}

TEST_F(TrashOnMounts, BindMountWithoutATrashOfItsOwnCopiesWholeIntoTheHomeTrash) {
    const Path bound = tree.path("bound");
    ASSERT_TRUE(mounts.bind(tree.folder("bound-source"), bound));
    // A plain file holds the name the Trash folder would need, so no Trash can be made on this
    // mount and the home trash has to serve.
    tree.file("bound/.Trash-" + uidText(), "a file in the Trash folder's place");
    const Path file = tree.sizedFile("bound/big.bin", 3 << 20, 3);
    const std::string contents = readFile(file);
    TrashedItem where;
    ASSERT_FALSE(localFileSystem().trashItem(file, {}, where));
    EXPECT_EQ(where.file, tree.trash() / "files" / "big.bin");
    EXPECT_EQ(readFile(where.file), contents);
    // The home trash stores the full path, unlike the volume trashes above.
    EXPECT_EQ(recordedPath(where.info), std::optional<std::string>(file.native()));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(tree.trashedNames(), std::vector<std::string>{"big.bin"});
}

} // namespace
} // namespace nuvato
