// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/create_folder.h"
#include "core/platform/mount_table.h"
#include "core/platform/trash_matcher.h"
#include "support/mount_namespace.h"
#include "support/temp_tree.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace nuvato {
namespace {

using Place = TrashMatcher::Place;
using test::TempTree;

// Checks that a TrashMatcher tells trash folders and the state folder from live ones, and that a
// mount table is parsed field by field. The fixture points XDG_STATE_HOME into a temporary tree,
// the cases lay out folders there, and the matcher is asked by identity (isTrashFolder,
// isNeverWalk) or by path (placeOf). Identities are taken with stat, which follows links, so two
// spellings of one folder give one FileId. Whether the folders exist before the matcher is built
// matters: some cases make them first, others only afterwards. The case with real mounts is
// skipped where a private mount namespace cannot be had.
FileId idOf(const Path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::string uidText() {
    return std::to_string(::geteuid());
}

// A test tree whose state folder is inside it too.
class MatcherTree : public testing::Test {
protected:
    // Runs before the test body, so a matcher built there already finds the changed variable. The
    // old value is copied into a string because the pointer from getenv may not survive the setenv
    // below.
    MatcherTree() {
        if (const char* saved = std::getenv("XDG_STATE_HOME")) {
            savedState_ = saved;
        }
        setenv("XDG_STATE_HOME", (tree.home() / ".local" / "state").c_str(), 1);
    }
    // Puts the environment back for the tests that follow in the same process. A variable that was
    // unset is removed again, since an empty value is not the same as none.
    ~MatcherTree() override {
        if (savedState_) {
            setenv("XDG_STATE_HOME", savedState_->c_str(), 1);
        } else {
            unsetenv("XDG_STATE_HOME");
        }
    }

    // Names the folder without making it; a test that needs it on disk creates it, before or after
    // building its matcher.
    [[nodiscard]] Path stateFolder() const {
        return tree.home() / ".local" / "state" / "nuvato-organize";
    }
    // create_directories accepts folders that exist already, so this may be called again on the
    // same tree, as the loop over replaced folders does.
    void makeTrash() {
        std::filesystem::create_directories(tree.trash() / "files" / "Project" / "sub");
        std::filesystem::create_directories(tree.trash() / "info");
    }

    TempTree tree;

private:
    // Empty when XDG_STATE_HOME was not set at the start, which tells the destructor to unset it.
    std::optional<std::string> savedState_;
};

// The two questions differ: isTrashFolder is true for the Trash with its files and info folders,
// while isNeverWalk is true for these and for the state folder as well.
TEST_F(MatcherTree, KnowsTheHomeTrashAndStateFolderByIdentity) {
    makeTrash();
    std::filesystem::create_directories(stateFolder() / "journal");
    const Path live = tree.folder("live");
    const TrashMatcher matcher;

    for (const Path& folder : {tree.trash(), tree.trash() / "files", tree.trash() / "info"}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(matcher.isTrashFolder(idOf(folder)));
        EXPECT_TRUE(matcher.isNeverWalk(idOf(folder)));
    }
    EXPECT_FALSE(matcher.isTrashFolder(idOf(stateFolder())));
    EXPECT_TRUE(matcher.isNeverWalk(idOf(stateFolder())));
    // The home and the parent of the Trash hold live items too, so marking either would hide far
    // more than the Trash. Project lies inside files/ yet has no mark of its own, as the matcher
    // knows the top folders and not their contents.
    for (const Path& folder :
         {live, tree.home(), tree.trash().parent_path(), tree.trash() / "files" / "Project"}) {
        SCOPED_TRACE(folder);
        EXPECT_FALSE(matcher.isNeverWalk(idOf(folder))); // inside is judged by the walk skipping
    }
}

// placeOf has to judge where a path really leads, not how it is written. The same Trash is
// therefore reached directly, through a link to it, below such a link, through a link into it and
// by way of "..".
TEST_F(MatcherTree, ChosenFolderInATrashIsFoundHoweverItIsSpelt) {
    makeTrash();
    std::filesystem::create_directories(stateFolder() / "journal");
    tree.file("live/a.txt");
    tree.symlink("TL", tree.trash());
    tree.symlink("inside-link", tree.trash() / "files" / "Project");
    // A link to a live folder guards against the opposite mistake, taking whatever is reached
    // through a link for trash.
    tree.symlink("links/to-live", tree.path("live"));
    const TrashMatcher matcher;

    struct Case {
        const char* label;
        Path folder;
        Place expected;
    };
    const std::vector<Case> cases = {
        {"the Trash", tree.trash(), Place::trash},
        {"deep inside files", tree.trash() / "files" / "Project" / "sub", Place::trash},
        {"a link to the Trash", tree.path("TL"), Place::trash},
        {"a folder below a link to the Trash", tree.path("TL/files/Project"), Place::trash},
        {"a link to a folder inside the Trash", tree.path("inside-link"), Place::trash},
        {"a second spelling", tree.path("../home/./.local/share/Trash/files"), Place::trash},
        {"the state folder", stateFolder() / "journal", Place::stateFolder},
        {"a live folder", tree.path("live"), Place::elsewhere},
        {"a live folder through a link", tree.path("links/to-live"), Place::elsewhere},
        {"a live file", tree.path("live/a.txt"), Place::elsewhere},
        {"a folder holding the Trash", tree.home(), Place::elsewhere},
        {"a missing folder", tree.path("missing"), Place::elsewhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(matcher.placeOf(c.folder), c.expected);
    }
    // Made after the matcher and through a spelling with "..", then asked for by its plain path.
    // The answer has to come from the folders above the file, as the matcher cannot have seen it
    // when it was built.
    tree.file("../home/.local/share/Trash/files/Project/sub/old.txt");
    EXPECT_TRUE(matcher.isInsideTrash(tree.trash() / "files" / "Project" / "sub" / "old.txt"));
}

TEST_F(MatcherTree, DataFolderInsideAChosenFolderHidesItsTrashByIdentity) {
    // XDG_DATA_HOME inside the chosen folder, reached there by a path the environment never names.
    const Path data = tree.folder("chosen/data");
    // Has to be set before the matcher is built, so that data/Trash is the home trash it learns.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    std::filesystem::create_directories(data / "Trash" / "files");
    std::filesystem::create_directories(data / "Trash" / "info");
    tree.symlink("chosen-link", tree.path("chosen"));
    const TrashMatcher matcher;
    // The chosen folder merely holds the Trash, so it counts as elsewhere and may be walked. The
    // walk then depends on the next check to stop at the Trash.
    EXPECT_EQ(matcher.placeOf(tree.path("chosen-link")), Place::elsewhere);
    // The path goes through chosen-link and so shares no prefix with XDG_DATA_HOME. Device and
    // inode are the same either way, which is why identity finds it where comparing text would
    // not.
    EXPECT_TRUE(matcher.isNeverWalk(idOf(tree.path("chosen-link/data/Trash"))));
    EXPECT_EQ(matcher.placeOf(tree.path("chosen-link/data/Trash/files")), Place::trash);
}

TEST_F(MatcherTree, TrashMadeAfterTheRunBeganIsStillKnown) {
    const TrashMatcher matcher;
    ASSERT_FALSE(std::filesystem::exists(tree.trash()));
    // A false result means no error. These folders are made by the platform's own function, and
    // the matcher must know them at once, with no waiting as in the next test.
    ASSERT_FALSE(createFolderWithParents(tree.trash() / "files"));
    ASSERT_FALSE(createFolderWithParents(stateFolder() / "journal"));
    EXPECT_TRUE(matcher.isNeverWalk(idOf(tree.trash())));
    EXPECT_TRUE(matcher.isNeverWalk(idOf(tree.trash() / "files")));
    EXPECT_TRUE(matcher.isNeverWalk(idOf(stateFolder())));
    EXPECT_EQ(matcher.placeOf(stateFolder() / "journal"), Place::stateFolder);
}

TEST_F(MatcherTree, TrashMadeByAnotherProgramIsKnownWithinASecond) {
    const TrashMatcher matcher;
    std::filesystem::create_directories(tree.trash() / "files"); // not through the platform
    // Slightly more than the second the test's name allows, so a matcher that notices foreign
    // changes with up to one second's delay has had time to do so.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_TRUE(matcher.isNeverWalk(idOf(tree.trash() / "files")));
}

// A matcher built again (as a long run does every little while) may keep the verdicts of the old
// one only while both know the very same folders.
TEST_F(MatcherTree, MatchersAgreeOnlyWhileTheirFoldersAreTheSame) {
    const struct {
        const char* name;
        // No value means the pass changes nothing, and then the two matchers must agree.
        std::optional<Path> replaced; // renamed away, a new folder made in its place
    } cases[] = {
        {"nothing changed", std::nullopt},
        {"the Trash replaced", tree.trash()},
        {"its files/ replaced", tree.trash() / "files"},
        {"the state folder replaced", stateFolder()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The passes share one tree, so what the pass before replaced is completed here: a new
        // Trash was left without files/ and info/. This must come before the earlier matcher is
        // built, or the repair itself would look like a change.
        makeTrash();
        std::filesystem::create_directories(stateFolder());
        const TrashMatcher earlier;
        if (c.replaced) {
            // Renaming keeps the old folder and its inode in existence, so the new one is sure to
            // get another number. After a deletion the file system could hand out the same inode
            // again and the two would look alike.
            std::filesystem::rename(*c.replaced, c.replaced->native() + " (old)");
            std::filesystem::create_directories(*c.replaced);
        }
        const TrashMatcher later;
        EXPECT_EQ(later.knowsTheSameFoldersAs(earlier), !c.replaced.has_value());
        EXPECT_TRUE(later.knowsTheSameFoldersAs(later));
    }
}

TEST_F(MatcherTree, GivenFoldersOnly) {
    const Path trash = tree.folder("own-trash/files");
    const Path other = tree.folder("other");
    // Built from a given list instead of the environment. The list names own-trash, and its files
    // folder is recognised along with it, while the tree's home is not.
    const TrashMatcher matcher({trash.parent_path()}, {});
    EXPECT_TRUE(matcher.isTrashFolder(idOf(trash)));
    EXPECT_FALSE(matcher.isTrashFolder(idOf(other)));
    EXPECT_FALSE(matcher.isTrashFolder(idOf(tree.home())));
}

// Volume trashes at the top of real mounts, made in a mount namespace of the test's own.
TEST_F(MatcherTree, EveryMountsTrashFoldersAreKnown) {
    test::PrivateMounts mounts;
    if (!mounts.available()) {
        GTEST_SKIP() << "cannot make mounts here: " << mounts.reason();
    }
    const Path volume = tree.path("volume");
    // The bind mount shows a folder of the tree's own file system at a second place: the device
    // stays the same and the mount differs. The tmpfs is another device altogether.
    const Path bound = tree.path("bound");
    ASSERT_TRUE(mounts.tmpfs(volume));
    ASSERT_TRUE(mounts.bind(tree.folder("bound-source"), bound));
    // A volume can hold a user's trash in two forms, .Trash-UID at its top or a UID folder inside
    // a shared .Trash. For user 1000 these are .Trash-1000 and .Trash/1000.
    const Path own = volume / (".Trash-" + uidText());
    std::filesystem::create_directories(own / "files" / "old");
    std::filesystem::create_directories(own / "info");
    const Path shared = volume / ".Trash";
    std::filesystem::create_directories(shared / uidText() / "files");
    ::chmod(shared.c_str(), 01777);
    const Path boundTrash = bound / (".Trash-" + uidText());
    std::filesystem::create_directories(boundTrash / "files");
    std::filesystem::create_directories(volume / "live");
    const TrashMatcher matcher;

    // The shared .Trash counts as a trash folder itself, not just the user's folder within it.
    for (const Path& folder : {own, own / "files", own / "info", shared, shared / uidText(),
                               shared / uidText() / "files", boundTrash, boundTrash / "files"}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(matcher.isTrashFolder(idOf(folder)));
    }
    EXPECT_FALSE(matcher.isNeverWalk(idOf(volume / "live")));
    EXPECT_FALSE(matcher.isNeverWalk(idOf(volume)));
    EXPECT_EQ(matcher.placeOf(own / "files" / "old"), Place::trash);
    EXPECT_EQ(matcher.placeOf(volume / "live"), Place::elsewhere);
    // The bound folder's own Trash seen through the folder it was bound from.
    EXPECT_EQ(matcher.placeOf(tree.path("bound-source") / (".Trash-" + uidText()) / "files"),
              Place::trash);
}

TEST(MountTable, ReadsEveryFieldAndUnescapesPaths) {
    // The optional fields before the lone dash vary in number: none in the first line, one in the
    // second, two in the third. The file system type can therefore be found by the dash but not by
    // counting from the left.
    const std::string text =
        "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
        "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "68 67 254:0 /tmp/src /mnt/with\\040space\\134and\\011tab rw master:2 shared:3 - ext4 "
        "/dev/vda rw\n"
        "garbage line\n"
        "70 28 8:17 / /media/usb rw - vfat /dev/sdb1 rw";
    const auto mounts = parseMountTable(text);
    // Five lines go in and the garbage one is dropped without spoiling the line after it. The last
    // line has no newline at its end and still counts.
    ASSERT_EQ(mounts.size(), 4U);
    EXPECT_EQ(mounts[0].mountId, 22U);
    EXPECT_EQ(mounts[0].fileSystemType, "proc");
    EXPECT_EQ(mounts[1].mountPoint, "/");
    EXPECT_EQ(mounts[1].device, mounts[2].device);
    // The table writes special characters as a backslash and three octal digits: 040 is a space,
    // 134 a backslash and 011 a tab.
    EXPECT_EQ(mounts[2].mountPoint, "/mnt/with space\\and\ttab");
    EXPECT_EQ(mounts[2].fileSystemType, "ext4");
    EXPECT_EQ(mounts[3].mountPoint, "/media/usb");
    // Major and minor number are packed into one value: 8:17 gives 8 * 256 + 17 = 2065.
    EXPECT_EQ(mounts[3].device, (8U << 8) | 17U);
    EXPECT_TRUE(isPseudoFileSystem("proc"));
    EXPECT_FALSE(isPseudoFileSystem("ext4"));

    // This process's own table holds the mount of "/", and statx names the same mount.
    const auto own = readMountTable();
    ItemMount root;
    ASSERT_FALSE(itemMountOf("/", true, root));
    ASSERT_TRUE(root.mountId.has_value());
    EXPECT_TRUE(root.isMountRoot);
    // The id is compared as well as the path, because several mounts can lie on top of each other
    // at "/".
    EXPECT_TRUE(std::any_of(own.begin(), own.end(), [&](const MountEntry& m) {
        return m.mountId == *root.mountId && m.mountPoint == "/";
    }));
}

} // namespace
} // namespace nuvato
