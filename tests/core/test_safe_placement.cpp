// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/safe_placement.h"
#include "support/faulty_file_system.h"
#include "support/temp_tree.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace nuvato {
namespace {

using test::FaultyFileSystem;
using Op = FaultyFileSystem::Op;

// Runs a block with the current folder changed, and changes it back.
class CurrentFolder {
public:
    // The old folder is saved before the change. If the change throws, no object exists and the
    // destructor does not run, so nothing has to be undone. The current folder belongs to the
    // whole process, not to one thread.
    explicit CurrentFolder(const Path& folder) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    // Runs on each way out of the block, including a failed ASSERT. The saved folder must still
    // exist then: current_path throws if it cannot enter it, and a throw from a destructor ends
    // the program.
    ~CurrentFolder() { std::filesystem::current_path(saved_); }

private:
    Path saved_;
};

TEST(StandardizedPath, ResolvesDotsAndSeparatorsLexically) {
    // The path is worked out from its text alone: empty and "." parts drop out, and ".." removes
    // the part before it or does nothing at the root. "/a/./b/../c//" loses the dot, then "b" with
    // its "..", and becomes "/a/c".
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/"},
        {"///", "/"},
        {"/..", "/"},
        {"/../..", "/"},
        {"/a/b/", "/a/b"},
        {"//a//b//", "/a/b"},
        {"/a/./b/../c//", "/a/c"},
        {"/a/b/..", "/a"},
        {"/a/b/../..", "/"},
        {"/a/.../b", "/a/.../b"}, // three dots is a name
        {"/a/.hidden/./b", "/a/.hidden/b"},
        {"/Users/ann/../../System/Library", "/System/Library"},
        {"/caf\xe9/x/..", "/caf\xe9"}, // bytes kept as they are
    };
    for (const auto& [given, standardized] : cases) {
        EXPECT_EQ(standardizedPath(given).native(), standardized) << given;
    }
}

TEST(StandardizedPath, RelativeIsTakenFromTheCurrentFolder) {
    test::TempTree tree;
    const Path base = tree.folder("base");
    // Declared after the tree and so destroyed before it, which means the process has left the
    // folder by the time the tree goes.
    const CurrentFolder inside(base);
    // Read back from the system instead of using base, since the system may report another
    // spelling when the temporary folder is itself reached through a link.
    const Path current = std::filesystem::current_path();
    EXPECT_EQ(standardizedPath("x/../y/"), current / "y");
    EXPECT_EQ(standardizedPath("."), current);
    // An empty path means the current folder, as "." does.
    EXPECT_EQ(standardizedPath(""), current);
    EXPECT_EQ(standardizedPath(".."), current.parent_path());
}

TEST(SafeRoot, ProtectedFoldersAndEverythingBelowAreRefused) {
    // Names are compared part by part from the root, so "/LibraryX" and "/etcetera" are not caught
    // by "/Library" and "/etc", and "/Users/ann/Library" is not caught either. Dots are resolved
    // first: "/Users/ann/../../System/Library" is judged as "/System/Library".
    const std::pair<const char*, bool> cases[] = {
        {"/", false},
        {"/usr", false},
        {"/usr/", false},
        {"/usr/local/share", false},
        {"/Users/ann/usr", true},
        {"/Users/ann/../../System/Library", false},
        {"/System", false},
        {"/Library", false},
        {"/Library/Caches", false},
        {"/LibraryX", true},
        {"/Users/ann/Library", true},
        {"/private", false},
        {"/private/var/tmp", false},
        {"/bin", false},
        {"/sbin", false},
        {"/binaries", true},
        {"/USR", true}, // exact, case-sensitive
        {"/usr/../home/ann", true},
        {"/home/ann/../..", false}, // that is "/"
        // The operating system's own folders on Linux.
        {"/etc", false},
        {"/etc/ssh", false},
        {"/boot", false},
        {"/dev", false},
        {"/dev/shm", false},
        {"/proc", false},
        {"/proc/self", false},
        {"/sys", false},
        {"/run", false},
        {"/run/user/1000", false},
        {"/lib", false},
        {"/lib32", false},
        {"/lib64", false},
        {"/libx32", false},
        {"/etcetera", true},
        {"/library", true},
        {"/home/ann/etc", true},
    };
    for (const auto& [folder, safe] : cases) {
        EXPECT_EQ(lightningSafeRoot(folder), safe) << folder;
    }
}

TEST(SafeRoot, AFolderReachedThroughALinkIsJudgedByWhereItLeads) {
    test::TempTree tree;
    tree.folder("real/photos");
    tree.symlink("toUsr", "/usr");
    tree.symlink("toRoot", "/");
    tree.symlink("toEtc", "/etc");
    tree.symlink("toLib", "/lib");             // itself a link on merged-/usr systems
    tree.symlink("chain", tree.path("toUsr")); // a link to a link
    // Going up from the root stays at the root, so surplus steps do no harm and the link ends at
    // "/".
    tree.symlink("climb", "../../../../../../../../../../..");
    tree.symlink("deepUsr", "/usr/share");
    tree.symlink("toPhotos", tree.path("real/photos"));
    // A relative target counts from the folder that holds the link, not from the current folder.
    tree.symlink("relativePhotos", "real/photos");

    // A link counts wherever it stands in the path: in "toUsr/share" it is the first part below
    // the fixture. In "toUsr/not-there-yet" the last part does not exist, but the part that does
    // already leads into /usr.
    const std::pair<Path, bool> cases[] = {
        {tree.path("real/photos"), true},
        {tree.path("toPhotos"), true},
        {tree.path("relativePhotos"), true},
        {tree.path("toUsr"), false},
        {tree.path("toUsr/"), false},
        {tree.path("toUsr/share"), false},
        {tree.path("toRoot"), false},
        {tree.path("toEtc"), false},
        {tree.path("toLib"), false},
        {tree.path("chain"), false},
        {tree.path("chain/lib"), false},
        {tree.path("climb"), false},
        {tree.path("toUsr/not-there-yet"), false},
        // Read literally, "deepUsr/.." is the fixture folder; walked as given it is /usr.
        {tree.path("deepUsr/.."), false},
    };
    for (const auto& [folder, safe] : cases) {
        EXPECT_EQ(lightningSafeRoot(folder), safe) << folder;
    }
}

// "/opt" and "/var" hold the system's software and its services' data, whole; "/var/tmp" is for
// anyone's scratch files; "/srv" and "/home" hold users' own folders, so only they are refused.
TEST(SafeRoot, OptAndVarWholeSrvAndHomeThemselves) {
    // "/var/tmp" is an exception inside a refused folder and must match as a whole name, so
    // "/var/tmpx" stays refused. "/home/ann/.." comes out as "/home" itself and is refused,
    // although folders below it are allowed.
    const std::pair<const char*, bool> cases[] = {
        {"/opt", false},         {"/opt/tool/data", false}, {"/var", false},
        {"/var/lib", false},     {"/var/tmp", true},        {"/var/tmp/scratch", true},
        {"/var/tmpx", false},    {"/srv", false},           {"/srv/", false},
        {"/srv/share", true},    {"/home", false},          {"/home/ann/Downloads", true},
        {"/home/ann/..", false}, {"/optional", true},
    };
    for (const auto& [folder, safe] : cases) {
        EXPECT_EQ(lightningSafeRoot(folder), safe) << folder;
    }
}

// A dangling link leads nowhere yet, but a folder made through it later would be made there.
TEST(SafeRoot, ADanglingLinkIsJudgedByItsText) {
    test::TempTree tree;
    tree.symlink("toOpt", "/opt/not-there-yet");
    // Two levels are absent here, so the check has to reach /var from the link's text and not stop
    // at the first part it cannot find.
    tree.symlink("toVarNew", "/var/not-there-yet/deeper");
    tree.symlink("toScratch", "/var/tmp/not-there-yet");
    tree.symlink("toMine", "mine/not-there-yet");
    // A link to itself leads nowhere at all, and the answer for it is a refusal.
    tree.symlink("toLoop", "toLoop");
    // "toOpt/below" goes on past the dangling link, so the rest of the path has to be judged from
    // the link's target.
    const std::pair<Path, bool> cases[] = {
        {tree.path("toOpt"), false},    {tree.path("toOpt/below"), false},
        {tree.path("toVarNew"), false}, {tree.path("toScratch"), true},
        {tree.path("toMine"), true},    {tree.path("toLoop"), false},
    };
    for (const auto& [folder, safe] : cases) {
        EXPECT_EQ(lightningSafeRoot(folder), safe) << folder;
    }
}

// The check reads the disk through the engine's file system, so a fault there is a fault of it.
TEST(SafeRoot, ReachesTheDiskThroughTheFileSystemGiven) {
    test::TempTree tree;
    tree.symlink("toOpt", "/opt/not-there-yet");
    FaultyFileSystem fs;
    EXPECT_FALSE(lightningSafeRoot(tree.path("toOpt"), fs));
    // Without this count, a check that went straight to the disk would pass the line above just as
    // well.
    EXPECT_GT(fs.calls(Op::status), 0u);
    fs.failOn(Op::status, tree.path("toOpt"), std::errc::io_error);
    // Where the link cannot be read, nothing leads into /opt: the folder is judged missing later.
    EXPECT_TRUE(lightningSafeRoot(tree.path("toOpt"), fs));
}

TEST(SafeRoot, RelativeFoldersAreJudgedFromTheCurrentFolder) {
    test::TempTree tree;
    tree.folder("mine");
    {
        // The inner block ends the change of folder, so the second block starts again from the
        // original one.
        const CurrentFolder inside("/usr");
        EXPECT_FALSE(lightningSafeRoot("."));
        EXPECT_FALSE(lightningSafeRoot("share"));
        // The parent of /usr is "/", which is refused in its own right.
        EXPECT_FALSE(lightningSafeRoot(".."));
        // An absolute path is judged the same wherever the process stands.
        EXPECT_TRUE(lightningSafeRoot(tree.path("mine")));
    }
    {
        const CurrentFolder inside(tree.work());
        EXPECT_TRUE(lightningSafeRoot("mine"));
        EXPECT_TRUE(lightningSafeRoot("."));
    }
}

class UniqueDestinationTest : public ::testing::Test {
protected:
    // Makes a new numbered folder for each call, so the files of one case cannot take names in the
    // next. The present names are created first, then the free name is asked for.
    Path destination(const std::vector<std::string>& present, const std::string& sourceName) {
        const Path folder = tree.folder("target-" + std::to_string(++folders));
        for (const auto& name : present) {
            // The tree takes paths relative to itself, hence the folder's last part instead of its
            // full path.
            tree.file(folder.filename() / name, "x");
        }
        return lightningUniqueDestination(sourceName, folder, faulty);
    }

    test::TempTree tree;
    FaultyFileSystem faulty;
    int folders = 0;
};

TEST_F(UniqueDestinationTest, NumbersTheNameUntilItIsFree) {
    // The number goes before the last extension and starts at 2; the first free one wins.
    // "archive.tar.gz" splits into "archive.tar" and ".gz" and becomes "archive.tar (2).gz". A
    // name without an extension gets the number at its end, and so does one whose sole dot is the
    // first or last character.
    const struct {
        std::vector<std::string> present;
        std::string source;
        std::string expected;
    } cases[] = {
        {{}, "report.pdf", "report.pdf"},
        {{"other.pdf"}, "report.pdf", "report.pdf"},
        {{"report.pdf"}, "report.pdf", "report (2).pdf"},
        {{"report.pdf", "report (2).pdf"}, "report.pdf", "report (3).pdf"},
        {{"a.txt", "a (2).txt", "a (3).txt"}, "a.txt", "a (4).txt"},
        {{"a.txt", "a (3).txt"}, "a.txt", "a (2).txt"}, // a gap is filled
        {{"notes"}, "notes", "notes (2)"},              // no trailing dot
        {{"Makefile"}, "Makefile", "Makefile (2)"},
        {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar (2).gz"},
        {{"Tool.app"}, "Tool.app", "Tool (2).app"},
        {{"report.PDF"}, "report.PDF", "report (2).PDF"},
        // A leading dot starts the name, not an extension.
        {{".bashrc"}, ".bashrc", ".bashrc (2)"},
        {{".config.json"}, ".config.json", ".config (2).json"},
        {{"..."}, "...", "... (2)"},
        {{"draft."}, "draft.", "draft. (2)"},
        {{"my file.tar.xz", "my file.tar (2).xz"}, "my file.tar.xz", "my file.tar (3).xz"},
        {{"caf\xe9.txt"}, "caf\xe9.txt", "caf\xe9 (2).txt"},
        // Only that name is tested, not its numbered forms.
        {{"a (2).txt"}, "a.txt", "a.txt"},
    };
    for (const auto& c : cases) {
        const Path result = destination(c.present, c.source);
        EXPECT_EQ(result.filename().native(), c.expected) << c.source;
        // The counter still holds the number of the folder that the call above made, so this has
        // to come after destination().
        EXPECT_EQ(result.parent_path().filename().native(), "target-" + std::to_string(folders))
            << c.source;
    }
}

TEST_F(UniqueDestinationTest, AnyItemTakesTheName) {
    const Path folder = tree.folder("mixed");
    tree.folder("mixed/Tool.app/Contents");
    // Both links point at nothing. A test that followed them would report the names as free, yet
    // the links occupy them, so the answer has to be number 3.
    tree.symlink("mixed/dangling.txt", tree.path("nowhere"));
    tree.symlink("mixed/dangling (2).txt", tree.path("nowhere"));
    // A folder takes the name just as a file does, and its extension is split off in the same way.
    EXPECT_EQ(lightningUniqueDestination("Tool.app", folder, faulty), folder / "Tool (2).app");
    EXPECT_EQ(lightningUniqueDestination("dangling.txt", folder, faulty),
              folder / "dangling (3).txt");
}

TEST_F(UniqueDestinationTest, CreatesAndReservesNothing) {
    const Path folder = tree.folder("quiet");
    tree.file("quiet/a.txt", "x");
    const Path first = lightningUniqueDestination("a.txt", folder, faulty);
    // Asking twice gives the same answer, since the first call left no mark. A caller placing
    // several items has to use one name before asking for the next, or two of them get the same
    // destination.
    const Path second = lightningUniqueDestination("a.txt", folder, faulty);
    EXPECT_EQ(first, second);
    EXPECT_EQ(tree.names("quiet"), std::vector<std::string>{"a.txt"});
    // The names alone would not show a folder or file that was made and then removed; the call
    // counts do.
    EXPECT_EQ(faulty.calls(Op::createFolder) + faulty.calls(Op::moveItem), 0u);
}

// The checked form of placement folders, as a decorator that does not hold folders open gets it.
class WithoutHeldFolders final : public FileSystem {
public:
    using FileSystem::createFolder;
    using FileSystem::moveItem;
    using FileSystem::trashItem;

    // These overrides pass straight on to the local file system. openPlacementFolder and
    // moveItemInto are not among them, so the inherited versions run, and those are what the test
    // below wants to reach. Forwarding them too would make both of its forms the same.
    std::error_code listNames(const Path& f, std::vector<std::string>& n) override {
        return local().listNames(f, n);
    }
    std::error_code listEntries(const Path& f, bool h, std::vector<WalkEntry>& e) override {
        return local().listEntries(f, h, e);
    }
    std::error_code status(const Path& p, ItemStatus& s) override { return local().status(p, s); }
    std::error_code resourceValues(const Path& p, ResourceValues& v) override {
        return local().resourceValues(p, v);
    }
    std::error_code identity(const Path& p, ItemIdentity& i) override {
        return local().identity(p, i);
    }
    bool exists(const Path& p) override { return local().exists(p); }
    std::unique_ptr<DirectoryWalk> walk(const Path& r, const WalkOptions& o,
                                        std::error_code& ec) override {
        return local().walk(r, o, ec);
    }
    // Declaring one overload hides others of the same name in the base class; the using lines at
    // the top keep those callable on this type.
    std::error_code createFolder(const Path& f, const StepNote& n) override {
        return local().createFolder(f, n);
    }
    std::error_code moveItem(const Path& a, const Path& b, const StepNote& n) override {
        return local().moveItem(a, b, n);
    }
    std::error_code trashItem(const Path& i, const StepNote& n, TrashedItem& w) override {
        return local().trashItem(i, n, w);
    }
    std::error_code restoreFromTrash(const TrashedItem& i, const Path& t) override {
        return local().restoreFromTrash(i, t);
    }
    std::error_code removeEmptyFolder(const Path& f) override {
        return local().removeEmptyFolder(f);
    }
    std::unique_ptr<ReadHandle> openForReading(const Path& f, std::error_code& ec) override {
        return local().openForReading(f, ec);
    }
    std::error_code readWholeFile(const Path& f, std::size_t m, std::string& c) override {
        return local().readWholeFile(f, m, c);
    }
    std::error_code readPropertyList(const Path& f, PropertyListDictionary& d) override {
        return local().readPropertyList(f, d);
    }

private:
    // The same object serves as the "held open" form below, so the two forms differ just in the
    // calls that are not forwarded.
    static FileSystem& local() { return localFileSystem(); }
};

// Both forms refuse the same things: the local one holds each folder open, the checked one looks
// again before every move.
TEST(PlacementFolder, NeverLeadsThroughALinkOrAFolderSwappedForOne) {
    // Must outlive the table, which keeps a plain pointer to it.
    WithoutHeldFolders checked;
    const std::pair<const char*, FileSystem*> forms[] = {{"held open", &localFileSystem()},
                                                         {"checked", &checked}};
    for (const auto& [form, fs] : forms) {
        SCOPED_TRACE(form);
        // Each form gets a new tree, because the steps below build on one another and leave it
        // changed.
        test::TempTree tree;
        tree.file("R/a.txt", "a");
        tree.file("R/b.txt", "b");
        tree.folder("Outside");
        const Path root = tree.path("R");
        std::error_code ec;

        // A fresh folder is made and takes items.
        auto folder = fs->openPlacementFolder(root, "Out/Docs", {}, ec);
        // A refusal yields a null pointer with the reason in ec. The test must stop here, as the
        // next lines dereference the folder.
        ASSERT_TRUE(folder) << ec.message();
        EXPECT_EQ(folder->path(), root / "Out/Docs");
        // An error code converts to false when there is no error, so this expects the move to
        // succeed.
        EXPECT_FALSE(fs->moveItemInto(root / "a.txt", *folder, "a.txt", {}));
        EXPECT_EQ(tree.read("R/Out/Docs/a.txt"), "a");
        // A taken name is refused and not overwritten. The source stays where it is, and the next
        // steps use it again.
        EXPECT_EQ(fs->moveItemInto(root / "b.txt", *folder, "a.txt", {}), std::errc::file_exists);

        // Swapped mid-run: the folder goes outside the root and a link takes its place.
        std::filesystem::rename(root / "Out/Docs", tree.path("Outside/Docs"));
        // The link leads to the very folder that was opened, so its identity alone would look
        // right. What has changed is that the path below the root now runs through a link.
        tree.symlink("R/Out/Docs", tree.path("Outside/Docs"));
        EXPECT_EQ(fs->moveItemInto(root / "b.txt", *folder, "b.txt", {}),
                  PlacementRefusal::folderReplaced);
        // The refusal must leave the item in place, and the next line checks that nothing arrived
        // outside the root.
        EXPECT_EQ(tree.read("R/b.txt"), "b");
        EXPECT_EQ(tree.names("Outside/Docs"), std::vector<std::string>{"a.txt"});

        // A link or a file in the way is refused before anything is made beyond it.
        EXPECT_FALSE(fs->openPlacementFolder(root, "Out/Docs/Sub", {}, ec));
        EXPECT_EQ(ec, PlacementRefusal::linkInTheWay);
        // Out/Docs is still the link from the step before, so making Sub through it would have put
        // a folder outside the root.
        EXPECT_FALSE(tree.exists("Outside/Docs/Sub"));
        tree.file("R/Plain", "file");
        EXPECT_FALSE(fs->openPlacementFolder(root, "Plain/Sub", {}, ec));
        // A plain file in the way has its own reason, distinct from that of a link.
        EXPECT_EQ(ec, PlacementRefusal::notAFolder);

        // The root itself is the chosen folder and may be a link.
        tree.symlink("Link to R", root);
        // The rule against links applies to the parts below the root, not to the root as given.
        // Out already exists from the first step and is accepted as it is.
        folder = fs->openPlacementFolder(tree.path("Link to R"), "Out", {}, ec);
        ASSERT_TRUE(folder) << ec.message();
        // b.txt can still be moved because both earlier attempts were refused. It is named by the
        // real root and arrives there too, since the link leads to the same folder.
        EXPECT_FALSE(fs->moveItemInto(root / "b.txt", *folder, "b.txt", {}));
        EXPECT_EQ(tree.read("R/Out/b.txt"), "b");
    }
}

} // namespace
} // namespace nuvato
