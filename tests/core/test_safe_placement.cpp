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
    explicit CurrentFolder(const Path& folder) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder() { std::filesystem::current_path(saved_); }

private:
    Path saved_;
};

TEST(StandardizedPath, ResolvesDotsAndSeparatorsLexically) {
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
    const CurrentFolder inside(base);
    const Path current = std::filesystem::current_path();
    EXPECT_EQ(standardizedPath("x/../y/"), current / "y");
    EXPECT_EQ(standardizedPath("."), current);
    EXPECT_EQ(standardizedPath(""), current);
    EXPECT_EQ(standardizedPath(".."), current.parent_path());
}

TEST(SafeRoot, ProtectedFoldersAndEverythingBelowAreRefused) {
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
    tree.symlink("climb", "../../../../../../../../../../..");
    tree.symlink("deepUsr", "/usr/share");
    tree.symlink("toPhotos", tree.path("real/photos"));
    tree.symlink("relativePhotos", "real/photos");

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

TEST(SafeRoot, RelativeFoldersAreJudgedFromTheCurrentFolder) {
    test::TempTree tree;
    tree.folder("mine");
    {
        const CurrentFolder inside("/usr");
        EXPECT_FALSE(lightningSafeRoot("."));
        EXPECT_FALSE(lightningSafeRoot("share"));
        EXPECT_FALSE(lightningSafeRoot(".."));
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
    Path destination(const std::vector<std::string>& present, const std::string& sourceName) {
        const Path folder = tree.folder("target-" + std::to_string(++folders));
        for (const auto& name : present) {
            tree.file(folder.filename() / name, "x");
        }
        return lightningUniqueDestination(sourceName, folder, faulty);
    }

    test::TempTree tree;
    FaultyFileSystem faulty;
    int folders = 0;
};

TEST_F(UniqueDestinationTest, NumbersTheNameUntilItIsFree) {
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
        EXPECT_EQ(result.parent_path().filename().native(), "target-" + std::to_string(folders))
            << c.source;
    }
}

TEST_F(UniqueDestinationTest, AnyItemTakesTheName) {
    const Path folder = tree.folder("mixed");
    tree.folder("mixed/Tool.app/Contents");
    tree.symlink("mixed/dangling.txt", tree.path("nowhere"));
    tree.symlink("mixed/dangling (2).txt", tree.path("nowhere"));
    EXPECT_EQ(lightningUniqueDestination("Tool.app", folder, faulty), folder / "Tool (2).app");
    EXPECT_EQ(lightningUniqueDestination("dangling.txt", folder, faulty),
              folder / "dangling (3).txt");
}

TEST_F(UniqueDestinationTest, CreatesAndReservesNothing) {
    const Path folder = tree.folder("quiet");
    tree.file("quiet/a.txt", "x");
    const Path first = lightningUniqueDestination("a.txt", folder, faulty);
    const Path second = lightningUniqueDestination("a.txt", folder, faulty);
    EXPECT_EQ(first, second);
    EXPECT_EQ(tree.names("quiet"), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(faulty.calls(Op::createFolder) + faulty.calls(Op::moveItem), 0u);
}

} // namespace
} // namespace nuvato
