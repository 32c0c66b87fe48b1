// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fast_duplicates.h"
#include "core/grouping.h"
#include "core/latest_bills.h"
#include "core/merge.h"
#include "core/platform/file_system.h"
#include "core/root_refusal.h"
#include "core/root_walk.h"
#include "core/scan_organize.h"
#include "core/worker_pool.h"
#include "support/temp_tree.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>

namespace nuvato {
namespace {

using test::TempTree;

// Paths below the root, relative to it, with their values, in walk order.
struct Walked {
    // Holds each returned path once per return, so both sequence and repeats survive here, while
    // the map below is keyed by the same relative path for lookup.
    std::vector<std::string> order;
    // An entry that came without values is stored as an empty optional, so the key's presence says
    // the item was returned, not that it was described.
    std::map<std::string, std::optional<ResourceValues>> values;
    std::vector<std::pair<std::string, std::error_code>> errors;

    // Asks about the key only: an item returned without values still counts as present.
    [[nodiscard]] bool has(const std::string& relative) const {
        return values.count(relative) != 0;
    }
    // Drops order and repeats, so comparisons through it check only which items came back; a
    // repeated path is caught in walkAll instead.
    [[nodiscard]] std::set<std::string> all() const { return {order.begin(), order.end()}; }
};

// Runs a walk to its end and records everything under paths relative to root. The options are
// taken by value because onError is replaced here, so a handler set by the caller is not called.
// The skip predicate is asked after an entry is recorded, so a pruned folder is itself still in
// the result; only its contents are missing.
Walked walkAll(const Path& root, WalkOptions options = {},
               const std::function<bool(const WalkEntry&)>& skip = {}) {
    Walked walked;
    options.onError = [&](const Path& p, std::error_code ec) {
        walked.errors.emplace_back(p.lexically_relative(root).string(), ec);
    };
    std::error_code ec;
    auto walk = localFileSystem().walk(root, options, ec);
    EXPECT_TRUE(walk) << ec.message();
    // ASSERT_TRUE needs a function returning void, so the failure is recorded by EXPECT_TRUE and
    // the null walk is handled by hand; the caller then gets an empty result.
    if (!walk) {
        return walked;
    }
    while (auto entry = walk->next()) {
        const std::string relative = entry->path.lexically_relative(root).string();
        // Must come before the assignment below, which would overwrite the earlier values and hide
        // the repeat.
        EXPECT_EQ(walked.values.count(relative), 0U) << "returned twice: " << relative;
        walked.order.push_back(relative);
        walked.values[relative] = entry->values;
        // An empty std::function tests false, so the default argument prunes nothing. The call to
        // skipDescendants refers to the entry just returned and so has to happen before the next
        // call to next().
        if (skip && skip(*entry)) {
            walk->skipDescendants();
        }
    }
    return walked;
}

TEST(Walk, ReturnsEveryItemOnceWithItsValues) {
    TempTree tree;
    tree.file("a.txt", "12345", test::fixtureTime(9));
    tree.file("dir/b.txt", "xy");
    tree.file("dir/sub/c.txt");
    tree.folder("empty");
    const Walked walked = walkAll(tree.work());
    EXPECT_EQ(walked.all(), (std::set<std::string>{"a.txt", "dir", "dir/b.txt", "dir/sub",
                                                   "dir/sub/c.txt", "empty"}));
    // at() throws when the path is missing, which fails the test instead of reading through an
    // absent entry. The second dereference, on each field, is needed because the fields are
    // optional too.
    const auto& a = *walked.values.at("a.txt");
    EXPECT_TRUE(*a.isRegularFile);
    EXPECT_FALSE(*a.isDirectory);
    EXPECT_FALSE(*a.isSymbolicLink);
    EXPECT_EQ(*a.fileSize, 5);
    EXPECT_EQ(*a.contentModified, test::fixtureTime(9));
    // The expected identity is read independently of the walk: device and inode together, since an
    // inode number is unique only within one device.
    struct stat st {};
    ASSERT_EQ(::lstat(tree.path("a.txt").c_str(), &st), 0);
    EXPECT_EQ(*a.id, (FileId{st.st_dev, st.st_ino}));
    EXPECT_TRUE(*walked.values.at("dir/sub")->isDirectory);
    // Depth first: a folder comes before what is inside it.
    const auto at = [&](const std::string& s) {
        // A path that was not returned gets the position order.size(), larger than any real one.
        // The set comparison above has already covered missing items, so the checks below are
        // about order alone.
        return std::find(walked.order.begin(), walked.order.end(), s) - walked.order.begin();
    };
    EXPECT_LT(at("dir"), at("dir/sub"));
    EXPECT_LT(at("dir/sub"), at("dir/sub/c.txt"));
    EXPECT_TRUE(walked.errors.empty());
}

// The name "config" has no leading dot; it is left out because its folder ".git" is not entered.
// "dir/.DS_Store" covers the other case, a hidden file in a visible folder. The first walk uses
// default options, so it also pins skipHidden as on by default.
TEST(Walk, HiddenItemsAndEverythingBelowThemAreLeftOut) {
    TempTree tree;
    tree.file(".hidden");
    tree.file(".git/config");
    tree.file("dir/.DS_Store");
    tree.file("dir/seen");
    EXPECT_EQ(walkAll(tree.work()).all(), (std::set<std::string>{"dir", "dir/seen"}));

    WalkOptions all;
    all.skipHidden = false;
    EXPECT_EQ(walkAll(tree.work(), all).all(),
              (std::set<std::string>{".hidden", ".git", ".git/config", "dir", "dir/.DS_Store",
                                     "dir/seen"}));
}

// Being a package takes both a directory and a matching name: "Tool.app" is one, the file
// "plain.app" is not. The folder "Contents" must not appear in the default result either, as
// nothing below a package is returned.
TEST(Walk, PackagesAreReturnedButNotEntered) {
    TempTree tree;
    tree.file("Tool.app/Contents/Info.plist");
    tree.file("Notes.rtfd/TXT.rtf");
    tree.file("plain.app"); // a file with a package extension is just a file
    tree.file("folder/inner");
    const Walked walked = walkAll(tree.work());
    // On Linux only application bundles are packages: the walk goes into "Notes.rtfd".
    EXPECT_EQ(walked.all(), (std::set<std::string>{"Tool.app", "Notes.rtfd", "Notes.rtfd/TXT.rtf",
                                                   "plain.app", "folder", "folder/inner"}));
    EXPECT_FALSE(*walked.values.at("Notes.rtfd")->isPackage);
    EXPECT_TRUE(*walked.values.at("Tool.app")->isPackage);
    EXPECT_TRUE(*walked.values.at("Tool.app")->isDirectory);
    EXPECT_FALSE(*walked.values.at("plain.app")->isPackage);
    EXPECT_FALSE(*walked.values.at("folder")->isPackage);

    // Entering a package is a choice of the walk, not a property of the item, so "Tool.app" keeps
    // isPackage even when its contents are returned.
    WalkOptions enter;
    enter.skipPackageDescendants = false;
    const Walked inside = walkAll(tree.work(), enter);
    EXPECT_TRUE(inside.has("Tool.app/Contents/Info.plist"));
    EXPECT_TRUE(*inside.values.at("Tool.app")->isPackage);
}

TEST(Walk, LinksAreNeverFollowedAndDescribeThemselves) {
    TempTree tree;
    tree.file("real/inside.txt", "0123456789");
    tree.symlink("dirlink", tree.path("real"));
    // A relative target is resolved from the folder the link lies in, here the root of the tree,
    // so this link does reach the file.
    tree.symlink("filelink", "real/inside.txt");
    tree.symlink("dangling", "nowhere");
    tree.symlink("real/loop", tree.work()); // a cycle, were links followed
    tree.symlink("app.app", tree.path("real"));
    const Walked walked = walkAll(tree.work());
    // Comparing the whole set also proves that nothing was returned through a link, such as
    // "dirlink/inside.txt" or "app.app/inside.txt".
    EXPECT_EQ(walked.all(), (std::set<std::string>{"real", "real/inside.txt", "real/loop",
                                                   "dirlink", "filelink", "dangling", "app.app"}));
    // The same answers are expected whatever the target is: a folder, a file, nothing at all, an
    // enclosing folder, or a folder behind a package name.
    for (const char* link : {"dirlink", "filelink", "dangling", "real/loop", "app.app"}) {
        SCOPED_TRACE(link);
        const auto& v = *walked.values.at(link);
        EXPECT_TRUE(*v.isSymbolicLink);
        EXPECT_FALSE(*v.isDirectory);
        EXPECT_FALSE(*v.isRegularFile);
        EXPECT_FALSE(*v.isPackage);
    }
    // The target holds 10 bytes. The link's own size on Linux is the length of its target text,
    // and "real/inside.txt" has 15 characters, so a size of 10 would mean the link had been
    // followed.
    EXPECT_NE(*walked.values.at("filelink")->fileSize, 10);
}

TEST(Walk, SkipDescendantsPrunesTheDirectoryJustReturned) {
    TempTree tree;
    tree.file("skip/a");
    tree.file("skip/deeper/b");
    tree.file("keep/c");
    tree.file("keep/skip2/d");
    tree.file("file");
    // "skip" is pruned at the top and "skip2" one level down, where "keep/c" must survive beside
    // it. For "file" there is nothing to prune, and a walk that pruned the enclosing folder
    // instead would lose its siblings.
    const Walked walked = walkAll(tree.work(), {}, [](const WalkEntry& e) {
        const auto name = e.path.filename();
        // Asking after a file changes nothing.
        return name == "skip" || name == "skip2" || name == "file";
    });
    EXPECT_EQ(walked.all(),
              (std::set<std::string>{"skip", "keep", "keep/c", "keep/skip2", "file"}));
}

TEST(Walk, RootThatCannotBeOpenedGivesNoWalk) {
    TempTree tree;
    tree.file("file");
    tree.symlink("dangling", "nowhere");
    // The dangling link fails with "no such file" because a root, unlike an item below it, is
    // resolved through the link. An empty path gives the same error as a missing one.
    const std::vector<std::pair<Path, std::errc>> roots = {
        {tree.path("missing"), std::errc::no_such_file_or_directory},
        {tree.path("file"), std::errc::not_a_directory},
        {tree.path("dangling"), std::errc::no_such_file_or_directory},
        {Path(), std::errc::no_such_file_or_directory},
    };
    for (const auto& [root, expected] : roots) {
        SCOPED_TRACE(root.string());
        std::error_code ec;
        EXPECT_EQ(localFileSystem().walk(root, {}, ec), nullptr);
        // Comparing an error_code with std::errc goes through the portable error condition, so a
        // code in the system category matches as well.
        EXPECT_EQ(ec, expected);
    }
}

TEST(Walk, RootGivenAsALinkIsWalked) {
    // The chosen folder itself may be reached through a link; links below it are not followed.
    TempTree tree;
    tree.file("real/a");
    tree.symlink("chosen", tree.path("real"));
    // The relative path is worked out from the text of the paths alone. Getting "a" therefore
    // shows that entries are named below the link as given; a path below "real" would come out as
    // "../real/a".
    EXPECT_EQ(walkAll(tree.path("chosen")).all(), std::set<std::string>{"a"});
}

TEST(Walk, FolderThatCannotBeEnteredIsReportedAndTheWalkGoesOn) {
    TempTree tree;
    tree.file("a/x");
    tree.file("b/y");
    tree.file("c/z");
    std::error_code ec;
    std::vector<std::pair<Path, std::error_code>> errors;
    WalkOptions options;
    // This test drives the walk itself instead of using walkAll, because it has to change the tree
    // between two calls to next().
    options.onError = [&](const Path& p, std::error_code e) { errors.emplace_back(p, e); };
    auto walk = localFileSystem().walk(tree.work(), options, ec);
    ASSERT_TRUE(walk);
    std::set<std::string> seen;
    bool swapped = false;
    while (auto entry = walk->next()) {
        seen.insert(entry->path.lexically_relative(tree.work()).string());
        // The order of "a", "b" and "c" is not fixed, so whichever folder comes first is swapped.
        // The values are tested for presence before being dereferenced.
        if (!swapped && entry->values && *entry->values->isDirectory) {
            // Replaced by a file between being returned and being entered.
            std::filesystem::remove_all(entry->path);
            tree.file(entry->path.lexically_relative(tree.work()), "now a file");
            swapped = true;
            // The folder has been returned but not yet entered, so its error can only come from a
            // later call to next().
            ASSERT_TRUE(errors.empty());
        }
    }
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0].second, std::errc::not_a_directory);
    // If "a" was swapped, the five are "a", "b", "b/y", "c" and "c/z"; "a/x" is gone with the
    // folder.
    EXPECT_EQ(seen.size(), 5U); // the swapped folder, and both other folders with their files
}

TEST(Walk, WithoutAnErrorHandlerErrorsPassSilently) {
    TempTree tree;
    tree.file("a/x");
    std::error_code ec;
    auto walk = localFileSystem().walk(tree.work(), {}, ec);
    ASSERT_TRUE(walk);
    // "a" is the only item at the top, so this entry must be that folder. Removing it now makes
    // entering it fail on the next call.
    auto entry = walk->next();
    ASSERT_TRUE(entry);
    std::filesystem::remove_all(tree.path("a"));
    EXPECT_FALSE(walk->next()); // nothing to enter, nothing reported, no crash
}

TEST(Walk, ItemGoneSinceItsFolderWasListedIsLeftOut) {
    TempTree tree;
    tree.file("d/one");
    tree.file("d/two");
    std::error_code ec;
    auto walk = localFileSystem().walk(tree.path("d"), {}, ec);
    ASSERT_TRUE(walk);
    auto first = walk->next();
    ASSERT_TRUE(first);
    // The order within a folder is not fixed, so the test removes whichever file was not returned
    // first. That file was there when the walk began, yet it must not come back as an entry.
    std::filesystem::remove(tree.path(first->path.filename() == "one" ? "d/two" : "d/one"));
    EXPECT_FALSE(walk->next());
}

TEST(Walk, VeryDeepTreeIsWalkedToTheBottom) {
    // Deeper than the folders that keep a descriptor open.
    TempTree tree;
    Path relative;
    // Builds a chain of 150 nested folders, all named "d".
    for (int i = 0; i < 150; ++i) {
        relative /= "d";
    }
    tree.file(relative / "bottom.txt", "found");
    // Lies one level above the bottom, so the walk must carry on correctly in a parent folder
    // whether it meets this file before or after going down.
    tree.file(relative.parent_path() / "sibling.txt");
    const Walked walked = walkAll(tree.work());
    EXPECT_TRUE(walked.has((relative / "bottom.txt").string()));
    EXPECT_TRUE(walked.has((relative.parent_path() / "sibling.txt").string()));
    // 150 folders and two files make 152 entries.
    EXPECT_EQ(walked.order.size(), 152U);
    EXPECT_EQ(*walked.values.at((relative / "bottom.txt").string())->fileSize, 5);
    EXPECT_TRUE(walked.errors.empty());
}

TEST(Walk, SpecialFilesAndNamesThatAreNotUtf8) {
    TempTree tree;
    // The byte 0xff cannot occur in UTF-8, so this name has to travel through the walk as raw
    // bytes; any conversion or replacement would break the comparison below.
    const std::string odd = "caf\xe9\xff";
    tree.file(odd + "/inside\nnewline");
    // An ordinary open of a FIFO for reading blocks until a writer appears, so a walk that opened
    // its items that way would hang here.
    ASSERT_EQ(::mkfifo(tree.path("fifo").c_str(), 0600), 0);
    const Walked walked = walkAll(tree.work());
    EXPECT_EQ(walked.all(), (std::set<std::string>{odd, odd + "/inside\nnewline", "fifo"}));
    const auto& fifo = *walked.values.at("fifo");
    EXPECT_FALSE(*fifo.isRegularFile);
    EXPECT_FALSE(*fifo.isDirectory);
    EXPECT_FALSE(*fifo.isSymbolicLink);
}

TEST(Walk, ManyEntriesInOneFolder) {
    TempTree tree;
    constexpr int count = 20000;
    for (int i = 0; i < count; ++i) {
        // The temporary stream creates an empty file and closes it at the end of the statement, so
        // no descriptors pile up over the 20000 rounds.
        std::ofstream(tree.path("f" + std::to_string(i)));
    }
    std::error_code ec;
    auto walk = localFileSystem().walk(tree.work(), {}, ec);
    ASSERT_TRUE(walk);
    int seen = 0;
    while (auto entry = walk->next()) {
        seen += entry->values && *entry->values->isRegularFile ? 1 : 0;
    }
    EXPECT_EQ(seen, count);
}

// Folders read ahead change nothing the walk returns: the same items in the same order with the
// same values and the same errors, whether the read-ahead runs at once, on a pool, or never gets
// to a folder before the walk does.
TEST(Walk, ReadingAheadReturnsWhatTheWalkReturnsWithout) {
    // Gives 30 folders with 3 subfolders of 10 files each. Folder 3 and file 7 make "f3/g1/x7"
    // with 7 bytes, so sizes run from 0 to 29 and values attached to the wrong item would tend to
    // show. The two "skip" folders are pruned by the predicate below.
    const auto wide = [](TempTree& tree) {
        for (int folder = 0; folder < 30; ++folder) {
            for (int file = 0; file < 30; ++file) {
                tree.file("f" + std::to_string(folder) + "/g" + std::to_string(file % 3) + "/x" +
                              std::to_string(file),
                          std::string(static_cast<std::size_t>(file), 'x'));
            }
        }
        tree.file("skip/not walked");
        tree.file("f3/skip/not walked either");
    };
    // Every level holds a file beside the next folder, so the walk has something to return at each
    // of the 150 depths, not just at the bottom.
    const auto deep = [](TempTree& tree) {
        Path relative;
        for (int i = 0; i < 150; ++i) {
            relative /= "d";
            tree.file(relative / ("at" + std::to_string(i)));
        }
    };
    // Puts together the cases in which a folder is not simply entered: hidden, package, link and
    // empty. It adds a name that is not UTF-8 and one folder with 5000 files plus a subfolder.
    const auto mixed = [](TempTree& tree) {
        tree.file(".hidden/inside");
        tree.file("Tool.app/Contents/Info.plist");
        tree.file("Kit.bundle/inner/file");
        tree.file("real/a");
        tree.symlink("link to real", tree.path("real"));
        tree.folder("empty");
        tree.folder("empty/nested");
        tree.file("caf\xe9\xff/file");
        for (int i = 0; i < 5000; ++i) {
            tree.file("many/m" + std::to_string(i));
        }
        tree.file("many/sub/below the many");
    };
    const std::vector<std::pair<std::string, std::function<void(TempTree&)>>> trees = {
        {"wide", wide}, {"deeper than the held descriptors", deep}, {"mixed", mixed}};

    WorkerPool pool("Walk.ReadAhead", 4);
    // Collects the tasks of the "never" case. The closures below hold this vector and the pool by
    // reference, so both are declared before them.
    std::vector<std::function<void()>> neverRun;
    const std::vector<std::pair<std::string, std::function<void(std::function<void()>)>>>
        readAheads = {
            {"on a pool", [&pool](std::function<void()> task) { pool.submit(std::move(task)); }},
            {"at once", [](const std::function<void()>& task) { task(); }},
            {"never",
             [&neverRun](std::function<void()> task) { neverRun.push_back(std::move(task)); }}};
    const auto skip = [](const WalkEntry& entry) { return entry.path.filename() == "skip"; };
    // Two entries without values are equal, and one with values never equals one without. The
    // fields are optional as well, so a field that is unset on both sides also counts as equal.
    const auto same = [](const std::optional<ResourceValues>& a,
                         const std::optional<ResourceValues>& b) {
        if (!a || !b) {
            return a.has_value() == b.has_value();
        }
        return a->isRegularFile == b->isRegularFile && a->isDirectory == b->isDirectory &&
               a->isSymbolicLink == b->isSymbolicLink && a->isPackage == b->isPackage &&
               a->fileSize == b->fileSize && a->id == b->id &&
               a->contentModified == b->contentModified;
    };
    for (const auto& [treeName, build] : trees) {
        TempTree tree;
        build(tree);
        for (const bool skipHidden : {true, false}) {
            WalkOptions plain;
            plain.skipHidden = skipHidden;
            // The reference walk runs without read-ahead and is repeated for each skipHidden
            // setting, as that setting changes which items are returned.
            const Walked expected = walkAll(tree.work(), plain, skip);
            // Without this, two empty results would compare equal and the checks below would prove
            // nothing.
            ASSERT_FALSE(expected.order.empty()) << treeName;
            for (const auto& [aheadName, readAhead] : readAheads) {
                WalkOptions options = plain;
                options.readAheadOn = readAhead;
                const Walked walked = walkAll(tree.work(), options, skip);
                std::string name = treeName;
                name += ", read ahead ";
                name += aheadName;
                name += skipHidden ? "" : ", hidden items included";
                EXPECT_EQ(walked.order, expected.order) << name;
                EXPECT_EQ(walked.errors, expected.errors) << name;
                // Going through the expected items is enough, because an extra item would already
                // have made the order comparison above fail.
                for (const auto& [relative, values] : expected.values) {
                    ASSERT_TRUE(walked.has(relative)) << name << ": " << relative;
                    EXPECT_TRUE(same(walked.values.at(relative), values))
                        << name << ": " << relative;
                }
                // Tasks from this round are waited for before the next walk starts, and before the
                // tree they may still be reading is removed.
                pool.wait();
                // walkAll has returned and its walk is destroyed by now, so a task must itself
                // keep alive whatever it still touches.
                for (auto& task : neverRun) {
                    task(); // late: finds its folder taken by the walk, and reads nothing
                }
                // Keeps these tasks from running again after the next walk, which fills the vector
                // anew.
                neverRun.clear();
            }
        }
    }
}

// --- The engines' walk of the chosen folders ------------------------------------------------

// Sets an environment variable for the life of the object.
class ScopedVariable {
public:
    // Keeps the pointer to the name, not a copy, so the name must outlive the object; the tests
    // pass string literals.
    ScopedVariable(const char* name, const Path& value) : name_(name) {
        // The old value is copied before setenv, which may invalidate the pointer from getenv. A
        // null means the variable was unset, and saved_ then stays empty.
        if (const char* old = std::getenv(name)) {
            saved_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    // Tells a variable that was unset from one that was set to an empty string: the first is
    // removed again, the second gets its empty value back.
    ~ScopedVariable() {
        if (saved_) {
            ::setenv(name_, saved_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, possibly while another object still relies
    // on its own value.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(RootWalk, WalksEachRealFolderOnceAndNeverATrashOrTheStateFolder) {
    TempTree tree;
    // The Trash and the program's state inside the chosen folder, under names a walk would enter.
    const ScopedVariable dataHome("XDG_DATA_HOME", tree.path("R/data"));
    // With these two variables the Trash is "R/data/Trash" and the state folder is
    // "R/state/nuvato-organize". Both lie inside the chosen folder, so they must be recognised by
    // location, not by a hidden name.
    const ScopedVariable stateHome("XDG_STATE_HOME", tree.path("R/state"));
    tree.file("R/a.txt", "a");
    tree.file("R/sub/b.txt", "b");
    tree.file("R/data/Trash/files/trashed.txt", "t");
    tree.file("R/data/Trash/info/trashed.txt.trashinfo", "[Trash Info]");
    tree.file("R/state/nuvato-organize/journal/1.journal", "j");
    tree.symlink("Link to R", tree.path("R"));

    EngineProblems problems;
    RootWalk walk(localFileSystem(), problems);
    std::set<Path> visited;
    // The three roots cover one real folder: "R/sub" lies inside "R", and the link leads to "R"
    // again. Only one is admitted, and the other two are dropped without a warning.
    walk.walkBelow({tree.path("R"), tree.path("R/sub"), tree.path("Link to R")}, WalkOptions{},
                   [&](WalkEntry& entry) { visited.insert(entry.path); });

    // The callback receives the files but not the folders; those appear only in the count below.
    // That count also leaves out "Trash" and "nuvato-organize", which are not entered.
    EXPECT_EQ(visited, (std::set<Path>{tree.path("R/a.txt"), tree.path("R/sub/b.txt")}));
    EXPECT_EQ(walk.rootsAdmitted(), 1);
    EXPECT_EQ(walk.foldersBelow(), 3); // sub, data, state
    EXPECT_EQ(problems.warningCount, 0);
}

TEST(RootWalk, ListsEachChildOnceAndLeavesTheTrashOut) {
    TempTree tree;
    // Makes "R/Trash" the Trash, a direct child of the listed folder.
    const ScopedVariable dataHome("XDG_DATA_HOME", tree.path("R"));
    tree.folder("R/Trash/files");
    tree.folder("R/Photos");
    tree.symlink("Link to R", tree.path("R"));

    EngineProblems problems;
    RootWalk walk(localFileSystem(), problems);
    std::vector<Path> listed;
    walk.listChildren({tree.path("R"), tree.path("Link to R")},
                      [&](WalkEntry& entry) { listed.push_back(entry.path); });

    // Here a folder does reach the callback, unlike in walkBelow. Collecting into a vector
    // matters: listing "R" again through the link would give "R/Photos" twice, which a set would
    // hide.
    EXPECT_EQ(listed, std::vector<Path>{tree.path("R/Photos")});
}

// A Trash reached through a link, or its files/ folder, is no folder to organize or compare: its
// items are the desktop's to restore, and a copy there is no copy to keep.
TEST(RootWalk, EveryEngineRefusesAChosenFolderInATrash) {
    TempTree tree;
    tree.file("Live/report.pdf", "the only live copy");
    tree.file("Live/Gas Bill March 2024.pdf", "bill");
    const Path trashFiles = tree.trash() / "files";
    std::filesystem::create_directories(trashFiles);
    std::filesystem::create_directories(tree.trash() / "info");
    // Same content as the live report, so an engine that accepted the Trash as a root would see
    // two copies and might remove or move one of them.
    std::ofstream(trashFiles / "report.pdf") << "the only live copy";
    std::ofstream(trashFiles / "Gas Bill March 2024 (1).pdf") << "bill";
    tree.symlink("TL", tree.trash());

    struct Run {
        const char* engine;
        // Runs one engine on the given roots and returns its warning count, which gives results of
        // different types a common form for the loop below.
        std::function<std::int64_t(const std::vector<Path>&)> warnings;
    };
    const Run runs[] = {
        {"Scan & Organize",
         [](const std::vector<Path>& roots) {
             const LightningScanResult r = executeLightningScanAndOrganize(roots, 2, 1e9, 1 << 30);
             // One failure for each refused root, the link to the Trash and its "files" folder;
             // "Live" adds none.
             EXPECT_EQ(r.failures.size(), 2U);
             for (const ItemFailure& failure : r.failures) {
                 EXPECT_EQ(failure.reason, RootRefusal::insideTrash) << failure.path;
             }
             return r.warningCount;
         }},
        {"Group",
         [](const std::vector<Path>& roots) {
             const GroupResult r = executeIntelligentGrouping(roots, 1);
             EXPECT_EQ(r.failures.size(), 2U);
             return r.warningCount;
         }},
        {"Delete Duplicates",
         [](const std::vector<Path>& roots) {
             return executeFastDeleteDuplicates(roots, 2).warningCount;
         }},
        {"Merge",
         [](const std::vector<Path>& roots) {
             return executeMergeComprehensive(roots, 2).warningCount;
         }},
        {"Latest Bills",
         [](const std::vector<Path>& roots) {
             return executeLatestBillsEngine(roots, 1).warningCount;
         }},
    };
    // The engines run one after another on the same tree, so each starts from what the previous
    // one left in "Live". That is why the live files are checked by content and not by path.
    for (const Run& run : runs) {
        SCOPED_TRACE(run.engine);
        const std::int64_t warnings =
            run.warnings({tree.path("TL"), trashFiles, tree.path("Live")});
        // The two Trash roots give one warning each, and the run still goes on to handle "Live".
        EXPECT_EQ(warnings, 2);
        // Organized or not, both live files are still below their folder.
        std::multiset<std::string> live;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.path("Live"))) {
            if (entry.is_regular_file()) {
                // A multiset keeps count, so both a lost file and an additional copy with the same
                // content would show.
                live.insert(tree.read(entry.path().lexically_relative(tree.work())));
            }
        }
        EXPECT_EQ(live, (std::multiset<std::string>{"bill", "the only live copy"}));
        std::vector<std::string> inTrash;
        for (const auto& entry : std::filesystem::directory_iterator(trashFiles)) {
            inTrash.push_back(entry.path().filename());
        }
        // directory_iterator gives no fixed order, so the names are sorted; "G" comes before "r"
        // in byte order.
        std::sort(inTrash.begin(), inTrash.end());
        EXPECT_EQ(inTrash, (std::vector<std::string>{"Gas Bill March 2024 (1).pdf", "report.pdf"}));
    }
}

} // namespace
} // namespace nuvato
