// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/file_system.h"
#include "support/temp_tree.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace nuvato {
namespace {

using test::fixtureTime;
using test::TempTree;

// Runs localFileSystem() against real files, links, pipes and sockets that the tests lay out in
// their own TempTree, then checks both the returned error and what is left on disk. The calls hand
// back an error that is false on success and fill an out parameter, so ASSERT_FALSE comes before
// the lines that read that parameter. Links are described as themselves, moves refuse a taken name
// and only regular files are read. Listings are compared as sorted copies because their order is
// not part of what is tested. The last test needs no files, since package and hidden status follow
// from the name alone.
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(LocalFileSystemListing, NamesOfDirectChildrenOnly) {
    TempTree tree;
    tree.file("a.txt");
    tree.file(".hidden");
    tree.file("sub/deep.txt");
    tree.symlink("link", "a.txt");
    // The stale entry must be gone afterwards: a listing replaces the vector's contents and does
    // not append to them. The expected names also show that dot files are included and that sub is
    // not descended into.
    std::vector<std::string> names{"stale"};
    ASSERT_FALSE(localFileSystem().listNames(tree.work(), names));
    EXPECT_EQ(sorted(names), (std::vector<std::string>{".hidden", "a.txt", "link", "sub"}));
}

TEST(LocalFileSystemListing, EntriesSkipHiddenOnRequestAndDescribeLinksThemselves) {
    TempTree tree;
    tree.file("a.txt", "12345", fixtureTime(7));
    tree.file(".hidden");
    tree.folder("Tool.app");
    tree.symlink("link", "Tool.app");

    std::vector<WalkEntry> entries;
    // With true, .hidden is left out, so four items on disk give three entries.
    ASSERT_FALSE(localFileSystem().listEntries(tree.work(), true, entries));
    std::map<std::string, ResourceValues> byName;
    for (const auto& entry : entries) {
        ASSERT_TRUE(entry.values);
        byName[entry.path.filename().string()] = *entry.values;
        EXPECT_EQ(entry.path.parent_path(), tree.work());
    }
    // operator[] below would quietly insert empty values for an absent name, so the number of
    // entries is settled first.
    ASSERT_EQ(byName.size(), 3U);
    EXPECT_TRUE(*byName["a.txt"].isRegularFile);
    EXPECT_EQ(*byName["a.txt"].fileSize, 5);
    EXPECT_EQ(*byName["a.txt"].contentModified, fixtureTime(7));
    EXPECT_TRUE(*byName["Tool.app"].isDirectory);
    EXPECT_TRUE(*byName["Tool.app"].isPackage);
    EXPECT_TRUE(*byName["link"].isSymbolicLink);
    // The link points at Tool.app, which is both a folder and a package. Following it would turn
    // this and the next answer into true.
    EXPECT_FALSE(*byName["link"].isDirectory);
    EXPECT_FALSE(*byName["link"].isPackage);

    // The vector still holds the three earlier entries. Four, not seven, shows that it is emptied
    // before being filled.
    ASSERT_FALSE(localFileSystem().listEntries(tree.work(), false, entries));
    EXPECT_EQ(entries.size(), 4U);
}

TEST(LocalFileSystemListing, MissingFolderOrFileIsAnError) {
    TempTree tree;
    tree.file("plain");
    std::vector<std::string> names;
    // A missing folder and a path that is no folder give different errors, so callers can tell
    // them apart.
    EXPECT_EQ(localFileSystem().listNames(tree.path("missing"), names),
              std::errc::no_such_file_or_directory);
    EXPECT_EQ(localFileSystem().listNames(tree.path("plain"), names), std::errc::not_a_directory);
}

TEST(LocalFileSystemStatus, DoesNotFollowLinksAndKeepsSubSecondTime) {
    TempTree tree;
    // The odd fraction exposes rounding to micro- or milliseconds anywhere between the filesystem
    // and the Timestamp.
    const auto when = fixtureTime(3) + std::chrono::nanoseconds(123456789);
    tree.file("f", "abc", when);
    tree.symlink("dangling", "nowhere");
    ItemStatus status;
    ASSERT_FALSE(localFileSystem().status(tree.path("f"), status));
    EXPECT_EQ(status.type, ItemType::regular);
    EXPECT_EQ(status.size, 3);
    EXPECT_EQ(status.modified, when);
    struct stat st {};
    // The expected identity comes straight from the system: device and inode together, because
    // inode numbers repeat across filesystems.
    ASSERT_EQ(::lstat(tree.path("f").c_str(), &st), 0);
    EXPECT_EQ(status.id, (FileId{st.st_dev, st.st_ino}));

    // Following this link would fail, as nowhere does not exist. Success with the symlink type
    // shows that the link itself was examined.
    ASSERT_FALSE(localFileSystem().status(tree.path("dangling"), status));
    EXPECT_EQ(status.type, ItemType::symlink);
    // A dangling link still occupies its name, so it counts as existing, unlike with
    // std::filesystem::exists, which follows links.
    EXPECT_TRUE(localFileSystem().exists(tree.path("dangling")));
    EXPECT_FALSE(localFileSystem().exists(tree.path("missing")));
    EXPECT_TRUE(localFileSystem().status(tree.path("missing"), status));

    ASSERT_EQ(::mkfifo(tree.path("fifo").c_str(), 0600), 0);
    ASSERT_FALSE(localFileSystem().status(tree.path("fifo"), status));
    EXPECT_EQ(status.type, ItemType::other);
}

// A Timestamp counts nanoseconds in 64 bits, which ends in 2262; ext4 keeps times up to 2446. Such
// a file is the newest of all, never wrapped round into the eighteenth century.
TEST(LocalFileSystemStatus, ATimeBeyondTheClockRangeIsStillTheLatest) {
    TempTree tree;
    tree.file("late", "x");
    // 13e9 seconds are 1.3e19 nanoseconds, above the signed 64-bit limit of about 9.22e18. Wrapped
    // round, the count would be about -5.4e18, a date near 1797.
    constexpr time_t year2381 = 13'000'000'000;
    // The first element is the access time, left alone by UTIME_OMIT; the second is the
    // modification time under test.
    const timespec times[2] = {{0, UTIME_OMIT}, {year2381, 0}};
    struct stat st {};
    // A filesystem may refuse the time or store a clamped one without an error, so it is read back
    // before anything is concluded from it.
    if (::utimensat(AT_FDCWD, tree.path("late").c_str(), times, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::lstat(tree.path("late").c_str(), &st) != 0 || st.st_mtim.tv_sec != year2381) {
        GTEST_SKIP() << "this filesystem cannot hold the time";
    }
    ItemStatus status;
    ASSERT_FALSE(localFileSystem().status(tree.path("late"), status));
    EXPECT_GT(status.modified, fixtureTime(0));
    // Resource values carry the time as well, so the range limit is checked for both ways of
    // asking.
    ResourceValues values;
    ASSERT_FALSE(localFileSystem().resourceValues(tree.path("late"), values));
    EXPECT_GT(*values.contentModified, fixtureTime(0));
}

TEST(LocalFileSystemFolders, CreatesParentsAndAcceptsExistingFolder) {
    TempTree tree;
    EXPECT_FALSE(localFileSystem().createFolder(tree.path("a/b/c")));
    EXPECT_TRUE(std::filesystem::is_directory(tree.path("a/b/c")));
    EXPECT_FALSE(localFileSystem().createFolder(tree.path("a/b/c")));
    // A trailing slash leaves an empty last component in the path, which must not turn an existing
    // folder into an error.
    EXPECT_FALSE(localFileSystem().createFolder(tree.path("a/b/")));
    tree.file("file");
    // Only an existing folder is accepted. A file in the way is an error both as the last
    // component and as a parent.
    EXPECT_TRUE(localFileSystem().createFolder(tree.path("file")));
    EXPECT_TRUE(localFileSystem().createFolder(tree.path("file/below")));
}

TEST(LocalFileSystemMove, RenamesAndNeverReplaces) {
    TempTree tree;
    tree.file("a", "source");
    tree.file("b", "keep me");
    EXPECT_EQ(localFileSystem().moveItem(tree.path("a"), tree.path("b")), std::errc::file_exists);
    EXPECT_EQ(tree.read("a"), "source");
    EXPECT_EQ(tree.read("b"), "keep me");

    // Unlike createFolder, a move does not make missing parents. The source has to survive this
    // failure, because the next move uses it.
    EXPECT_EQ(localFileSystem().moveItem(tree.path("a"), tree.path("missing/x")),
              std::errc::no_such_file_or_directory);
    tree.folder("sub");
    EXPECT_FALSE(localFileSystem().moveItem(tree.path("a"), tree.path("sub/a")));
    EXPECT_EQ(tree.read("sub/a"), "source");
    EXPECT_FALSE(tree.exists("a"));
}

TEST(LocalFileSystemMove, TwoHardLinksOfOneFileAreNotAMove) {
    // Plain rename() between two links of one file succeeds and does nothing; ours must refuse.
    TempTree tree;
    tree.file("one", "x");
    ASSERT_EQ(::link(tree.path("one").c_str(), tree.path("two").c_str()), 0);
    EXPECT_EQ(localFileSystem().moveItem(tree.path("one"), tree.path("two")),
              std::errc::file_exists);
    EXPECT_TRUE(tree.exists("one"));
    EXPECT_TRUE(tree.exists("two"));
}

TEST(LocalFileSystemRead, ReadsSeeksAndStopsAtEnd) {
    TempTree tree;
    tree.sizedFile("data", 10000, 1);
    const std::string expected = tree.read("data");
    std::error_code ec;
    auto handle = localFileSystem().openForReading(tree.path("data"), ec);
    ASSERT_TRUE(handle) << ec.message();
    std::array<std::byte, 4096> buffer{};
    std::size_t got = 0;
    ASSERT_FALSE(handle->read(buffer, got));
    ASSERT_EQ(got, 4096U);
    EXPECT_EQ(std::memcmp(buffer.data(), expected.data(), got), 0);
    // Seeking is absolute: from 4096, where the first read stopped, it goes to 9900 and leaves 100
    // bytes. A relative seek would land at 13996, past the end.
    ASSERT_FALSE(handle->seek(10000 - 100));
    ASSERT_FALSE(handle->read(buffer, got));
    ASSERT_EQ(got, 100U);
    EXPECT_EQ(std::memcmp(buffer.data(), expected.data() + 9900, got), 0);
    // The end of the file is not an error. It is reported as success with zero bytes.
    ASSERT_FALSE(handle->read(buffer, got));
    EXPECT_EQ(got, 0U);
}

TEST(LocalFileSystemRead, WholeFileWithinCapOnly) {
    TempTree tree;
    tree.file("small", "hello");
    tree.file("empty");
    std::string contents;
    // The cap is inclusive: five bytes pass a cap of 5 and fail one of 4.
    ASSERT_FALSE(localFileSystem().readWholeFile(tree.path("small"), 5, contents));
    EXPECT_EQ(contents, "hello");
    EXPECT_EQ(localFileSystem().readWholeFile(tree.path("small"), 4, contents),
              std::errc::file_too_large);
    // The string held "hello" from the call before, so a refusal clears it and leaves no old
    // contents to be mistaken for new ones.
    EXPECT_TRUE(contents.empty());
    ASSERT_FALSE(localFileSystem().readWholeFile(tree.path("empty"), 0, contents));
    EXPECT_TRUE(contents.empty());
}

TEST(LocalFileSystemRead, SpecialFilesLinksAndFoldersAreRefused) {
    TempTree tree;
    tree.file("target", "secret");
    tree.symlink("link", "target");
    tree.folder("folder");
    // Nothing ever writes to this pipe. A plain blocking open for reading would wait forever, so
    // the refusal has to come without blocking.
    ASSERT_EQ(::mkfifo(tree.path("fifo").c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = tree.path("sock").string();
    // The strict comparison leaves room for the terminating NUL, which the copy below includes.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    // The link leads to a readable regular file, so it must be refused for being a link. /dev/zero
    // never ends, and /dev/null would otherwise pass for an empty file.
    for (const Path& path : {tree.path("link"), tree.path("folder"), tree.path("fifo"),
                             tree.path("sock"), Path("/dev/zero"), Path("/dev/null")}) {
        SCOPED_TRACE(path.string());
        std::error_code ec;
        EXPECT_EQ(localFileSystem().openForReading(path, ec), nullptr);
        EXPECT_TRUE(ec);
        std::string contents;
        EXPECT_TRUE(localFileSystem().readWholeFile(path, 1 << 20, contents));
    }
    ::close(sock);
}

TEST(LocalFileSystemPaths, NamesThatAreNotUtf8RoundTrip) {
    TempTree tree;
    // The bytes 0xFF and 0xFE never occur in valid UTF-8. Any conversion of names on the way in or
    // out would alter or reject them.
    const std::string name = "bad\xff\xfe name";
    tree.file(name, "bytes");
    std::vector<std::string> names;
    ASSERT_FALSE(localFileSystem().listNames(tree.work(), names));
    ASSERT_EQ(names, std::vector<std::string>{name});
    std::string contents;
    // The path is built from the listed name, so this fails if listing and opening treat the bytes
    // differently.
    ASSERT_FALSE(localFileSystem().readWholeFile(tree.work() / names.front(), 100, contents));
    EXPECT_EQ(contents, "bytes");
    EXPECT_FALSE(localFileSystem().moveItem(tree.work() / name, tree.work() / (name + "2")));
    EXPECT_TRUE(tree.exists(name + "2"));
}

TEST(PackageNames, ApplicationBundlesAndOtherPackages) {
    EXPECT_TRUE(isPackageName("Tool.app"));
    EXPECT_TRUE(isPackageName("Tool.APP"));
    // On Linux only application bundles are shown as one item.
    for (const char* folder : {"Kit.framework", "data.bundle", "x.plugin", "y.kext", "Doc.rtfd"}) {
        EXPECT_FALSE(isPackageName(folder)) << folder;
    }
    // The suffix needs a name before it, needs its dot, must match in full and must come last;
    // each of these four breaks one of those rules.
    EXPECT_FALSE(isPackageName(".app"));
    EXPECT_FALSE(isPackageName("app"));
    EXPECT_FALSE(isPackageName("Tool.apps"));
    EXPECT_FALSE(isPackageName("Tool.app.zip"));
    EXPECT_TRUE(isHiddenName(".x"));
    EXPECT_FALSE(isHiddenName("x."));
    // An empty name has no first character to look at and is simply not hidden.
    EXPECT_FALSE(isHiddenName(""));
}

} // namespace
} // namespace nuvato
