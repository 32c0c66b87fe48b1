// SPDX-License-Identifier: GPL-3.0-or-later
// Every engine over the planning file system decides exactly what a real run decides: run the
// plan on one copy of a tree and the engine on an identical copy, compare the counters, apply the
// plan, and compare the trees and what went to the Trash from where.
//
// NUVATO_PLAN_TREES=n runs n random trees per engine (default 12).

#include "core/fast_duplicates.h"
#include "core/grouping.h"
#include "core/latest_bills.h"
#include "core/merge.h"
#include "core/plan/plan.h"
#include "core/plan/plan_apply.h"
#include "core/plan/planning_file_system.h"
#include "core/scan_organize.h"
#include "support/random_tree.h"
#include "support/temp_tree.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace nuvato {
namespace {

namespace fs = std::filesystem;
using test::fixtureTime;
using test::TempTree;

constexpr double idleThreshold = 15552000;
constexpr std::int64_t largeThreshold = 104857600;

// Points the Trash at one side's own data folder for a while.
class DataHome {
public:
    // The old value is copied before setenv runs, because setenv may overwrite or free the text
    // that getenv points to. The folder is created first, so the variable names an existing folder
    // from the moment it is set.
    explicit DataHome(const Path& folder) {
        if (const char* old = std::getenv("XDG_DATA_HOME")) {
            saved_ = old;
        }
        fs::create_directories(folder);
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~DataHome() { ::setenv("XDG_DATA_HOME", saved_.c_str(), 1); }
    // A copy would put the old value back a second time, possibly while another DataHome is in
    // force.
    DataHome(const DataHome&) = delete;
    DataHome& operator=(const DataHome&) = delete;

private:
    std::string saved_;
};

// Wraps one engine behind a common signature, so that the comparison can treat them all alike. The
// file system argument decides whether a call only records steps or changes the disk. The name
// also becomes the operation of the plan and part of the failure trace.
struct Engine {
    const char* name;
    // Runs the engine and returns its counters as text.
    std::function<std::string(const std::vector<Path>&, FileSystem&)> run;
};

// Puts a space after every number, so that neighbouring counters cannot run together: {1, 23}
// gives "1 23 " and {12, 3} gives "12 3 ", which compare as different.
std::string counters(std::initializer_list<std::int64_t> values) {
    std::string text;
    for (const std::int64_t value : values) {
        text += std::to_string(value) + " ";
    }
    return text;
}

std::vector<Engine> engines() {
    return {
        {"scan-organize",
         [](const std::vector<Path>& roots, FileSystem& fs) {
             // The moment passed in is fixed rather than read from the clock, so the planned and
             // the direct run work with the same time even though one happens later.
             const auto r = executeLightningScanAndOrganizeAt(roots, 1, idleThreshold,
                                                              largeThreshold, fixtureTime(0), fs);
             // The preview lists bare file names in the order the engine returned them. Full paths
             // would differ between the two runs, as one tree lies below a and the other below b.
             std::string preview;
             for (const ScannedFile& file : r.preview) {
                 preview += file.url().filename().native() + "|";
             }
             return counters({r.totalFiles, r.foldersExamined, r.movedCount, r.warningCount,
                              r.stats.totalBytes, r.stats.idleFiles, r.stats.largeFiles,
                              r.stats.typeCount}) +
                    preview;
         }},
        {"group",
         [](const std::vector<Path>& roots, FileSystem& fs) {
             const auto r = executeIntelligentGrouping(roots, 1, fs);
             std::string preview;
             for (const ScannedFile& file : r.preview) {
                 preview += file.url().filename().native() + "|";
             }
             return counters({r.totalFiles, r.totalBytes, r.foldersExamined, r.movedCount,
                              r.groupsCreated, r.warningCount}) +
                    preview;
         }},
        {"merge",
         [](const std::vector<Path>& roots, FileSystem& fs) {
             const auto r = executeMergeComprehensive(roots, 4, fs);
             return counters({r.filesExamined, r.foldersExamined, r.bytesScanned,
                              r.duplicateFilesFound, r.duplicateFilesTrashed,
                              r.duplicateFoldersFound, r.duplicateFoldersTrashed,
                              r.appBuildsRemoved, r.spaceReclaimed, r.warningCount});
         }},
        {"delete-duplicates",
         [](const std::vector<Path>& roots, FileSystem& fs) {
             const auto r = executeFastDeleteDuplicates(roots, 4, fs);
             return counters({r.filesExamined, r.foldersExamined, r.bytesScanned, r.duplicatesFound,
                              r.duplicatesTrashed, r.newestRetained, r.reclaimedBytes,
                              r.warningCount});
         }},
        {"latest-bills",
         [](const std::vector<Path>& roots, FileSystem& fs) {
             const auto r = executeLatestBillsEngine(roots, 1, fs);
             return counters({r.billsExamined, r.periodsPreserved, r.obsoleteRevisionsTrashed,
                              r.reclaimedBytes, r.totalBytes, r.warningCount});
         }},
    };
}

// Reads in binary mode, so the bytes are hashed unchanged. A file that cannot be opened gives the
// same empty text as an empty file.
std::string readAll(const Path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Every item below the folder by relative path: its type and contents or link target. Folder
// times are left out: a folder made by a run is made at another moment than one made by apply.
std::map<std::string, std::string> snapshot(const Path& folder) {
    std::map<std::string, std::string> items;
    std::error_code ec;
    // A folder that does not exist gives an empty map rather than an error.
    if (!fs::exists(folder, ec)) {
        return items;
    }
    // The iterator does not follow links to folders by default, so a link is recorded as one item
    // and a link pointing back up the tree cannot make the walk endless.
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const Path& path = it->path();
        const std::string rel = path.lexically_relative(folder).native();
        // lstat describes the link itself; stat would report its target and the link branch below
        // would never be taken.
        struct stat st {};
        ::lstat(path.c_str(), &st);
        if (S_ISLNK(st.st_mode)) {
            // Just the last part of the target is kept. An absolute target below a has a different
            // beginning from its twin below b, and the whole path would make equal trees look
            // different.
            items[rel] = "link " + fs::read_symlink(path).filename().native();
        } else if (S_ISDIR(st.st_mode)) {
            items[rel] = "folder";
        } else {
            // The modification time is part of the entry, in whole seconds, so a move that gave a
            // file a new time shows up even when its contents are intact.
            items[rel] = "file " + std::to_string(test::contentHashOf(readAll(path))) + " " +
                         std::to_string(st.st_mtim.tv_sec);
        }
    }
    return items;
}

// Turns %XX back into single bytes, so "caf%C3%A9" yields the two UTF-8 bytes of the accented
// letter. After a match the index skips the two digits: in "%41b" it goes from 0 to 2, and the
// loop's own increment then lands on "b". A percent sign with fewer than two characters after it
// is copied as it is.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Where each trashed item came from (relative to base), with what it held.
std::multiset<std::string> trashOrigins(const Path& dataHome, const Path& base) {
    // A multiset keeps equal entries apart by count, so trashing one of two indistinguishable
    // items is not mistaken for trashing both. The name an item got inside the Trash is not part
    // of its entry, so numbering done there does not affect the comparison.
    std::multiset<std::string> origins;
    const Path trash = dataHome / "Trash";
    std::error_code ec;
    // With the error code given, a Trash that was never created simply yields no entries. The
    // check made right after planning relies on this.
    for (const auto& entry : fs::directory_iterator(trash / "files", ec)) {
        const std::string info =
            readAll(trash / "info" / (entry.path().filename().native() + ".trashinfo"));
        // Cuts out the value between "Path=" and the end of its line. In "[Trash
        // Info]\nPath=/t/a/One/x\n" the key is found at 13, the value starts at 18 and the newline
        // is at 28, which leaves 28 - 13 - 5 = 10 characters.
        const std::size_t at = info.find("Path=");
        const std::string origin =
            percentDecoded(info.substr(at + 5, info.find('\n', at) - at - 5));
        std::string contents;
        // A trashed folder is flattened to "path=item;" pairs. The map is sorted by path, so the
        // order in which the disk lists the entries has no influence on the text.
        for (const auto& [rel, item] : snapshot(entry.path())) {
            contents.append(rel).append("=").append(item).append(";");
        }
        // A plain file cannot be walked as a folder, so its snapshot is empty and its contents are
        // hashed here instead.
        if (entry.is_regular_file()) {
            contents = std::to_string(test::contentHashOf(readAll(entry.path())));
        }
        // The origin is made relative to its own side, so /t/a/One/x and /t/b/One/x both become
        // "One/x" and can be compared.
        origins.insert(Path(origin).lexically_relative(base).native() + " " + contents);
    }
    return origins;
}

// Gives every item of `to` the times of its twin in `from`, so that the two copies tie and
// differ in exactly the same places.
void copyTimes(const Path& from, const Path& to) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(from, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) {
            continue;
        }
        // Both times are carried over with their nanoseconds. Setting an item's times does not
        // alter those of its parent folder, so the order of the walk does not matter.
        const timespec times[2] = {st.st_atim, st.st_mtim};
        const Path twin = to / it->path().lexically_relative(from);
        ::utimensat(AT_FDCWD, twin.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    // The walk yields what lies below the folder but not the folder itself, so its times are
    // copied separately.
    struct stat st {};
    ::lstat(from.c_str(), &st);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Moves each root from one side to the other and keeps the order: with from /t/a and to /t/b,
// /t/a/One becomes /t/b/One.
std::vector<Path> rebased(const std::vector<Path>& roots, const Path& from, const Path& to) {
    std::vector<Path> out;
    for (const Path& root : roots) {
        out.push_back(to / root.lexically_relative(from));
    }
    return out;
}

// Two identical trees, a and b, below the test's folder, each with its own Trash.
struct Twins {
    // Must stay the first member: the paths below are initialised from it, and members are
    // initialised in the order of their declaration.
    TempTree tree;
    Path a = tree.path("a");
    Path b = tree.path("b");
    // The data folders lie outside a and b, so the Trash never appears in a snapshot of either
    // tree.
    Path dataA = tree.root() / "a-data";
    Path dataB = tree.root() / "b-data";
};

// Plans on a, runs directly on b, then applies the plan to a and compares both sides. The order
// matters: the plan has to be made while a is still untouched, and a must not be compared with b
// before the plan is applied. Each phase sets its own DataHome, so what it trashes lands with the
// side it belongs to.
void expectPlanMatchesRun(const Engine& engine, const Twins& twins, const std::vector<Path>& rootsA,
                          const std::string& label) {
    SCOPED_TRACE(std::string(engine.name) + " on " + label);
    const std::vector<Path> rootsB = rebased(rootsA, twins.a, twins.b);
    const auto before = snapshot(twins.a);

    Plan plan;
    std::string planned;
    {
        // Limited to this block, so the variable is back at its former value before the direct run
        // chooses the other side's folder.
        const DataHome home(twins.dataA);
        PlanningFileSystem planning;
        planned = engine.run(rootsA, planning);
        plan = makePlan(engine.name, rootsA, planning.steps());
    }
    // Stops here on a difference, since applying the plan to a tree that planning had altered
    // would make the later comparisons meaningless.
    ASSERT_EQ(snapshot(twins.a), before) << "planning changed the disk";
    EXPECT_TRUE(trashOrigins(twins.dataA, twins.a).empty());

    std::string direct;
    {
        const DataHome home(twins.dataB);
        direct = engine.run(rootsB, localFileSystem());
    }
    EXPECT_EQ(planned, direct) << "the plan's counters differ from the run's";

    {
        const DataHome home(twins.dataA);
        const PlanApplyResult applied = applyPlan(plan, localFileSystem());
        EXPECT_EQ(applied.warningCount, 0);
        for (const StepOutcome& outcome : applied.outcomes) {
            // Both kinds count as success. Anything else fails with the step's number, source and
            // reason, which leads to the faulty step sooner than a difference between whole trees.
            EXPECT_TRUE(outcome.kind == StepOutcome::Kind::done ||
                        outcome.kind == StepOutcome::Kind::alreadyThere)
                << "step " << outcome.number << " " << outcome.source << ": " << outcome.reason
                << outcome.error.message();
            EXPECT_FALSE(outcome.renamed) << outcome.source;
        }
    }
    EXPECT_EQ(snapshot(twins.a), snapshot(twins.b));
    // Equal trees alone would not show whether a missing item was trashed or lost, so the contents
    // of both Trash folders are compared too.
    EXPECT_EQ(trashOrigins(twins.dataA, twins.a), trashOrigins(twins.dataB, twins.b));
}

// Id and version are inserted without escaping, so callers must pass text that holds no XML
// special characters.
std::string infoPlist(const std::string& id, const std::string& version) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>" +
           id + "</string><key>CFBundleVersion</key><string>" + version +
           "</string></dict></plist>\n";
}

// One tree with work for every engine: an earlier run's folder with a taken name (numbered
// destinations), a root without one (its folders appear mid-plan), families, builds, duplicate
// folders and files, and bill revisions.
void mixedTree(TempTree& tree, const Path& side) {
    const auto file = [&](const std::string& rel, std::size_t size, unsigned seed, long long time) {
        tree.sizedFile(side / rel, size, seed, fixtureTime(time));
    };
    file("One/a.txt", 10, 1, 100);
    // "a.txt" and "a (3).txt" are both taken here while "a (2).txt" is free, so the numbering
    // meets a gap as well as an occupied name.
    file("One/Nuvato Organized/Documents/a.txt", 11, 2, 50);
    file("One/Nuvato Organized/Documents/a (3).txt", 12, 3, 50);
    file("One/Report 1.pdf", 20, 4, 10);
    file("One/Report 2.pdf", 21, 5, 20);
    // The three IMG_0001 files share size and seed and differ in place and time (30, 40 and 20),
    // so they are duplicates with a distinct newest one.
    file("One/IMG_0001.jpg", 300, 6, 30);
    file("One/Pictures/IMG_0001.jpg", 300, 6, 40);
    file("One/Pictures/old/IMG_0001 copy.jpg", 300, 6, 20);
    file("One/Photos/a.jpg", 400, 7, 60);
    file("One/Photos/trip/b.jpg", 500, 8, 60);
    file("One/Photos copy/a.jpg", 400, 7, 60);
    file("One/Photos copy/trip/b.jpg", 500, 8, 60);
    file("Two/Electricity Bill March 2024.pdf", 100, 9, 0);
    file("Two/Electricity Bill March 2024 (1).pdf", 120, 10, 5000);
    file("Two/Electricity Bill March 2024 copy 2.pdf", 130, 11, 6000);
    file("Two/notes.md", 5, 12, 0);
    // Same size and seed as One/a.txt but ten units older, which makes a pair of duplicates that
    // spans the two roots.
    file("Two/a.txt", 10, 1, 90);
    // The versions 120 and 99 sort one way as numbers and the other way as text. The bundles are
    // given no times here; copyTimes evens out whatever they get on the two sides.
    tree.file(side / "Two/Tool.app/Contents/Info.plist", infoPlist("com.example.tool", "120"));
    tree.file(side / "Two/Tool 2.app/Contents/Info.plist", infoPlist("com.example.tool", "99"));
}

TEST(PlanEngines, APlanOfEachEngineAppliedEqualsADirectRunOnAFixedTree) {
    for (const Engine& engine : engines()) {
        // Every engine gets new trees, because the direct run and the applied plan both change
        // theirs.
        Twins twins;
        mixedTree(twins.tree, "a");
        mixedTree(twins.tree, "b");
        copyTimes(twins.a, twins.b);
        expectPlanMatchesRun(engine, twins, {twins.a / "One", twins.a / "Two"}, "the mixed tree");
    }
}

TEST(PlanEngines, APlanOfEachEngineAppliedEqualsADirectRunOnRandomTrees) {
    const char* count = std::getenv("NUVATO_PLAN_TREES");
    // Text that is not a number reads as 0, and then no tree is run. Seeds count up from 1, so a
    // larger number repeats the smaller run's trees before adding new ones.
    const std::uint64_t trees = count != nullptr ? std::strtoull(count, nullptr, 10) : 12;
    for (std::uint64_t seed = 1; seed <= trees; ++seed) {
        for (const Engine& engine : engines()) {
            Twins twins;
            fs::create_directories(twins.a);
            fs::create_directories(twins.b);
            // Both sides are built from the same seed. The second result is dropped because the
            // roots for b are derived from those of a.
            const test::RandomTree tree = test::makeRandomTree(twins.a, seed);
            test::makeRandomTree(twins.b, seed);
            copyTimes(twins.a, twins.b);
            expectPlanMatchesRun(engine, twins, tree.roots, "seed " + std::to_string(seed));
            // A failed ASSERT inside the helper returns from the helper alone, so the loop has to
            // look for the failure itself.
            if (HasFailure()) {
                return; // one seed tells the story; NUVATO_SEED-like replays start from it
            }
        }
    }
}

} // namespace
} // namespace nuvato
