// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/file_system.h"
#include "core/platform/trash.h"
#include "support/mount_namespace.h"
#include "support/temp_tree.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace nuvato {
namespace {

using test::readFile;
using test::TempTree;

// Trashes items, restores them through the TrashedItem that trashItem filled in, and checks both
// the item and the Trash's records afterwards. A successful restore takes away the trashed file,
// its info file and a folder's directorysizes line; a refused one leaves them all in place, so the
// same record can be used again. The last test is about identities instead: which file system id,
// inode and size are reported for files and links.
TEST(RestoreFromTrash, PutsFilesAndFoldersBackAndOnlyThenForgetsThem) {
    TempTree tree;
    tree.file("a.txt", "a");
    tree.file("Project/inside.txt", "inside");
    TrashedItem file;
    TrashedItem folder;
    ASSERT_FALSE(localFileSystem().trashItem(tree.path("a.txt"), {}, file));
    ASSERT_FALSE(localFileSystem().trashItem(tree.path("Project"), {}, folder));
    // Makes sure the folder's line exists now, or its absence after the restore would prove
    // nothing.
    ASSERT_NE(readFile(tree.trash() / "directorysizes").find(" Project\n"), std::string::npos);

    ASSERT_FALSE(localFileSystem().restoreFromTrash(file, tree.path("a.txt")));
    ASSERT_FALSE(localFileSystem().restoreFromTrash(folder, tree.path("Project")));
    EXPECT_EQ(tree.read("a.txt"), "a");
    EXPECT_EQ(tree.read("Project/inside.txt"), "inside");
    EXPECT_TRUE(tree.trashedNames().empty());
    EXPECT_FALSE(std::filesystem::exists(file.info));
    EXPECT_FALSE(std::filesystem::exists(folder.info));
    EXPECT_EQ(readFile(tree.trash() / "directorysizes").find("Project"), std::string::npos);
}

TEST(RestoreFromTrash, TakenPlaceOrForeignRecordChangesNothing) {
    TempTree tree;
    tree.file("a.txt", "trashed");
    TrashedItem where;
    ASSERT_FALSE(localFileSystem().trashItem(tree.path("a.txt"), {}, where));
    // A new file takes the old place, so a restore that did not look first would overwrite it.
    tree.file("a.txt", "new one");
    const Path elsewhere = tree.file("elsewhere.trashinfo", "not the Trash's");

    struct Case {
        const char* label;
        TrashedItem item;
        std::errc expected;
    };
    // Both bad records are copies of the good one with a single field changed, so the refusal can
    // be put down to that field.
    TrashedItem foreignInfo = where;
    foreignInfo.info = elsewhere;
    TrashedItem otherFolder = where;
    otherFolder.trashFolder = tree.work();
    const std::vector<Case> cases = {
        {"place taken", where, std::errc::file_exists},
        {"info file of another item", foreignInfo, std::errc::invalid_argument},
        {"not in the named Trash", otherFolder, std::errc::invalid_argument},
    };
    // The cases share one trashed item. Each refusal must leave everything as it was, or the next
    // case and the final restore would have nothing to work on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The place is taken in all three cases, yet the two bad records give invalid_argument, so
        // a record that does not fit is reported ahead of a taken place.
        EXPECT_EQ(localFileSystem().restoreFromTrash(c.item, tree.path("a.txt")), c.expected);
        EXPECT_EQ(tree.read("a.txt"), "new one");
        EXPECT_EQ(readFile(where.file), "trashed");
        EXPECT_TRUE(std::filesystem::exists(where.info));
        EXPECT_TRUE(std::filesystem::exists(elsewhere));
    }
    // Elsewhere, it comes back.
    ASSERT_FALSE(localFileSystem().restoreFromTrash(where, tree.path("a (2).txt")));
    EXPECT_EQ(tree.read("a (2).txt"), "trashed");
    EXPECT_FALSE(std::filesystem::exists(where.info));
}

TEST(RestoreFromTrash, AcrossFileSystemsByAStagedCopy) {
    // The tree outlives the mount on it: a folder still mounted cannot be removed with it.
    TempTree tree;
    test::PrivateMounts mounts;
    if (!mounts.available()) {
        GTEST_SKIP() << "cannot make mounts here: " << mounts.reason();
    }
    tree.file("Project/sub/inside.txt", "inside");
    TrashedItem where;
    ASSERT_FALSE(localFileSystem().trashItem(tree.path("Project"), {}, where));
    // Mounted after the trashing, so the item lies in the Trash on one device and its target is on
    // another. A rename cannot cross that border, which forces the copy.
    ASSERT_TRUE(mounts.tmpfs(tree.path("other")));
    ASSERT_FALSE(localFileSystem().restoreFromTrash(where, tree.path("other/Project")));
    EXPECT_EQ(tree.read("other/Project/sub/inside.txt"), "inside");
    // Nothing but the finished folder may be left: a staging copy under another name would show up
    // here.
    EXPECT_EQ(tree.names("other"), std::vector<std::string>{"Project"});
    EXPECT_TRUE(tree.trashedNames().empty());
    EXPECT_FALSE(std::filesystem::exists(where.info));
}

TEST(ItemIdentityOnDisk, FileSystemIdIsTheFoldersAndLinksDescribeThemselves) {
    TempTree tree;
    tree.file("a.txt", "a");
    tree.file("sub/b.txt", "bb");
    tree.symlink("link", "a.txt");
    struct statfs fs {};
    ASSERT_EQ(::statfs(tree.work().c_str(), &fs), 0);
    std::uint32_t words[2];
    // The members of f_fsid have no portable names, so its bytes are copied into two 32-bit words.
    // The first becomes the upper half: words 1 and 2 give 4294967298.
    std::memcpy(words, &fs.f_fsid, sizeof words);
    const std::uint64_t expected = (static_cast<std::uint64_t>(words[0]) << 32) | words[1];
    ItemIdentity a;
    ItemIdentity b;
    ItemIdentity link;
    ASSERT_FALSE(localFileSystem().identity(tree.path("a.txt"), a));
    ASSERT_FALSE(localFileSystem().identity(tree.path("sub/b.txt"), b));
    ASSERT_FALSE(localFileSystem().identity(tree.path("link"), link));
    EXPECT_EQ(a.fileSystemId, expected);
    EXPECT_EQ(b.fileSystemId, expected);
    EXPECT_EQ(link.fileSystemId, expected);
    EXPECT_EQ(b.size, 2);
    // The link has an inode of its own, so identity describes the link and does not follow it to
    // a.txt.
    EXPECT_NE(link.inode, a.inode);
    EXPECT_EQ(localFileSystem().identity(tree.path("missing"), a),
              std::errc::no_such_file_or_directory);
}

} // namespace
} // namespace nuvato
