// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/folder_roles.h"
#include "support/faulty_file_system.h"
#include "support/temp_tree.h"

#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace nuvato {
namespace {

using test::FaultyFileSystem;
using test::TempTree;
using Op = FaultyFileSystem::Op;

// Checks how FolderRoleMatcher judges paths once a set of chosen folders, each normal or a
// reference, and a list of excluded texts are given to it as OperationRoots. Most tests build a
// small tree on disk, make the matcher over it, and ask whether a path lies in a reference folder,
// holds one, or may be walked. walkAdmitted drives a real directory walk through the matcher, the
// way the exclusion tests need it. Where the number or failure of disk reads matters, a
// FaultyFileSystem stands between matcher and disk to count or fail status calls.
ChosenFolder normal(const Path& path) {
    return {path, FolderRole::normal};
}
ChosenFolder reference(const Path& path) {
    return {path, FolderRole::reference};
}

// archive/ and inbox/ side by side, each with a file and a sub-folder holding one.
void makeArchiveAndInbox(TempTree& tree) {
    tree.file("archive/a.txt", "a");
    tree.file("archive/sub/b.txt", "b");
    tree.file("inbox/c.txt", "c");
    tree.file("inbox/sub/d.txt", "d");
}

// One row of the table below. The folders and links set up the tree, and the two sets name items,
// relative to it, that must and must not count as inside a reference. An item need not exist:
// "inbox-not-there" is asked about too.
struct RoleCase {
    const char* name;
    // Chosen folders and their roles, relative to the tree's work folder.
    std::vector<std::pair<std::string, FolderRole>> folders;
    std::vector<std::string> links; // "name=target" made below work()
    std::set<std::string> inReference;
    std::set<std::string> outside;
};

TEST(FolderRoles, AnItemIsInAReferenceFolderByTheFoldersItself) {
    // The link rows turn on one distinction: a link met as the item itself is judged by where the
    // link lies, while a path that goes through it is judged by its target. So "to-archive" is
    // outside, but "to-archive/a.txt" is inside, because its parent folder is really archive.
    const std::vector<RoleCase> cases = {
        {"reference folder and what is below it",
         {{"inbox", FolderRole::normal}, {"archive", FolderRole::reference}},
         {},
         {"archive", "archive/a.txt", "archive/sub", "archive/sub/b.txt"},
         {"inbox", "inbox/c.txt", "inbox/sub/d.txt", "inbox-not-there"}},
        {"the same folder chosen both ways is a reference",
         {{"archive", FolderRole::normal}, {"archive", FolderRole::reference}},
         {},
         {"archive/a.txt", "archive/sub/b.txt"},
         {"inbox/c.txt"}},
        {"a second spelling of the reference",
         {{"inbox/../archive/./", FolderRole::reference}},
         {},
         {"archive/a.txt", "archive/sub/b.txt"},
         {"inbox/c.txt"}},
        {"a reference chosen through a link is its target",
         {{"to-archive", FolderRole::reference}},
         {"to-archive=archive"},
         {"archive/a.txt", "archive/sub/b.txt", "to-archive/a.txt"},
         {"inbox/c.txt", "to-archive"}},
        {"a link into the middle of a reference cannot escape it",
         {{"archive", FolderRole::reference}, {"into-archive", FolderRole::normal}},
         {"into-archive=archive/sub"},
         {"into-archive/b.txt", "archive/sub/b.txt"},
         {"into-archive", "inbox/c.txt"}},
        {"a normal folder nested inside a reference is a reference",
         {{"archive", FolderRole::reference}, {"archive/sub", FolderRole::normal}},
         {},
         {"archive/sub/b.txt", "archive/a.txt"},
         {"inbox/c.txt"}},
        {"a reference nested inside a normal folder covers only itself",
         {{"inbox", FolderRole::normal}, {"inbox/sub", FolderRole::reference}},
         {},
         {"inbox/sub", "inbox/sub/d.txt"},
         {"inbox", "inbox/c.txt", "archive/a.txt"}},
        {"nothing is a reference without one",
         {{"archive", FolderRole::normal}, {"inbox", FolderRole::normal}},
         {},
         {},
         {"archive/a.txt", "archive/sub/b.txt", "inbox/c.txt"}},
    };
    for (const RoleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own tree, so a link made for one row cannot change the answers of the
        // next.
        TempTree tree;
        makeArchiveAndInbox(tree);
        for (const std::string& link : c.links) {
            // Every link text needs its '='. "to-archive=archive" splits at index 10 into the link
            // name "to-archive" and the target "archive".
            const std::size_t equals = link.find('=');
            tree.symlink(link.substr(0, equals), tree.path(link.substr(equals + 1)));
        }
        OperationRoots roots;
        for (const auto& [folder, role] : c.folders) {
            // Joined as text, so a spelling such as "inbox/../archive/./" reaches the matcher with
            // its dots and closing slash still in it.
            roots.folders.push_back({tree.work().native() + "/" + folder, role});
        }
        FolderRoleMatcher matcher(roots, localFileSystem());
        for (const std::string& item : c.inReference) {
            EXPECT_TRUE(matcher.isInReferenceFolder(tree.path(item))) << item;
        }
        for (const std::string& item : c.outside) {
            EXPECT_FALSE(matcher.isInReferenceFolder(tree.path(item))) << item;
        }
    }
}

TEST(FolderRoles, AFolderHoldingAReferenceIsProtectedToo) {
    TempTree tree;
    tree.file("inbox/keep/archive/a.txt");
    tree.file("inbox/other/b.txt");
    tree.symlink("inbox/to-keep", tree.path("inbox/keep"));
    // Holding a reference means having one somewhere below, so both inbox and inbox/keep hold
    // archive, while archive does not hold itself. isReferenceProtected is expected to be true on
    // either ground: the folder holds a reference, or the item lies in one. The link to-keep is
    // neither, though its target holds a reference.
    FolderRoleMatcher matcher(
        OperationRoots{{normal(tree.path("inbox")), reference(tree.path("inbox/keep/archive"))},
                       {}},
        localFileSystem());
    EXPECT_TRUE(matcher.holdsReferenceFolder(tree.path("inbox/keep")));
    EXPECT_TRUE(matcher.holdsReferenceFolder(tree.path("inbox")));
    EXPECT_FALSE(matcher.holdsReferenceFolder(tree.path("inbox/other")));
    EXPECT_FALSE(matcher.holdsReferenceFolder(tree.path("inbox/to-keep")));
    EXPECT_FALSE(matcher.holdsReferenceFolder(tree.path("inbox/keep/archive")));
    EXPECT_TRUE(matcher.isReferenceProtected(tree.path("inbox/keep")));
    EXPECT_TRUE(matcher.isReferenceProtected(tree.path("inbox/keep/archive/a.txt")));
    EXPECT_FALSE(matcher.isReferenceProtected(tree.path("inbox/other/b.txt")));
    EXPECT_FALSE(matcher.isReferenceProtected(tree.path("inbox/to-keep")));
}

TEST(FolderRoles, ChosenFoldersKeepTheirOrderAndRoles) {
    const OperationRoots roots{{normal("/r/a"), reference("/r/b"), normal("/r/c")}, {"*.part"}};
    // paths() lists every chosen folder whatever its role, in the order given; references() keeps
    // only those with the reference role.
    EXPECT_EQ(roots.paths(), (std::vector<Path>{"/r/a", "/r/b", "/r/c"}));
    EXPECT_EQ(roots.references(), (std::vector<Path>{"/r/b"}));
    EXPECT_TRUE(roots.hasReferences());
    const OperationRoots plain = OperationRoots::allNormal({"/r/a", "/r/b"});
    EXPECT_EQ(plain.paths(), (std::vector<Path>{"/r/a", "/r/b"}));
    EXPECT_FALSE(plain.hasReferences());
    EXPECT_TRUE(plain.excluded.empty());
}

TEST(FolderRoles, WithoutRolesNothingIsRead) {
    TempTree tree;
    makeArchiveAndInbox(tree);
    FaultyFileSystem fs;
    // With no reference and nothing excluded, each answer is known in advance, so the count of
    // status calls over all paths must stay at zero.
    FolderRoleMatcher matcher(OperationRoots::allNormal({tree.path("archive")}), fs);
    EXPECT_FALSE(matcher.isInReferenceFolder(tree.path("archive/a.txt")));
    EXPECT_TRUE(matcher.admitsRoot(tree.path("archive")));
    EXPECT_TRUE(matcher.admitsWalkEntry(WalkEntry{tree.path("archive/sub"), std::nullopt}));
    EXPECT_EQ(fs.calls(Op::status), 0U);
}

// What a walk of the root admits, relative to it, with whether each item is in a reference.
std::map<std::string, bool> walkAdmitted(const Path& root, FolderRoleMatcher& matcher,
                                         FileSystem& fs) {
    std::map<std::string, bool> admitted;
    std::error_code ec;
    auto walk = fs.walk(root, WalkOptions{}, ec);
    // An EXPECT, because an ASSERT cannot be used in a function that returns a value. If the walk
    // could not be opened, the loop below is skipped and the caller gets an empty map.
    EXPECT_TRUE(walk) << ec.message();
    while (walk) {
        const auto entry = walk->next();
        if (!entry) {
            break;
        }
        // Skipping must come before the next call to next(), while the refused folder is still the
        // current entry. Without it the walk would go on into that folder, and a child such as
        // node_modules/lib, whose own name matches no pattern, could be admitted.
        if (!matcher.admitsWalkEntry(*entry)) {
            walk->skipDescendants();
            continue;
        }
        admitted[entry->path.lexically_relative(root).string()] =
            matcher.isInReferenceFolder(*entry);
    }
    return admitted;
}

TEST(FolderRoles, AWalkReadsEachFolderOnceAndAsksTheDiskNothingMore) {
    TempTree tree;
    tree.file("root/x.txt");
    tree.file("root/ref/y.txt");
    tree.file("root/ref/deep/z.txt");
    tree.file("root/other/w.txt");
    FaultyFileSystem fs;
    FolderRoleMatcher matcher(
        OperationRoots{{normal(tree.path("root")), reference(tree.path("root/ref"))}, {}}, fs);
    // Asked before the count is taken, so that status calls the matcher needs to get started are
    // not charged to the walk.
    ASSERT_FALSE(matcher.isInReferenceFolder(tree.path("root")));
    const std::size_t before = fs.calls(Op::status);
    const auto admitted = walkAdmitted(tree.path("root"), matcher, fs);
    EXPECT_EQ(admitted, (std::map<std::string, bool>{{"x.txt", false},
                                                     {"ref", true},
                                                     {"ref/y.txt", true},
                                                     {"ref/deep", true},
                                                     {"ref/deep/z.txt", true},
                                                     {"other", false},
                                                     {"other/w.txt", false}}));
    // Seven entries were admitted and judged, yet the walk may not have added a single status
    // call.
    EXPECT_EQ(fs.calls(Op::status), before);
}

TEST(FolderRoles, ExcludedPatternsAndPathsAreNotWalked) {
    TempTree tree;
    tree.file("root/keep.txt");
    tree.file("root/movie.part");
    tree.file("root/node_modules/lib/index.js");
    tree.file("root/app/node_modules.txt");
    tree.file("root/build/out.o");
    tree.file("root/docs/build/notes.txt");
    tree.symlink("build-link", tree.path("root/build"));
    // A pattern is compared with the whole name of an entry: "*.part" drops movie.part, and
    // "node_modules" drops that folder but not app/node_modules.txt. A path is excluded by the
    // place it leads to, here root/build through a link that lies outside the root.
    FolderRoleMatcher matcher(
        OperationRoots{{normal(tree.path("root"))},
                       {"*.part", "node_modules", tree.path("build-link").native(), ""}},
        localFileSystem());
    const auto admitted = walkAdmitted(tree.path("root"), matcher, localFileSystem());
    std::set<std::string> names;
    for (const auto& [name, inReference] : admitted) {
        names.insert(name);
        EXPECT_FALSE(inReference) << name;
    }
    // The excluded path is the folder the link names; another folder of that name is not.
    EXPECT_EQ(names, (std::set<std::string>{"keep.txt", "app", "app/node_modules.txt", "docs",
                                            "docs/build", "docs/build/notes.txt"}));
}

TEST(FolderRoles, AChosenFolderInAnExcludedPathIsNotWalkedButOneNamedLikeAPatternIs) {
    TempTree tree;
    tree.file("root/cache/inner/a.txt");
    tree.file("root/node_modules/b.txt");
    tree.symlink("to-inner", tree.path("root/cache/inner"));
    // The two excluded texts act differently on a chosen folder. The path refuses root/cache,
    // anything below it, and a link leading there; the name pattern does not refuse a folder the
    // user chose directly.
    FolderRoleMatcher matcher(OperationRoots{{normal(tree.path("root"))},
                                             {tree.path("root/cache").native(), "node_modules"}},
                              localFileSystem());
    EXPECT_TRUE(matcher.admitsRoot(tree.path("root")));
    EXPECT_FALSE(matcher.admitsRoot(tree.path("root/cache")));
    EXPECT_FALSE(matcher.admitsRoot(tree.path("root/cache/inner")));
    EXPECT_FALSE(matcher.admitsRoot(tree.path("to-inner")));
    EXPECT_TRUE(matcher.admitsRoot(tree.path("root/node_modules")));
    // admitsItem applies both kinds of exclusion to the item itself but does not look at the
    // folders above it. That is why a.txt deep inside the excluded cache is still admitted here.
    EXPECT_FALSE(matcher.admitsItem(tree.path("root/cache")));
    EXPECT_FALSE(matcher.admitsItem(tree.path("root/node_modules")));
    EXPECT_TRUE(matcher.admitsItem(tree.path("root/cache/inner/a.txt")));
}

TEST(FolderRoles, AFolderThatCannotBeReadCountsAsAReference) {
    TempTree tree;
    makeArchiveAndInbox(tree);
    FaultyFileSystem fs;
    // Set before either matcher is made, so neither can have read inbox successfully beforehand.
    fs.failUnder(Op::status, tree.path("inbox"));
    FolderRoleMatcher withReference(
        OperationRoots{{normal(tree.path("inbox")), reference(tree.path("archive"))}, {}}, fs);
    // Where the disk gives no answer, the matcher takes the cautious side and treats the item as
    // being in a reference. This holds only if some reference was chosen; the second matcher has
    // none, so the same failure leaves the answer false.
    EXPECT_TRUE(withReference.isInReferenceFolder(tree.path("inbox/c.txt")));
    FolderRoleMatcher without(OperationRoots::allNormal({tree.path("inbox")}), fs);
    EXPECT_FALSE(without.isInReferenceFolder(tree.path("inbox/c.txt")));
}

TEST(FolderRoles, WorkersMayAskAtOnce) {
    TempTree tree;
    for (int i = 0; i < 20; ++i) {
        tree.file("ref/f" + std::to_string(i) + "/a.txt");
        tree.file("work/f" + std::to_string(i) + "/a.txt");
    }
    // One matcher is shared by all the threads, and they ask about the same folders in the same
    // order, so several are likely to need the same folder at about the same moment.
    FolderRoleMatcher matcher(
        OperationRoots{{normal(tree.path("work")), reference(tree.path("ref"))}, {}},
        localFileSystem());
    std::vector<std::thread> workers;
    // Atomic because several workers may add to it. They only count mismatches; the check is made
    // once, after all have been joined.
    std::atomic<int> wrong{0};
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                const std::string folder = "f" + std::to_string(i) + "/a.txt";
                if (!matcher.isInReferenceFolder(tree.path("ref/" + folder)) ||
                    matcher.isInReferenceFolder(tree.path("work/" + folder))) {
                    ++wrong;
                }
            }
        });
    }
    // The workers hold references to the matcher, the tree and the counter, so they must finish
    // before these go out of scope.
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST(FolderRoles, NamePatterns) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // The pattern has to cover the whole name, which is why "movie.part.txt" fails "*.part", and
    // letter case counts. "[[]" is a set holding just "[", the way to match that character
    // literally in "a[1].txt".
    const std::vector<Case> cases = {
        {"movie.part", "*.part", true},
        {"movie.part.txt", "*.part", false},
        {"node_modules", "node_modules", true},
        {"Node_Modules", "node_modules", false},
        {"a[1].txt", "a[[]1].txt", true},
        {"report.tmp", "report.t?p", true},
        {"x", "[", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nameMatchesPattern(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
    }
    // A slash marks an excluded text as a path, even when it only closes the text as in "build/";
    // "*.part" has none and is a name pattern.
    EXPECT_TRUE(isExcludedPathText("/home/me/cache"));
    EXPECT_TRUE(isExcludedPathText("build/"));
    EXPECT_FALSE(isExcludedPathText("*.part"));
}

} // namespace
} // namespace nuvato
