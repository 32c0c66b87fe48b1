// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/app_builds.h"
#include "core/removal_check.h"
#include "support/faulty_file_system.h"
#include "support/recording_file_system.h"
#include "support/temp_tree.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace nuvato {
namespace {

using test::FaultyFileSystem;
using test::fixtureTime;
using test::TempTree;
using Op = FaultyFileSystem::Op;

using Keys = std::map<std::string, std::string>;

// Builds application bundles in temporary trees and checks which of them removeSupersededBuilds
// moves to the Trash. The helpers write a property list as XML or binary and wrap it in a bundle
// with a payload and a fixed time. Bundles with the same identifier compete by build version, then
// marketing version, then time, and the losers are trashed. Further tests use file systems that
// fail, change the disk in the middle of a run or record calls, to check the warnings, the second
// look before a removal and the notes.
std::string xmlPropertyList(const Keys& keys) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\">\n<dict>\n";
    // The text goes in unescaped, so keys and values must not contain characters such as < or &.
    for (const auto& [key, value] : keys) {
        text.append("  <key>")
            .append(key)
            .append("</key>\n  <string>")
            .append(value)
            .append("</string>\n");
    }
    return text + "</dict>\n</plist>\n";
}

// A binary property list ("bplist00") holding one dictionary of short ASCII strings.
std::string binaryPropertyList(const Keys& keys) {
    // Objects follow the eight-byte header in the order their offsets are noted: the dictionary as
    // number 0, then the keys, then the values.
    std::string out = "bplist00";
    std::vector<std::size_t> offsets;
    const std::size_t count = keys.size();
    offsets.push_back(out.size());
    // The upper half of the byte marks a dictionary and the lower half holds its size, so three
    // keys give 0xD3. This works for fewer than 15 keys, as 15 there means that the size follows
    // separately.
    out += static_cast<char>(0xD0 | count);
    // With three keys the references are 1 2 3 and then 4 5 6, so key 1 belongs to value 4. Every
    // reference takes one byte, as the trailer declares.
    for (std::size_t i = 0; i < 2 * count; ++i) {
        out += static_cast<char>(1 + i); // key references, then value references
    }
    auto addString = [&](const std::string& s) {
        // Noted before anything is written, so the offset points at the string's marker byte.
        offsets.push_back(out.size());
        // Up to 14 characters the length fits into the marker. Longer strings take the marker
        // 0x5F, then 0x10 for a one-byte integer, then the length: CFBundleIdentifier, with 18
        // characters, starts 5F 10 12. The length must fit into one byte.
        if (s.size() < 15) {
            out += static_cast<char>(0x50 | s.size());
        } else {
            out += static_cast<char>(0x5F);
            out += static_cast<char>(0x10);
            out += static_cast<char>(s.size());
        }
        out += s;
    };
    for (const auto& entry : keys) {
        addString(entry.first);
    }
    // A second pass over the same map gives the same order as the first, which is what pairs each
    // value with its key.
    for (const auto& entry : keys) {
        addString(entry.second);
    }
    const std::size_t tableOffset = out.size();
    // Offsets are written as two bytes, high byte first: 300 becomes 01 2C. The list must
    // therefore stay below 65536 bytes.
    for (std::size_t offset : offsets) {
        out += static_cast<char>(offset >> 8);
        out += static_cast<char>(offset & 0xFF);
    }
    // Writes the highest byte first, as the numbers in the trailer require.
    auto bigEndian64 = [&](std::uint64_t value) {
        for (int shift = 56; shift >= 0; shift -= 8) {
            out += static_cast<char>((value >> shift) & 0xFF);
        }
    };
    // The trailer is the last 32 bytes, where a reader begins: six unused bytes, two sizes of one
    // byte each and three numbers of eight bytes. A missing byte would shift all its fields.
    out += std::string(6, '\0');
    out += static_cast<char>(2); // offset size
    out += static_cast<char>(1); // reference size
    bigEndian64(offsets.size());
    // The number of the top object, here the dictionary, which was written first.
    bigEndian64(0);
    bigEndian64(tableOffset);
    return out;
}

// An empty version leaves its key out altogether. The identifier is written even when empty, which
// the case of a bundle with an empty identifier relies on.
Keys appKeys(const std::string& id, const std::string& version, const std::string& shortVersion) {
    Keys keys{{"CFBundleIdentifier", id}};
    if (!version.empty()) {
        keys["CFBundleVersion"] = version;
    }
    if (!shortVersion.empty()) {
        keys["CFBundleShortVersionString"] = shortVersion;
    }
    return keys;
}

// A bundle with its property list, a payload and, last, the bundle folder's own time.
void makeBundle(TempTree& tree, const Path& bundle, const std::string& plist, Timestamp modified,
                std::size_t payload = 1000) {
    tree.file(bundle / "Contents/Info.plist", plist);
    tree.sizedFile(bundle / "Contents/MacOS/tool", payload, 5);
    // Creating Contents has changed the bundle folder's own time, so a time set any earlier would
    // be lost.
    tree.setModified(bundle, modified);
}

// Checks the order by itself, without files: build version first, then marketing version, then
// time.
TEST(ApplicationBuilds, BuildOrder) {
    struct Case {
        const char* name;
        AppInfo newer;
        AppInfo older;
    };
    auto build = [](std::string version, std::string shortVersion, long long time) {
        AppInfo info;
        info.bundleID = "com.example.tool";
        info.version = std::move(version);
        info.shortVersion = std::move(shortVersion);
        info.modified = fixtureTime(time);
        return info;
    };
    // In the first four cases the losing build has the later time, so time must not outweigh a
    // version. Versions compare as numbers: as text, 99 would come after 120 and 1.9 after 1.10.
    // In the last case 2.0b and 2.0B count as equal, and time 50 beats time 0.
    const std::vector<Case> cases = {
        {"build 120 over 99", build("120", "", 0), build("99", "", 50)},
        {"build 1.10 over 1.9", build("1.10", "", 0), build("1.9", "", 50)},
        {"any build over none", build("1", "", 0), build("", "9.9", 50)},
        {"equal builds: marketing 2.1 over 2.0", build("7", "2.1", 0), build("7", "2.0", 50)},
        {"equal builds and marketing: the later time", build("7", "2.0", 50), build("7", "2.0", 0)},
        {"letter case is not a difference", build("7", "2.0b", 50), build("7", "2.0B", 0)},
    };
    // Asked both ways round, since an order that said yes to both would make the result depend on
    // which build came first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(buildKeepsBefore(c.newer, c.older));
        EXPECT_FALSE(buildKeepsBefore(c.older, c.newer));
    }
    // A build does not come before itself, which std::sort demands of any comparison it is given.
    const AppInfo same = build("7", "2.0", 0);
    EXPECT_FALSE(buildKeepsBefore(same, same));
}

TEST(ApplicationBuilds, KeepsTheNewestBuildOfEachIdentifier) {
    TempTree tree;
    makeBundle(tree, "Tool.app", xmlPropertyList(appKeys("com.example.tool", "120", "1.2")),
               fixtureTime(0), 4000);
    // The older build has the later time and a binary property list, so neither the time nor the
    // format may decide against build 120.
    makeBundle(tree, "Tool 2.app", binaryPropertyList(appKeys("com.example.tool", "99", "1.1")),
               fixtureTime(100), 3000);
    makeBundle(tree, "Other.app", xmlPropertyList(appKeys("com.example.other", "1", "1.0")),
               fixtureTime(0));
    tree.file("Tool 2.app/Contents/Resources/.hidden", std::string(500, 'h'));
    tree.setModified("Tool 2.app", fixtureTime(100));

    const AppBuildsOutcome outcome = removeSupersededBuilds({tree.work()}, localFileSystem());
    EXPECT_EQ(outcome.appBuildsRemoved, 1);
    EXPECT_EQ(outcome.warningCount, 0);
    // Every regular file inside, hidden ones included.
    const auto trashedPlist = binaryPropertyList(appKeys("com.example.tool", "99", "1.1")).size();
    // The payload of 3000, the hidden file of 500 and the property list itself. Its length is
    // computed from the same keys, so the test need not know the number.
    EXPECT_EQ(outcome.reclaimedBytes, static_cast<std::int64_t>(3000 + 500 + trashedPlist));
    EXPECT_TRUE(tree.exists("Tool.app"));
    EXPECT_TRUE(tree.exists("Other.app"));
    EXPECT_FALSE(tree.exists("Tool 2.app"));
    EXPECT_EQ(tree.trashedNames(), std::vector<std::string>{"Tool 2.app"});
}

// Describes one bundle to be made below the folder "0" or "1"; both folders are then passed as
// chosen folders, in that order.
struct BundleSpec {
    int root; // 0 or 1
    std::string name;
    std::string plist; // empty: no Info.plist at all
    long long time = 0;
};

TEST(ApplicationBuilds, WhichBundlesCompete) {
    struct Case {
        const char* name;
        std::vector<BundleSpec> bundles;
        // Lists just the bundles expected to go; all others in the case must still be there
        // afterwards.
        std::vector<std::string> trashed; // "root/name"
    };
    const std::string idA = "com.example.a";
    // The times are picked to work against the expected result where a version has to decide: the
    // bundle without a build version is the later one, 50 against 0, and still loses. Where
    // everything is equal, the order of the chosen folders decides.
    const std::vector<Case> cases = {
        {"different identifiers are never compared",
         {{0, "Tool.app", xmlPropertyList(appKeys(idA, "1", "")), 0},
          {0, "Tool 2.app", xmlPropertyList(appKeys("com.example.b", "9", "")), 0}},
         {}},
        {"builds in two chosen folders compete",
         {{0, "Tool.app", xmlPropertyList(appKeys(idA, "1", "")), 0},
          {1, "Tool.app", xmlPropertyList(appKeys(idA, "2", "")), 0}},
         {"0/Tool.app"}},
        {"equal in everything: the one discovered first stays",
         {{0, "Tool.app", xmlPropertyList(appKeys(idA, "1", "1.0")), 5},
          {1, "Tool.app", xmlPropertyList(appKeys(idA, "1", "1.0")), 5}},
         {"1/Tool.app"}},
        {"a missing build version loses",
         {{0, "Tool.app", xmlPropertyList(appKeys(idA, "", "3.0")), 50},
          {0, "Tool old.app", xmlPropertyList(appKeys(idA, "1", "1.0")), 0}},
         {"0/Tool.app"}},
        {"a version that is no text counts as none",
         {{0, "Tool.app",
           "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
           "<string>com.example.a</string><key>CFBundleVersion</key><integer>500</integer>"
           "</dict></plist>",
           50},
          {0, "Tool old.app", xmlPropertyList(appKeys(idA, "1", "")), 0}},
         {"0/Tool.app"}},
        {"no identifier, an empty one, no or damaged property lists: untouched",
         {{0, "Tool.app", xmlPropertyList(appKeys(idA, "1", "")), 0},
          {0, "No id.app", xmlPropertyList({{"CFBundleVersion", "9"}}), 0},
          {0, "Empty id.app", xmlPropertyList(appKeys("", "9", "")), 0},
          {0, "No plist.app", "", 0},
          {0, "Damaged xml.app", "<?xml version=\"1.0\"?><plist><dict><key>CFBundleIdent", 0},
          {0, "Damaged binary.app", "bplist00\xD1\x01\x02garbage", 0},
          {0, "Not a dict.app",
           "<?xml version=\"1.0\"?><plist><array><string>x</string></array>"
           "</plist>",
           0}},
         {}},
        {"Tool.APP, a bundle in a sub-folder and a hidden bundle are not considered",
         {{0, "Tool.app", xmlPropertyList(appKeys(idA, "1", "")), 0},
          {0, "Tool 2.APP", xmlPropertyList(appKeys(idA, "9", "")), 0},
          {0, "sub/Tool 3.app", xmlPropertyList(appKeys(idA, "9", "")), 0},
          {0, ".Tool 4.app", xmlPropertyList(appKeys(idA, "9", "")), 0}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case, so no bundle or Trash is left over from the case before.
        TempTree tree;
        for (const BundleSpec& b : c.bundles) {
            const Path bundle = Path(std::to_string(b.root)) / b.name;
            // makeBundle always writes a property list, so a bundle meant to have none is put
            // together by hand with just a payload.
            if (b.plist.empty()) {
                tree.sizedFile(bundle / "Contents/MacOS/tool", 100, 1);
                tree.setModified(bundle, fixtureTime(b.time));
            } else {
                makeBundle(tree, bundle, b.plist, fixtureTime(b.time));
            }
        }
        // A case may have bundles in one folder alone; this makes sure the other exists as well,
        // so both can be listed.
        tree.folder("0");
        tree.folder("1");
        const AppBuildsOutcome outcome =
            removeSupersededBuilds({tree.path("0"), tree.path("1")}, localFileSystem());
        EXPECT_EQ(outcome.appBuildsRemoved, static_cast<std::int64_t>(c.trashed.size()));
        // Bundles with a damaged or missing property list are passed over in silence and do not
        // count as warnings.
        EXPECT_EQ(outcome.warningCount, 0);
        for (const BundleSpec& b : c.bundles) {
            const std::string where = std::to_string(b.root) + "/" + b.name;
            const bool gone =
                std::find(c.trashed.begin(), c.trashed.end(), where) != c.trashed.end();
            // Checks both directions: what is listed has gone and what is not listed is still
            // there, so a wrong choice with the right count still fails.
            EXPECT_EQ(tree.exists(where), !gone) << where;
        }
    }
}

// One bundle reached through the same folder chosen twice is one build, never its own older one.
TEST(ApplicationBuilds, ABundleReachedTwiceIsOneBuild) {
    TempTree tree;
    makeBundle(tree, "Tool.app", xmlPropertyList(appKeys("com.example.tool", "1", "")),
               fixtureTime(0));
    // Looks at the collected list as well as the removal: the double is dropped while collecting,
    // before any builds are compared.
    const auto builds = collectApplicationBuilds({tree.work(), tree.work()}, localFileSystem());
    EXPECT_EQ(builds.size(), 1u);
    const AppBuildsOutcome outcome =
        removeSupersededBuilds({tree.work(), tree.work()}, localFileSystem());
    EXPECT_EQ(outcome.appBuildsRemoved, 0);
    EXPECT_TRUE(tree.exists("Tool.app"));
}

TEST(ApplicationBuilds, FaultsArePassedOverOrCounted) {
    TempTree tree;
    makeBundle(tree, "Tool.app", xmlPropertyList(appKeys("com.example.tool", "3", "")),
               fixtureTime(0));
    makeBundle(tree, "Tool 2.app", xmlPropertyList(appKeys("com.example.tool", "2", "")),
               fixtureTime(0));
    makeBundle(tree, "Tool 1.app", xmlPropertyList(appKeys("com.example.tool", "1", "")),
               fixtureTime(0));
    // Builds 3, 2 and 1 compete and 3 stays. Trashing build 2 is made to fail, while build 1 can
    // still be removed.
    FaultyFileSystem fs;
    fs.failOn(Op::trashItem, tree.path("Tool 2.app"), std::errc::permission_denied);

    const AppBuildsOutcome outcome = removeSupersededBuilds({tree.work()}, fs);
    // One failure does not end the run: build 1 is gone although build 2 could not be moved, and
    // build 2 is reported with its path and reason.
    EXPECT_EQ(outcome.appBuildsRemoved, 1);
    EXPECT_EQ(outcome.warningCount, 1);
    ASSERT_EQ(outcome.failures.size(), 1U);
    EXPECT_EQ(outcome.failures[0].path, tree.path("Tool 2.app"));
    EXPECT_EQ(outcome.failures[0].reason, std::errc::permission_denied);
    EXPECT_TRUE(tree.exists("Tool 2.app"));
    EXPECT_FALSE(tree.exists("Tool 1.app"));

    // A root that cannot be listed, or a property list that cannot be read: silently nothing.
    FaultyFileSystem refusing;
    // These faults come before any build is known, so the result is an empty list and no failure
    // is reported.
    refusing.failOn(Op::listEntries, tree.work(), std::errc::permission_denied);
    EXPECT_TRUE(collectApplicationBuilds({tree.work()}, refusing).empty());
    FaultyFileSystem unreadable;
    unreadable.failAll(Op::readPropertyList);
    EXPECT_TRUE(collectApplicationBuilds({tree.work()}, unreadable).empty());
    EXPECT_TRUE(collectApplicationBuilds({"/usr"}, localFileSystem()).empty());
}

// Every removal checks again: the old build is still the bundle that was read, holding the same,
// and the kept build is still there, unchanged. Otherwise the old build stays, with one warning.
TEST(ApplicationBuilds, EveryRemovalChecksBothBuildsAgain) {
    struct Case {
        const char* title;
        const char* watched; // the bundle whose identity read sets the change off
        int call;            // at which identity read of it
        std::function<void(TempTree&)> change;
        std::error_code reason;
    };
    // The first change keeps the payload at 1000 bytes, so the size alone would not give it away.
    // The second adds a file two levels down, which leaves the bundle folder's own time untouched.
    // The call numbers depend on how often a run reads the identity of each bundle, so an added or
    // dropped read means adjusting them.
    const std::vector<Case> cases = {
        {"a file inside the old build changed", "Tool 2.app", 2,
         [](TempTree& t) { t.sizedFile("Tool 2.app/Contents/MacOS/tool", 1000, 6); },
         RemovalRefusal::itemChanged},
        {"a file appeared deep inside the old build", "Tool 2.app", 2,
         [](TempTree& t) { t.file("Tool 2.app/Contents/Resources/new", "x"); },
         RemovalRefusal::itemChanged},
        {"the kept build vanished", "Tool.app", 3,
         [](TempTree& t) { std::filesystem::rename(t.path("Tool.app"), t.path("gone")); },
         RemovalRefusal::keptItemGone},
        {"the kept build was replaced", "Tool.app", 3,
         [](TempTree& t) {
             // The new bundle has the same property list, payload size and time as the old one.
             // The old one still exists under another name, so their inodes must differ, and that
             // is how the swap can be noticed.
             std::filesystem::rename(t.path("Tool.app"), t.path("gone"));
             makeBundle(t, "Tool.app", xmlPropertyList(appKeys("com.example.tool", "120", "")),
                        fixtureTime(0));
         },
         RemovalRefusal::keptItemChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempTree tree;
        makeBundle(tree, "Tool.app", xmlPropertyList(appKeys("com.example.tool", "120", "")),
                   fixtureTime(0));
        makeBundle(tree, "Tool 2.app", xmlPropertyList(appKeys("com.example.tool", "99", "")),
                   fixtureTime(0));
        FaultyFileSystem fs;
        int calls = 0;
        const Path watched = tree.path(c.watched);
        // Runs before the real identity call, so that very read already meets the changed disk.
        // Reads of other paths are not counted, and the comparison with == makes the change happen
        // once. The changes go straight to the tree and not through fs, so they do not set off
        // this hook again.
        fs.beforeCall(Op::identity, [&](const Path& path) {
            if (path == watched && ++calls == c.call) {
                c.change(tree);
            }
        });
        const AppBuildsOutcome outcome = removeSupersededBuilds({tree.work()}, fs);
        // The refused build is counted as a warning with its reason, and both its presence and the
        // empty Trash show that nothing was moved and put back later.
        EXPECT_EQ(outcome.appBuildsRemoved, 0);
        EXPECT_EQ(outcome.warningCount, 1);
        ASSERT_EQ(outcome.failures.size(), 1U);
        EXPECT_EQ(outcome.failures[0].reason, c.reason);
        EXPECT_TRUE(tree.exists("Tool 2.app/Contents/Info.plist"));
        EXPECT_TRUE(tree.trashedNames().empty());
    }
}

TEST(ApplicationBuilds, NotesNameTheBuildThatStays) {
    TempTree tree;
    makeBundle(tree, "Tool.app", xmlPropertyList(appKeys("com.example.tool", "120", "2.1")),
               fixtureTime(0));
    makeBundle(tree, "Tool 2.app", xmlPropertyList(appKeys("com.example.tool", "99", "2.0")),
               fixtureTime(0));
    test::RecordingFileSystem fs;
    removeSupersededBuilds({tree.work()}, fs);
    const auto trashed = fs.trashed();
    ASSERT_EQ(trashed.size(), 1U);
    EXPECT_EQ(trashed[0].item, tree.path("Tool 2.app"));
    // The note names the kept bundle by file name, then its marketing version, then its build
    // version in brackets. All three belong to the build that stays, not to the one being trashed.
    EXPECT_EQ(trashed[0].note.reason, "older build of Tool.app 2.1 (120)");
    EXPECT_EQ(trashed[0].note.group, "com.example.tool");
    EXPECT_EQ(trashed[0].note.keptItem, tree.path("Tool.app"));
    // The kept build is reported once too, so a record of the run can show both sides of the
    // decision.
    ASSERT_EQ(fs.kept().size(), 1U);
    EXPECT_EQ(fs.kept()[0].item, tree.path("Tool.app"));
}

// A file inside an old build with a name outside it keeps its contents there.
TEST(ApplicationBuilds, ReclaimedBytesLeaveOutFilesWithANameElsewhere) {
    TempTree tree;
    // The bundles lie in R and R alone is chosen, so that "elsewhere" is outside what the run
    // looks at.
    makeBundle(tree, "R/Tool.app", xmlPropertyList(appKeys("com.example.tool", "120", "")),
               fixtureTime(0));
    makeBundle(tree, "R/Tool 2.app", xmlPropertyList(appKeys("com.example.tool", "99", "")),
               fixtureTime(0), 3000);
    tree.folder("elsewhere");
    // The payload now has two names. Removing the bundle takes one away, and the 3000 bytes stay
    // on disk under the other.
    std::filesystem::create_hard_link(tree.path("R/Tool 2.app/Contents/MacOS/tool"),
                                      tree.path("elsewhere/tool"));
    const AppBuildsOutcome outcome = removeSupersededBuilds({tree.path("R")}, localFileSystem());
    EXPECT_EQ(outcome.appBuildsRemoved, 1);
    // What remains is the property list, the one file in the old bundle with no second name.
    EXPECT_EQ(
        outcome.reclaimedBytes,
        static_cast<std::int64_t>(xmlPropertyList(appKeys("com.example.tool", "99", "")).size()));
}

} // namespace
} // namespace nuvato
