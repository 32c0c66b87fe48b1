// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fast_duplicates.h"
#include "core/platform/file_system.h"
#include "core/platform/local_file_system.h"
#include "core/platform/staged_copy.h"
#include "core/platform/trash.h"
#include "core/platform/trash_info.h"
#include "core/platform/trash_sizes.h"
#include "support/temp_tree.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace nuvato {
namespace {

using test::TempTree;

// The user id that names a volume's Trash, as in ".Trash-1000" for uid 1000 or the "1000" folder
// inside a shared ".Trash". It is the effective id, which is what the system checks for file
// access.
std::string uidText() {
    return std::to_string(::geteuid());
}

// The value of a key in a .trashinfo text, percent-decoding Path.
std::optional<std::string> infoValue(const std::string& info, const std::string& key) {
    // The newline in front ties the key to the start of a line, so a value that happens to contain
    // "Path=" is not taken for the key. A key on the very first line would not be found, which
    // does no harm because that line is the "[Trash Info]" header.
    const std::string prefix = "\n" + key + "=";
    const auto at = info.find(prefix);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const auto start = at + prefix.size();
    const auto end = info.find('\n', start);
    // A value on a last line that has no newline runs to the end of the text.
    return info.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// infoValue returns the text as it is written; the decoding happens here. An empty result means
// either that there is no Path line or that its encoding is malformed, so a test asserting on it
// covers both.
std::optional<std::string> recordedPath(const std::string& info) {
    const auto encoded = infoValue(info, "Path");
    return encoded ? percentDecodePath(*encoded) : std::nullopt;
}

// "YYYY-MM-DDThh:mm:ss": a digit wherever the shape has a 9, the rest as written.
bool isDeletionDate(const std::string& text) {
    // Only the shape is compared, not the calendar: "2024-13-99T99:99:99" would pass, while a
    // space in place of the T, or a trailing zone, would not.
    constexpr std::string_view shape = "9999-99-99T99:99:99";
    if (text.size() != shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        const bool fits = shape[i] == '9' ? digit : text[i] == shape[i];
        if (!fits) {
            return false;
        }
    }
    return true;
}

// Expects the recorded path to equal the full original path, as the home Trash writes it. Infos in
// a volume's Trash hold a path relative to the volume, so VolumeTrash checks those itself.
void expectWellFormedInfo(const std::string& info, const Path& original) {
    EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0U) << info;
    const auto path = recordedPath(info);
    // A failed ASSERT returns from this helper only; the calling test is marked failed but goes
    // on.
    ASSERT_TRUE(path) << info;
    EXPECT_EQ(*path, original.native());
    const auto date = infoValue(info, "DeletionDate");
    ASSERT_TRUE(date);
    EXPECT_TRUE(isDeletionDate(*date)) << *date;
    // Encoded, the Path line is a single line of printable ASCII.
    const std::string encoded = infoValue(info, "Path").value_or("");
    for (const char c : encoded) {
        // Bytes of 0x80 and above fail whichever way char is signed: as negative numbers they are
        // not above the space, as positive ones they are not below 127.
        EXPECT_TRUE(c > ' ' && c < 127) << int(c);
    }
}

std::vector<std::string> infoNames(const Path& trash) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, opening a folder that does not exist gives an empty range instead of an
    // exception. Tests that expect no info files therefore also pass when the Trash was never
    // made.
    for (const auto& entry : std::filesystem::directory_iterator(trash / "info", ec)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted to let tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

// One kind of item: make creates it under the given name in a fresh tree, and check looks at what
// arrived in the Trash. An empty check is skipped, for cases where only the name matters.
struct TrashCase {
    const char* label;
    std::string name;
    std::function<void(TempTree&, const std::string&)> make;
    std::function<void(TempTree&, const Path& trashed)> check;
};

TEST(MoveToTrash, EveryKindOfItemLandsWithARestorableInfo) {
    const std::vector<TrashCase> cases = {
        {"file", "report.pdf", [](TempTree& t, const std::string& n) { t.file(n, "pdf"); },
         [](TempTree&, const Path& trashed) {
             EXPECT_EQ(std::filesystem::file_size(trashed), 3U);
         }},
        {"folder", "Project",
         [](TempTree& t, const std::string& n) { t.file(n + "/sub/inside.txt", "x"); },
         [](TempTree&, const Path& trashed) {
             EXPECT_TRUE(std::filesystem::exists(trashed / "sub" / "inside.txt"));
         }},
        {"symbolic link", "link",
         [](TempTree& t, const std::string& n) {
             t.file("target.txt", "stays");
             t.symlink(n, "target.txt");
         },
         [](TempTree& t, const Path& trashed) {
             // Asks about the link itself without following it. Its relative target no longer
             // resolves from inside the Trash, so a test for existence would fail even after a
             // correct move.
             EXPECT_TRUE(std::filesystem::is_symlink(trashed));
             EXPECT_EQ(t.read("target.txt"), "stays");
         }},
        {"name that is not UTF-8",
         "caf\xe9 \xff.txt",
         [](TempTree& t, const std::string& n) { t.file(n, "latin1"); },
         {}},
        {"name with a newline",
         "two\nlines",
         [](TempTree& t, const std::string& n) { t.file(n); },
         {}},
        {"name with percent and spaces",
         "100% sure & done.txt",
         [](TempTree& t, const std::string& n) { t.file(n); },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new tree for each case, so that the Trash can be expected to hold exactly one entry.
        TempTree tree;
        c.make(tree, c.name);
        const Path item = tree.path(c.name);
        // trashItem returns an error that is false when all went well, so ASSERT_FALSE here means
        // the item was trashed.
        ASSERT_FALSE(localFileSystem().trashItem(item));
        EXPECT_FALSE(tree.exists(c.name));
        ASSERT_EQ(tree.trashedNames(), std::vector<std::string>{c.name});
        expectWellFormedInfo(tree.trashInfo(c.name), item);
        if (c.check) {
            c.check(tree, tree.trash() / "files" / c.name);
        }
    }
}

// Forty files share one name but have their own folder and content: f7/same.txt holds "7". Forty
// distinct contents and forty distinct recorded paths in the Trash then prove that no thread
// overwrote another's file or info.
TEST(MoveToTrash, SameNameManyTimesAtOnceGivesOneEntryEach) {
    TempTree tree;
    constexpr int count = 40;
    for (int i = 0; i < count; ++i) {
        tree.file("f" + std::to_string(i) + "/same.txt", std::to_string(i));
    }
    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            // Threads wait until all of them have been started, so their calls overlap and compete
            // for the same names instead of running one after the other.
            while (!go) {
                std::this_thread::yield();
            }
            if (localFileSystem().trashItem(tree.path("f" + std::to_string(i) + "/same.txt"))) {
                ++failures;
            }
        });
    }
    go = true;
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    const auto trashed = tree.trashedNames();
    ASSERT_EQ(trashed.size(), std::size_t(count));
    std::set<std::string> contents;
    std::set<std::string> origins;
    for (const auto& name : trashed) {
        contents.insert(tree.read("../home/.local/share/Trash/files/" + name));
        const auto path = recordedPath(tree.trashInfo(name));
        ASSERT_TRUE(path) << name;
        origins.insert(*path);
    }
    EXPECT_EQ(contents.size(), std::size_t(count)); // nothing overwritten
    EXPECT_EQ(origins.size(), std::size_t(count));
    EXPECT_EQ(infoNames(tree.trash()).size(), std::size_t(count));
}

// An orphan is a file in "files" that has no info. The info name "a.txt.trashinfo" is free here,
// so only the move can find the name taken; the item must then go to "a (2).txt" without leaving
// an info for the first name behind.
TEST(MoveToTrash, OrphanInFilesIsNeverOverwritten) {
    TempTree tree;
    std::filesystem::create_directories(tree.trash() / "files");
    std::filesystem::create_directories(tree.trash() / "info");
    {
        std::ofstream orphan(tree.trash() / "files" / "a.txt");
        orphan << "orphan";
    }
    tree.file("a.txt", "new");
    ASSERT_FALSE(localFileSystem().trashItem(tree.path("a.txt")));
    EXPECT_EQ(tree.read("../home/.local/share/Trash/files/a.txt"), "orphan");
    // "a (2).txt" sorts before "a.txt" because a space is a lower byte than a dot.
    EXPECT_EQ(tree.trashedNames(), (std::vector<std::string>{"a (2).txt", "a.txt"}));
    EXPECT_EQ(infoNames(tree.trash()), std::vector<std::string>{"a (2).txt.trashinfo"});
    expectWellFormedInfo(tree.trashInfo("a (2).txt"), tree.path("a.txt"));
}

// Here both the info and the file of the first name exist. The earlier item keeps its name and
// content, and the later one gets the number, with an extension ("a (2).txt") or without ("notes
// (2)").
TEST(MoveToTrash, TakenInfoNameMovesOnToTheNextName) {
    TempTree tree;
    tree.file("a.txt", "1");
    ASSERT_FALSE(localFileSystem().trashItem(tree.path("a.txt")));
    tree.file("a.txt", "2");
    ASSERT_FALSE(localFileSystem().trashItem(tree.path("a.txt")));
    tree.file("notes", "3");
    ASSERT_FALSE(localFileSystem().trashItem(tree.path("notes")));
    tree.file("notes", "4");
    ASSERT_FALSE(localFileSystem().trashItem(tree.path("notes")));
    EXPECT_EQ(tree.trashedNames(),
              (std::vector<std::string>{"a (2).txt", "a.txt", "notes", "notes (2)"}));
    EXPECT_EQ(tree.read("../home/.local/share/Trash/files/a.txt"), "1");
    EXPECT_EQ(tree.read("../home/.local/share/Trash/files/a (2).txt"), "2");
}

// Each case takes the real system calls and replaces one with a failing version. Whatever step
// breaks, the caller must get that step's own error, the item must stay in place with its content,
// and neither "files" nor "info" may keep a trace.
TEST(MoveToTrash, FailedStepLeavesTheItemAndNoInfo) {
    struct Case {
        const char* label;
        std::function<void(TrashSystemCalls&)> breakStep;
        std::errc expected;
    };
    const std::vector<Case> cases = {
        {"info write fails (disk full)",
         [](TrashSystemCalls& c) {
             c.writeInfo = [](int, const void*, std::size_t) -> long {
                 errno = ENOSPC;
                 return -1;
             };
         },
         std::errc::no_space_on_device},
        {"info write stops short",
         [](TrashSystemCalls& c) {
             c.writeInfo = [](int fd, const void* data, std::size_t size) -> long {
                 // The counter lasts across calls, so the first call writes at most 5 bytes and
                 // the next fails. Code that took the short first write for a complete one would
                 // go on with a truncated info and report no error.
                 static thread_local int calls = 0;
                 if (++calls > 1) {
                     errno = EIO;
                     return -1;
                 }
                 return ::write(fd, data, std::min<std::size_t>(size, 5));
             };
         },
         std::errc::io_error},
        {"info close fails",
         [](TrashSystemCalls& c) {
             // The descriptor is really closed, so the case leaks nothing. errno is set after that
             // because close may change it. The expected value is cast from EDQUOT since std::errc
             // has no name for it.
             c.closeInfo = [](int fd) {
                 ::close(fd);
                 errno = EDQUOT;
                 return -1;
             };
         },
         std::errc(EDQUOT)},
        {"move into files fails",
         [](TrashSystemCalls& c) {
             // By this step the info has been written, so it has to be removed again once the move
             // fails.
             c.moveIntoFiles = [](const Path&, const Path&) {
                 return std::make_error_code(std::errc::io_error);
             };
         },
         std::errc::io_error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempTree tree;
        tree.file("keep.txt", "data");
        // A copy of its own for each case, so one broken step does not carry over into the next.
        TrashSystemCalls calls = TrashSystemCalls::real();
        c.breakStep(calls);
        EXPECT_EQ(moveToTrash(tree.path("keep.txt"), calls), c.expected);
        EXPECT_EQ(tree.read("keep.txt"), "data");
        EXPECT_TRUE(tree.trashedNames().empty());
        EXPECT_TRUE(infoNames(tree.trash()).empty());
    }
}

TEST(MoveToTrash, MissingItemIsAnErrorWithNoInfo) {
    TempTree tree;
    EXPECT_EQ(localFileSystem().trashItem(tree.path("missing")),
              std::errc::no_such_file_or_directory);
    EXPECT_TRUE(infoNames(tree.trash()).empty());

    // Vanishing after the info file is written leaves no info behind either.
    tree.file("vanishing");
    TrashSystemCalls calls = TrashSystemCalls::real();
    // Removing the source inside the seam lets every earlier step see the item as present. The
    // real move then fails on its own with a missing source, rather than with an error made up by
    // the test.
    calls.moveIntoFiles = [&](const Path& from, const Path& to) {
        std::filesystem::remove(from);
        return TrashSystemCalls::real().moveIntoFiles(from, to);
    };
    EXPECT_EQ(moveToTrash(tree.path("vanishing"), calls), std::errc::no_such_file_or_directory);
    EXPECT_TRUE(infoNames(tree.trash()).empty());
}

// Refusal covers an item inside the Trash, the Trash folder itself and an item reached by another
// route. In each case an error comes back and the target is still where it was.
TEST(MoveToTrash, ItemAlreadyInATrashIsNotTrashedAgain) {
    TempTree tree;
    tree.file("a.txt");
    ASSERT_FALSE(localFileSystem().trashItem(tree.path("a.txt")));
    const Path inTrash = tree.trash() / "files" / "a.txt";
    EXPECT_TRUE(localFileSystem().trashItem(inTrash));
    EXPECT_TRUE(std::filesystem::exists(inTrash));
    EXPECT_TRUE(localFileSystem().trashItem(tree.trash()));
    EXPECT_TRUE(std::filesystem::exists(tree.trash()));

    // A folder merely named like a volume's Trash, away from a mount's top, is an ordinary folder.
    const Path lookalike = tree.file(".Trash-" + uidText() + "/files/b.txt");
    EXPECT_FALSE(localFileSystem().trashItem(lookalike));
    EXPECT_FALSE(std::filesystem::exists(lookalike));
    // Reached through a link, it is still in the Trash.
    tree.symlink("trash-link", tree.trash() / "files");
    EXPECT_TRUE(localFileSystem().trashItem(tree.path("trash-link/a.txt")));
    EXPECT_TRUE(std::filesystem::exists(inTrash));
}

TEST(MoveToTrash, FolderHoldingTheTrashStaysWhereItIs) {
    // It cannot move into its own subfolder; the attempt must leave no info file behind.
    TempTree tree;
    tree.file("a.txt");
    ASSERT_FALSE(localFileSystem().trashItem(tree.path("a.txt")));
    // The Trash is at .local/share/Trash, so this asks for one of its own parent folders to be
    // moved into it. The entry trashed before must survive with its info.
    EXPECT_TRUE(localFileSystem().trashItem(tree.home() / ".local"));
    EXPECT_EQ(tree.trashedNames(), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(infoNames(tree.trash()), std::vector<std::string>{"a.txt.trashinfo"});
}

// Three settings in one process show that the location is not remembered from the first call: an
// absolute XDG_DATA_HOME is used, an unset one falls back to .local/share in the home folder, and
// a relative one is treated as unset.
TEST(MoveToTrash, HomeTrashFollowsTheEnvironmentAtEachCall) {
    TempTree tree;
    const Path otherData = tree.folder("otherdata");
    setenv("XDG_DATA_HOME", otherData.c_str(), 1);
    tree.file("one");
    ASSERT_FALSE(localFileSystem().trashItem(tree.path("one")));
    EXPECT_TRUE(std::filesystem::exists(otherData / "Trash" / "files" / "one"));
    EXPECT_TRUE(std::filesystem::exists(otherData / "Trash" / "info" / "one.trashinfo"));

    unsetenv("XDG_DATA_HOME");
    tree.file("two");
    ASSERT_FALSE(localFileSystem().trashItem(tree.path("two")));
    // Only "two" is listed because "one" went to the other data folder.
    EXPECT_EQ(tree.trashedNames(), std::vector<std::string>{"two"});

    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    tree.file("three");
    ASSERT_FALSE(localFileSystem().trashItem(tree.path("three")));
    EXPECT_EQ(tree.trashedNames(), (std::vector<std::string>{"three", "two"}));
}

TEST(MoveToTrash, TrashFoldersArePrivate) {
    TempTree tree;
    tree.file("x");
    ASSERT_FALSE(localFileSystem().trashItem(tree.path("x")));
    for (const Path& p : {tree.trash(), tree.trash() / "files", tree.trash() / "info"}) {
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        // The mask keeps the permission bits and drops the file type, which st_mode also carries.
        EXPECT_EQ(st.st_mode & 0777, 0700U) << p;
    }
}

// The info name adds the 10 bytes of ".trashinfo", and a file name may have 255, which leaves 245
// for the trashed name. Less ".txt" that is 241 for the stem, an odd number that would cut a
// two-byte character in half. The full name must still be in the info.
TEST(MoveToTrash, LongNameIsShortenedInTheTrashButRecordedInFull) {
    TempTree tree;
    // 250 bytes of two-byte characters: the cut must not split one.
    std::string name;
    // Stops at 246 bytes, that is 123 characters; with ".txt" the name has 250 bytes, valid for a
    // file but too long once ".trashinfo" is added.
    while (name.size() < 246) {
        name += "\xc3\xa9";
    }
    name += ".txt";
    tree.file(name, "long");
    ASSERT_FALSE(localFileSystem().trashItem(tree.path(name)));
    const auto trashed = tree.trashedNames();
    ASSERT_EQ(trashed.size(), 1U);
    EXPECT_LE(trashed[0].size() + std::string(".trashinfo").size(), 255U);
    ASSERT_TRUE(trashed[0].ends_with(".txt"));
    const std::size_t kept = trashed[0].size() - 4;
    EXPECT_EQ(name.compare(0, kept, trashed[0], 0, kept), 0);
    // name[kept] is the first byte that was dropped. In UTF-8 a byte whose top two bits are 10
    // continues a character, so finding one here would mean its beginning was kept and its end
    // lost.
    EXPECT_NE((static_cast<unsigned char>(name[kept]) & 0xC0), 0x80) << "a character was split";
    expectWellFormedInfo(tree.trashInfo(trashed[0]), tree.path(name));
}

// Every call of each kind a trashing makes, counted through the seams.
struct CountedCalls {
    // The counters are atomic because the workers of a Delete Duplicates run raise them from
    // several threads.
    std::atomic<int> infoWrites{0};
    std::atomic<int> moves{0};
    std::atomic<int> folderMakes{0};
    std::atomic<int> folderResolves{0};
    std::atomic<int> volumeTops{0};

    // Returns the given calls with counting added. The new functions hold a pointer to this
    // object, so it must outlive them and stay where it is. Info writes, moves and volumeTop pass
    // through to what was there before; makeFolder and resolveFolder call the system directly, and
    // any replacement already set for them is dropped.
    TrashSystemCalls wrap(TrashSystemCalls calls) {
        const auto write = calls.writeInfo;
        calls.writeInfo = [this, write](int fd, const void* data, std::size_t size) {
            ++infoWrites;
            return write(fd, data, size);
        };
        const auto move = calls.moveIntoFiles;
        calls.moveIntoFiles = [this, move](const Path& from, const Path& to) {
            ++moves;
            return move(from, to);
        };
        calls.locating.makeFolder = [this](const Path& folder, mode_t mode) {
            // Counted before the call, so an attempt on a folder that already exists counts too.
            ++folderMakes;
            return ::mkdir(folder.c_str(), mode);
        };
        calls.locating.resolveFolder = [this](const Path& folder, Path& resolved) {
            ++folderResolves;
            // realpath needs room for PATH_MAX bytes when the caller supplies the buffer.
            char buffer[PATH_MAX];
            if (::realpath(folder.c_str(), buffer) == nullptr) {
                return false;
            }
            resolved = buffer;
            return true;
        };
        // Wrapped only if set. A wrapper around an empty function would look set, and would fail
        // when called.
        if (const auto top = calls.locating.volumeTop) {
            calls.locating.volumeTop = [this, top](const Path& parent, dev_t device) {
                ++volumeTops;
                return top(parent, device);
            };
        }
        return calls;
    }
};

// The real calls, trashing into the home Trash or, with `volume`, into a Trash at `top`.
TrashSystemCalls callsTrashingInto(bool volume, const Path& top) {
    TrashSystemCalls calls = TrashSystemCalls::real();
    if (volume) {
        calls.locating.alwaysVolumeTrash = true;
        // NOLINTNEXTLINE(performance-no-automatic-move): called again and again, it copies
        calls.locating.volumeTop = [top](const Path&, dev_t) { return top; };
    }
    return calls;
}

// Per Trash: its three folders made once. Per folder of items: at most one resolution of its
// path, only where a volume needs it.
void expectTrashFoundOnce(const CountedCalls& counted, bool volume, int folders) {
    // The Trash itself, "files" and "info". As failed attempts count as well, exactly 3 also rules
    // out trying to make them again for each item.
    EXPECT_EQ(counted.folderMakes.load(), 3);
    // Upper limits, so finding the Trash with fewer lookups still passes. The home Trash is
    // allowed none at all.
    EXPECT_LE(counted.folderResolves.load(), volume ? folders : 0);
    EXPECT_LE(counted.volumeTops.load(), volume ? folders : 0);
}

// Four folders of 50 items give 200 info writes and 200 moves, while making folders stays at 3 and
// resolving at 4 or fewer. A lookup repeated for each item would show up as a count near 200.
TEST(MoveToTrash, FindsEachTrashOncePerDeviceNotPerItem) {
    struct Case {
        const char* label;
        bool volume;
    };
    for (const Case c : {Case{"home trash", false}, Case{"volume trash", true}}) {
        SCOPED_TRACE(c.label);
        TempTree tree;
        constexpr int folders = 4;
        constexpr int perFolder = 50;
        for (int f = 0; f < folders; ++f) {
            for (int i = 0; i < perFolder; ++i) {
                tree.file("volume/f" + std::to_string(f) + "/item" + std::to_string(i), "x");
            }
        }
        const Path top = tree.path("volume");
        const TrashSystemCalls base = callsTrashingInto(c.volume, top);
        // Declared before the calls that point to it, so it is destroyed after them.
        CountedCalls counted;
        const TrashSystemCalls calls = counted.wrap(base);
        for (int f = 0; f < folders; ++f) {
            for (int i = 0; i < perFolder; ++i) {
                const Path item =
                    tree.path("volume/f" + std::to_string(f) + "/item" + std::to_string(i));
                ASSERT_FALSE(moveToTrash(item, calls)) << item;
            }
        }
        const Path trash = c.volume ? top / (".Trash-" + uidText()) : tree.trash();
        EXPECT_EQ(tree.names("volume/f0").size(), 0U);
        EXPECT_EQ(infoNames(trash).size(), std::size_t(folders * perFolder));
        // Per item: one info file and one move.
        EXPECT_EQ(counted.infoWrites.load(), folders * perFolder);
        EXPECT_EQ(counted.moves.load(), folders * perFolder);
        expectTrashFoundOnce(counted, c.volume, folders);
    }
}

// The same through a whole Delete Duplicates run, whose workers trash side by side.
TEST(MoveToTrash, ARunFindsEachTrashOncePerDeviceNotPerItem) {
    struct Case {
        const char* label;
        bool volume;
    };
    for (const Case c : {Case{"home trash", false}, Case{"volume trash", true}}) {
        SCOPED_TRACE(c.label);
        TempTree tree;
        constexpr int folders = 4;
        constexpr int perFolder = 25;
        for (int f = 0; f < folders; ++f) {
            for (int i = 0; i < perFolder; ++i) {
                const std::string name = "f" + std::to_string(f) + "/item" + std::to_string(i);
                // Contents differ between names, so the duplicates form 100 pairs, each with one
                // file in "copies" and one in "kept". Only the folder and the time tell the two
                // apart, and the one in "copies" is expected to go.
                tree.file("volume/copies/" + name, "contents of " + name, test::fixtureTime(10));
                tree.file("volume/kept/" + name, "contents of " + name, test::fixtureTime(20));
            }
        }
        const Path top = tree.path("volume");
        const TrashSystemCalls base = callsTrashingInto(c.volume, top);
        CountedCalls counted;
        // The file system carries the counting calls, so the run's own trashing goes through the
        // same counters as the direct calls in the test above.
        LocalFileSystem fs(counted.wrap(base));

        const FastDuplicateResult result = executeFastDeleteDuplicates({top}, 4, fs);

        constexpr int items = folders * perFolder;
        EXPECT_EQ(result.duplicatesTrashed, items);
        EXPECT_EQ(result.warningCount, 0);
        EXPECT_TRUE(tree.names("volume/copies/f0").empty());
        EXPECT_EQ(tree.names("volume/kept/f0").size(), std::size_t(perFolder));
        const Path trash = c.volume ? top / (".Trash-" + uidText()) : tree.trash();
        EXPECT_EQ(infoNames(trash).size(), std::size_t(items));
        EXPECT_EQ(counted.infoWrites.load(), items);
        EXPECT_EQ(counted.moves.load(), items);
        expectTrashFoundOnce(counted, c.volume, folders);
    }
}

// What was learned about the Trash while trashing the first item is out of date once the folder is
// gone. The second call has to notice, build the folders again and still report the right place in
// where.
TEST(MoveToTrash, TrashRemovedBetweenTwoItemsIsMadeAgain) {
    TempTree tree;
    tree.file("a.txt", "a");
    tree.file("b.txt", "b");
    ASSERT_FALSE(localFileSystem().trashItem(tree.path("a.txt")));
    std::filesystem::remove_all(tree.trash()); // the user emptied it by removing the folder
    TrashedItem where;
    ASSERT_FALSE(localFileSystem().trashItem(tree.path("b.txt"), {}, where));
    EXPECT_EQ(where.file, tree.trash() / "files" / "b.txt");
    EXPECT_EQ(tree.trashedNames(), std::vector<std::string>{"b.txt"});
    expectWellFormedInfo(tree.trashInfo("b.txt"), tree.path("b.txt"));
}

TEST(MoveToTrash, AbandonedStagingCopiesInTheTrashAreCleared) {
    TempTree tree;
    // What a run killed while copying into this Trash left: a staging name of a dead process.
    const std::string own = stagingName();
    // Keeps a real staging name up to the second dot counted from position 16, and replaces the
    // rest with fixed fields. Built from stagingName() so that the beginning follows whatever that
    // function produces.
    const std::string dead = own.substr(0, own.find('.', own.find('.', 16) + 1)) + ".999999999.1.1";
    // If the layout of staging names changes, the test stops here instead of failing later for a
    // reason that is hard to see.
    ASSERT_TRUE(isAbandonedStagingName(dead)) << dead;
    std::filesystem::create_directories(tree.trash() / "files");
    std::filesystem::create_directories(tree.trash() / "info");
    {
        std::ofstream partial(tree.trash() / "files" / dead);
        partial << "half a file";
    }
    tree.file("a.txt", "a");
    ASSERT_FALSE(localFileSystem().trashItem(tree.path("a.txt")));
    // The partial copy is gone although it too was a file without an info. Its name makes the
    // difference: an orphan with an ordinary name is kept, as OrphanInFilesIsNeverOverwritten
    // checks.
    EXPECT_EQ(tree.trashedNames(), std::vector<std::string>{"a.txt"});
}

TEST(MoveToTrash, TrashedFolderIsAddedToTheSizeCache) {
    TempTree tree;
    tree.sizedFile("Project/big.bin", 100000, 1);
    tree.file("Project/sub/small.txt", "small");
    tree.file("Other Folder%/x", "x");
    tree.file("plain.txt", "not a folder");
    std::uint64_t projectBytes = 0;
    // Measured before trashing, since the folder is no longer at this path afterwards.
    ASSERT_FALSE(diskUsageOf(tree.path("Project"), projectBytes));
    EXPECT_GE(projectBytes, 100000U);
    for (const char* item : {"Project", "Other Folder%", "plain.txt"}) {
        ASSERT_FALSE(localFileSystem().trashItem(tree.path(item)));
    }
    const std::string cache = tree.read(tree.trash() / "directorysizes");
    struct stat info {};
    // The cache line carries the modification time of the info file, not of the folder, so the
    // expected value is read from there.
    ASSERT_EQ(::stat((tree.trash() / "info" / "Project.trashinfo").c_str(), &info), 0);
    // A line is the size in bytes, the time in seconds and the percent-encoded name, separated by
    // spaces. Encoding the name keeps a space in it from looking like a separator: "Other Folder%"
    // becomes "Other%20Folder%25".
    EXPECT_NE(cache.find(std::to_string(projectBytes) + " " + std::to_string(info.st_mtim.tv_sec) +
                         " Project\n"),
              std::string::npos)
        << cache;
    EXPECT_NE(cache.find(" Other%20Folder%25\n"), std::string::npos) << cache;
    EXPECT_EQ(cache.find("plain"), std::string::npos) << cache;
    // Written whole and renamed into place: nothing else is left in the Trash's own folder.
    std::vector<std::string> rootNames;
    for (const auto& entry : std::filesystem::directory_iterator(tree.trash())) {
        rootNames.push_back(entry.path().filename().string());
    }
    std::sort(rootNames.begin(), rootNames.end());
    EXPECT_EQ(rootNames, (std::vector<std::string>{"directorysizes", "files", "info"}));
}

// The first attempt keeps the name; later ones put the number before the last extension. A dot at
// the very beginning or end does not start an extension, so ".bashrc" and "dots." get the number
// at the end.
TEST(TrashedName, NumbersBeforeTheExtension) {
    EXPECT_EQ(trashedName("a.txt", 1), "a.txt");
    EXPECT_EQ(trashedName("a.txt", 2), "a (2).txt");
    EXPECT_EQ(trashedName("archive.tar.gz", 3), "archive.tar (3).gz");
    EXPECT_EQ(trashedName("Makefile", 2), "Makefile (2)");
    EXPECT_EQ(trashedName(".bashrc", 2), ".bashrc (2)");
    EXPECT_EQ(trashedName("dots.", 2), "dots. (2)");
    // 255 bytes less 10 for ".trashinfo" and 4 for ".pdf" leave 241 for the stem. In the next line
    // " (12)" takes 5 more, leaving 236.
    EXPECT_EQ(trashedName(std::string(300, 'x') + ".pdf", 1), std::string(241, 'x') + ".pdf");
    EXPECT_EQ(trashedName(std::string(300, 'x') + ".pdf", 12), std::string(236, 'x') + " (12).pdf");
}

// A volume other than the home trash's, played by a folder of the test tree.
class VolumeTrash : public testing::Test {
protected:
    VolumeTrash() {
        calls.locating.alwaysVolumeTrash = true;
        // Reads top when called, not when set, through a pointer to the fixture.
        calls.locating.volumeTop = [this](const Path&, dev_t) { return top; };
        item = tree.file("volume/dir/item.txt", "on the volume");
    }

    // Checks that the item left its folder, that file and info are under the given Trash, and that
    // the home Trash got nothing.
    void expectTrashedInto(const Path& trashRoot) {
        EXPECT_FALSE(tree.exists("volume/dir/item.txt"));
        EXPECT_TRUE(std::filesystem::exists(trashRoot / "files" / "item.txt"));
        const std::string info = tree.read(trashRoot / "info" / "item.txt.trashinfo");
        // Relative to the volume, so it restores wherever the volume is mounted.
        EXPECT_EQ(recordedPath(info), std::optional<std::string>("dir/item.txt"));
        EXPECT_TRUE(tree.trashedNames().empty());
    }

    // Members are initialised in this order, and top is computed from tree, so tree has to come
    // first.
    TempTree tree;
    Path top = tree.path("volume");
    Path item;
    TrashSystemCalls calls = TrashSystemCalls::real();
};

TEST_F(VolumeTrash, WithoutSharedTrashUsesOwnPrivateFolder) {
    ASSERT_FALSE(moveToTrash(item, calls));
    const Path own = top / (".Trash-" + uidText());
    expectTrashedInto(own);
    struct stat st {};
    // lstat looks at the folder's own entry, so a link to a private folder would not pass for one.
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700U);
}

TEST_F(VolumeTrash, SharedTrashWithStickyBitIsUsed) {
    const Path shared = tree.folder("volume/.Trash");
    ::chmod(shared.c_str(), 01777);
    ASSERT_FALSE(moveToTrash(item, calls));
    expectTrashedInto(shared / uidText());
    // The private folder must not even be created when the shared one is used.
    EXPECT_FALSE(std::filesystem::exists(top / (".Trash-" + uidText())));
}

TEST_F(VolumeTrash, SharedTrashWithoutStickyBitIsNotUsed) {
    const Path shared = tree.folder("volume/.Trash");
    ::chmod(shared.c_str(), 0777);
    ASSERT_FALSE(moveToTrash(item, calls));
    expectTrashedInto(top / (".Trash-" + uidText()));
    // Not even the user's own folder may have been made in the rejected Trash.
    EXPECT_TRUE(tree.names("volume/.Trash").empty());
}

// The link's target has the sticky bit and would pass if it were followed, so the link itself is
// the only ground for rejecting it.
TEST_F(VolumeTrash, SharedTrashThatIsALinkIsNotUsed) {
    const Path elsewhere = tree.folder("elsewhere");
    ::chmod(elsewhere.c_str(), 01777);
    tree.symlink("volume/.Trash", elsewhere);
    ASSERT_FALSE(moveToTrash(item, calls));
    expectTrashedInto(top / (".Trash-" + uidText()));
    EXPECT_TRUE(tree.names("elsewhere").empty());
}

// With no shared Trash there is nothing left to fall back to, so the call returns an error, the
// item keeps its place and content, and nothing is written through the link.
TEST_F(VolumeTrash, PrivateFolderThatIsALinkIsRefused) {
    const Path elsewhere = tree.folder("elsewhere");
    tree.symlink("volume/.Trash-" + uidText(), elsewhere);
    EXPECT_TRUE(moveToTrash(item, calls));
    EXPECT_EQ(tree.read("volume/dir/item.txt"), "on the volume");
    EXPECT_TRUE(tree.names("elsewhere").empty());
}

// The shared folder itself qualifies here; only the user's folder in it is a link. Unlike a linked
// private folder this is no error, because the private folder is still to be tried.
TEST_F(VolumeTrash, UserFolderInSharedTrashThatIsALinkFallsBackToPrivateFolder) {
    const Path shared = tree.folder("volume/.Trash");
    ::chmod(shared.c_str(), 01777);
    const Path elsewhere = tree.folder("elsewhere");
    tree.symlink("volume/.Trash/" + uidText(), elsewhere);
    ASSERT_FALSE(moveToTrash(item, calls));
    expectTrashedInto(top / (".Trash-" + uidText()));
    EXPECT_TRUE(tree.names("elsewhere").empty());
}

TEST(MountTop, ClimbsToTheHighestFolderOnTheSameDevice) {
    TempTree tree;
    const Path deep = tree.folder("a/b");
    struct stat st {};
    ASSERT_EQ(::stat(deep.c_str(), &st), 0);
    const Path top = mountTopOf(deep, st.st_dev);
    struct stat topStat {};
    ASSERT_EQ(::stat(top.c_str(), &topStat), 0);
    EXPECT_EQ(topStat.st_dev, st.st_dev);
    // rfind with position 0 can match only at the start, so this says that top is deep itself or
    // one of the folders above it.
    EXPECT_EQ(deep.native().rfind(top.native(), 0), 0U);
    // The folder above must be on another device, or the climb stopped too early. The root has
    // nothing above it to compare with.
    if (top != "/") {
        struct stat above {};
        ASSERT_EQ(::stat(top.parent_path().c_str(), &above), 0);
        EXPECT_NE(above.st_dev, st.st_dev);
    }
}

TEST(TrashInfoText, PercentEncodingRoundTripsEveryByte) {
    std::string every;
    // Starts at 1 because a path cannot contain a zero byte.
    for (int c = 1; c < 256; ++c) {
        every.push_back(static_cast<char>(c));
    }
    const std::string path = "/x/" + every;
    const std::string encoded = percentEncodePath(path);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    EXPECT_EQ(percentDecodePath(encoded), path);
    EXPECT_EQ(percentEncodePath("/a b/%"), "/a%20b/%25");
    // An escape cut short and one without hex digits give no result, rather than a guess at the
    // path.
    EXPECT_FALSE(percentDecodePath("bad%2"));
    EXPECT_FALSE(percentDecodePath("bad%zz"));
}

} // namespace
} // namespace nuvato
