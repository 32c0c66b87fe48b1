// SPDX-License-Identifier: GPL-3.0-or-later
// Plan files: every field comes back exactly, names that are not UTF-8 included; newer formats and
// damaged or foreign files are refused without touching anything.

#include "core/plan/json_value.h"
#include "core/plan/plan_file.h"
#include "core/plan/plan_json.h"
#include "support/temp_tree.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvato {
namespace {

namespace fs = std::filesystem;
using test::TempTree;

// Builds a plan whose values are hard to carry through JSON, with all three actions used here
// among its five steps. Several tests depend on its exact numbers, groups and order, so a change
// here has to be checked against them.
Plan samplePlan() {
    Plan plan;
    plan.operation = "delete-duplicates";
    // The bytes FF and FE never occur in valid UTF-8, so this root cannot be written as an
    // ordinary JSON string without loss.
    plan.roots = {PlanRoot{"/home/ann/Pictures"}, PlanRoot{"/home/ann/bad \xff\xfe name"}};
    // The time ends in 123456789 nanoseconds, so rounding to seconds, milliseconds or microseconds
    // would show in the comparison.
    plan.created = Timestamp(std::chrono::nanoseconds(1'735'689'600'123'456'789));
    Step kept;
    kept.number = 1;
    kept.action = StepAction::moveToTrash;
    kept.source = "/home/ann/Pictures/IMG_0001.jpg";
    kept.note = {"kept", "IMG_0001.jpg", {}};
    kept.size = 923;
    kept.checked = false;
    // The file system id and the inode are above 2^63 - 1, so a signed 64-bit integer cannot hold
    // them, and a double would round the inode. The negative change time stands for a moment
    // before 1970.
    kept.sourceIdentity = ItemIdentity{.fileSystemId = 0xFEDCBA9876543210ULL,
                                       .device = 2049,
                                       .inode = 18'446'744'073'709'551'557ULL,
                                       .size = 923,
                                       .modifiedNanoseconds = 1'735'689'600'999'999'999,
                                       .changedNanoseconds = -5};
    // The copy inherits action, size and identity, so the kept step has to be filled in completely
    // before this line.
    Step copy = kept;
    copy.number = 2;
    // Besides the invalid bytes, the name holds quotes and a tab, which JSON requires to be
    // escaped.
    copy.source = "/home/ann/bad \xff\xfe name/IMG_0001 \"copy\"\t.jpg";
    copy.note = {"duplicate of Pictures/IMG_0001.jpg", "IMG_0001.jpg", kept.source};
    copy.checked = true;
    copy.keptIdentity = kept.sourceIdentity;
    Step folder;
    folder.number = 3;
    folder.action = StepAction::moveToTrash;
    folder.source = "/home/ann/Photos copy";
    // The folder step carries fingerprints and no identities, the reverse of the two file steps,
    // so both kinds of optional field occur present and absent.
    folder.sourceFingerprint = std::string(64, 'a');
    folder.keptFingerprint = std::string(64, 'b');
    Step create;
    create.number = 4;
    create.action = StepAction::createFolder;
    create.source = "/home/ann/Nuvato Organized";
    Step move;
    move.number = 5;
    move.action = StepAction::move;
    move.source = "/home/ann/r\xc3\xa9sum\xc3\xa9.pdf";
    // The destination lies below the folder that step 4 creates. The test of keepOnlyGroups relies
    // on this link between the two steps.
    move.destination = "/home/ann/Nuvato Organized/Documents/r\xc3\xa9sum\xc3\xa9 (2).pdf";
    move.note = {"Documents", "Documents", {}};
    plan.steps = {kept, copy, folder, create, move};
    return plan;
}

TEST(PlanJson, EveryFieldComesBackExactlyNamesThatAreNotUtf8Included) {
    const Plan plan = samplePlan();
    const std::string text = planToJson(plan);
    // The text as a whole must be valid UTF-8 even though two of the names in it are not; their
    // exact bytes travel in separate fields such as "sourceBytes".
    EXPECT_TRUE(isValidUtf8(text));
    EXPECT_NE(text.find("\"sourceBytes\""), std::string::npos);
    // The replacement character may appear escaped or as its three raw bytes. The raw form is
    // searched for when the escaped one is absent, and the check fails if neither is found.
    EXPECT_NE(text.find("\\ufffd") == std::string::npos ? text.find("\xEF\xBF\xBD")
                                                        : text.find("\\ufffd"),
              std::string::npos);
    std::string problem;
    const auto read = planFromJson(text, problem);
    ASSERT_TRUE(read) << problem;
    EXPECT_EQ(*read, plan);
}

// The plan is written a step at a time; the text must be the one the document model writes for
// the whole document, whatever the number of steps and wherever the pieces are cut.
TEST(PlanJson, WrittenStepByStepItIsTheDocumentModelsOwnText) {
    Plan none = samplePlan();
    none.steps.clear();
    Plan one = samplePlan();
    one.steps.resize(1);
    Plan many = samplePlan();
    // Repeats the five sample steps in turn: at size 5 it copies step 0 and numbers it 6, and it
    // stops at 2000 steps. The copy is renumbered before it is added, so the numbers keep matching
    // the positions.
    while (many.steps.size() < 2000) {
        Step step = many.steps[many.steps.size() % 5];
        step.number = many.steps.size() + 1;
        many.steps.push_back(step);
    }
    Plan bare;
    bare.operation = "group";
    const std::vector<std::pair<std::string, Plan>> cases = {
        {"no steps", none},
        {"one step", one},
        {"every kind of step", samplePlan()},
        {"more steps than one piece holds", many},
        {"no roots and no steps", bare}};
    // Three checks on each plan: the streamed text equals the text made in one go, parsing and
    // writing that text again reproduces it byte for byte, and reading it gives back an equal
    // plan.
    for (const auto& [name, plan] : cases) {
        const std::string text = planToJson(plan);
        std::ostringstream streamed;
        writePlanJson(plan, streamed);
        EXPECT_EQ(streamed.str(), text) << name;
        std::string problem;
        const auto document = parseJson(text, problem);
        ASSERT_TRUE(document) << name << ": " << problem;
        EXPECT_EQ(document->write(), text) << name;
        const auto read = planFromJson(text, problem);
        ASSERT_TRUE(read) << name << ": " << problem;
        EXPECT_EQ(*read, plan) << name;
    }
}

TEST(PlanJson, AStreamCutShortIsNoPlanAndAFailedWriteStopsTheText) {
    const Plan plan = samplePlan();
    // Cut short (an interrupted preview): what was written is refused, never taken for a plan.
    std::string cut;
    {
        // finish() is deliberately not called. The stream is destroyed at the end of the block, so
        // what the callback collected lacks the end of the document.
        PlanJsonStream stream(
            plan,
            [&cut](std::string& piece) {
                cut += piece;
                return std::error_code{};
            },
            1);
        for (const Step& step : plan.steps) {
            stream.add(step);
        }
    }
    std::string problem;
    EXPECT_FALSE(cut.empty());
    EXPECT_FALSE(planFromJson(cut, problem));
    EXPECT_NE(problem.find("damaged"), std::string::npos) << problem;

    // After a failed write no later piece is handed on, and finish() says so.
    int pieces = 0;
    PlanJsonStream failing(
        plan,
        [&pieces](std::string&) {
            ++pieces;
            // Just the second call fails; a third would succeed again. A count that stays at 2
            // therefore shows that the stream remembers the error rather than trying again with
            // the next step.
            return pieces == 2 ? std::make_error_code(std::errc::no_space_on_device)
                               : std::error_code{};
        },
        1);
    for (const Step& step : plan.steps) {
        failing.add(step);
    }
    EXPECT_EQ(failing.finish(), std::errc::no_space_on_device);
    EXPECT_EQ(pieces, 2);
}

TEST(PlanJson, AListTakenItemByItemIsHandedOverInOrderAndNotKept) {
    // Holds "steps" three times: twice at the top level and once inside "c". The list in "a" and
    // the one nested in it show that other lists are left alone.
    const std::string text =
        R"({"a": [1, {"b": [2]}], "steps": [10, [11], {"x": 12}], "steps": [99], "c": {"steps": [5]}})";
    std::vector<std::string> taken;
    const JsonItemTaker taker{"steps", [&](JsonValue&& item, std::size_t index) {
                                  // The index is recorded with the item to prove the order.
                                  // write() ends its text with a newline, which is why the
                                  // expected strings do too.
                                  taken.push_back(std::to_string(index) + " " + item.write());
                              }};
    std::string problem;
    const auto document = parseJson(text, problem, taker);
    ASSERT_TRUE(document) << problem;
    // Only the first top-level "steps" is handed over; nested ones and other lists stay.
    EXPECT_EQ(taken, (std::vector<std::string>{"0 10\n", "1 [11]\n", "2 {\"x\": 12}\n"}));
    // The key is still found after its items were taken, but its list is empty, so a reader can
    // tell a list that was handed over from one that was missing.
    ASSERT_TRUE(document->find("steps"));
    EXPECT_TRUE(document->find("steps")->items().empty());
    EXPECT_EQ(document->find("a")->items().size(), 2U);
    EXPECT_EQ(document->find("c")->find("steps")->items().size(), 1U);
    // Damage after some items were handed over still fails the whole document.
    taken.clear();
    // Items 1 and 2 reach the taker before the parser meets the bad word, so a caller must discard
    // what it has collected when the parse fails.
    EXPECT_FALSE(parseJson(R"({"steps": [1, 2, oops]})", problem, taker));
    EXPECT_EQ(taken.size(), 2U);
}

TEST(PlanJson, FieldsThisVersionDoesNotKnowAreIgnored) {
    // Unknown fields occur at each level: "comment" in the document, "role" in a root and "colour"
    // in a step. The step also leaves out the note and identities, which are optional.
    const std::string text =
        R"({"format": "nuvato-plan", "formatVersion": 1, "operation": "group",
            "created": "2025-01-31T12:00:00Z", "comment": {"anything": [1, 2, {"x": null}]},
            "roots": [{"path": "/r", "role": "reference"}],
            "steps": [{"number": 1, "action": "move", "checked": true, "source": "/r/a",
                       "destination": "/r/b/a", "colour": "blue", "size": 3}]})";
    std::string problem;
    const auto plan = planFromJson(text, problem);
    ASSERT_TRUE(plan) << problem;
    EXPECT_EQ(plan->roots.size(), 1U);
    ASSERT_EQ(plan->steps.size(), 1U);
    EXPECT_EQ(plan->steps[0].destination, "/r/b/a");
    EXPECT_EQ(plan->steps[0].size, 3);
}

TEST(PlanJson, ANewerFormatAndDamagedOrForeignTextAreRefusedWithAClearReason) {
    std::string newer = planToJson(samplePlan());
    // 18 is the length of the text being replaced, including its single space, so this line
    // depends on the exact spacing that planToJson writes.
    newer.replace(newer.find("\"formatVersion\": 1"), 18, "\"formatVersion\": 7");
    const std::string valid = planToJson(samplePlan());
    // Pairs a text with a fragment its refusal must contain. The hundred nested brackets are
    // balanced, yet they count as damaged while the shallow "[1, 2]" is merely not a plan, so
    // nesting depth itself is limited. The version 9 case also has an unknown action and must
    // still be refused for its version.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {newer, "newer version"},
        {valid.substr(0, valid.size() / 2), "damaged"},
        {"[1, 2]", "not a plan"},
        {R"({"format": "something-else"})", "not a plan"},
        {"{\"format\": \"nuvato-plan\", \"x\": \"\xff\"}", "damaged"},
        {std::string(100, '[') + std::string(100, ']'), "damaged"},
        {R"({"format": "nuvato-plan", "formatVersion": 1, "operation": "group",
             "created": "2025-01-31T12:00:00Z", "roots": [],
             "steps": [{"number": 1, "action": "delete", "checked": true, "source": "/a"}]})",
         "step 1"},
        {R"({"format": "nuvato-plan", "formatVersion": 1, "operation": "group",
             "created": "2025-01-31T12:00:00Z", "roots": [],
             "steps": [{"number": 1, "action": "move", "checked": true, "source": "/a"}]})",
         "destination"},
        // The header is judged before the steps, whose reading it decides.
        {R"({"format": "nuvato-plan", "formatVersion": 9, "operation": "group",
             "created": "2025-01-31T12:00:00Z", "roots": [],
             "steps": [{"number": 1, "action": "delete", "checked": true, "source": "/a"}]})",
         "newer version"},
        {R"({"format": "nuvato-plan", "formatVersion": 1, "operation": "group",
             "created": "2025-01-31T12:00:00Z", "roots": [], "steps": {"number": 1}})",
         "\"steps\" is missing or not a list"},
    };
    for (const auto& [text, expected] : cases) {
        std::string problem;
        EXPECT_FALSE(planFromJson(text, problem)) << text;
        EXPECT_NE(problem.find(expected), std::string::npos) << problem;
    }
}

TEST(PlanFile, WrittenForItsOwnerOnlyAndReadBack) {
    TempTree tree;
    const Path file = tree.path("plan.json");
    tree.folder("");
    // The result is an error code, so false means success; the same holds for the writer's calls
    // in the next test.
    ASSERT_FALSE(writePlanFile(file, samplePlan()));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600U);
    const PlanFileRead read = readPlanFile(file);
    ASSERT_TRUE(read.plan) << read.problem;
    EXPECT_EQ(*read.plan, samplePlan());
    EXPECT_EQ(tree.names(), std::vector<std::string>{"plan.json"}); // no partial file left
}

TEST(PlanFile, AWriterDroppedBeforeItsCommitLeavesNothingAndOneCommittedIsAPlan) {
    TempTree tree;
    tree.folder("");
    const Path file = tree.path("plan.json");
    {
        // The writer goes out of scope without a commit after a partial write. Neither the plan's
        // name nor a temporary one may remain in the folder.
        PlanFileWriter writer(file);
        ASSERT_FALSE(writer.error());
        EXPECT_FALSE(writer.write(planToJson(samplePlan()).substr(0, 100)));
    }
    EXPECT_TRUE(tree.names().empty());

    PlanFileWriter writer(file);
    EXPECT_FALSE(writer.write(planToJson(samplePlan())));
    ASSERT_FALSE(writer.commit());
    const PlanFileRead read = readPlanFile(file);
    ASSERT_TRUE(read.plan) << read.problem;
    EXPECT_EQ(*read.plan, samplePlan());
    EXPECT_EQ(tree.names(), std::vector<std::string>{"plan.json"});

    // A folder that is not there: the failure comes at once and again at the commit.
    PlanFileWriter nowhere(tree.path("missing/plan.json"));
    // The error from opening is kept and returned by every later call, so a caller that checks
    // just the commit still learns of it.
    EXPECT_EQ(nowhere.error(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(nowhere.write("x"), std::errc::no_such_file_or_directory);
    EXPECT_EQ(nowhere.commit(), std::errc::no_such_file_or_directory);
}

TEST(PlanFile, AFileOthersCanChangeOrAnotherUserOwnsIsRefused) {
    TempTree tree;
    tree.folder("");
    const Path file = tree.path("plan.json");
    ASSERT_FALSE(writePlanFile(file, samplePlan()));
    for (const fs::perms writable : {fs::perms::group_write, fs::perms::others_write}) {
        fs::permissions(file, writable, fs::perm_options::add);
        const PlanFileRead read = readPlanFile(file);
        EXPECT_FALSE(read.plan);
        EXPECT_NE(read.problem.find("other users may change it"), std::string::npos);
        // Takes the added permission away again, so the second round tests writing by others on
        // its own and not together with the group's.
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    }
    // Giving a file to another user normally takes root's rights, so this part is skipped for
    // ordinary users. Any owner other than the reader would do.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        const PlanFileRead read = readPlanFile(file);
        EXPECT_FALSE(read.plan);
        EXPECT_NE(read.problem.find("another user"), std::string::npos);
    }
    EXPECT_FALSE(readPlanFile(tree.path("missing.json")).plan);
    // A folder in place of a file must also end in a refusal rather than a plan.
    EXPECT_FALSE(readPlanFile(tree.work()).plan);
}

TEST(PlanFile, ADamagedFileIsRefusedAndLeftAsItWas) {
    TempTree tree;
    const std::string damaged = planToJson(samplePlan()).substr(0, 200);
    const Path file = tree.file("plan.json", damaged);
    // Without this, a umask such as 002 would leave the file writable by its group, and it would
    // be refused for its permissions before its contents were looked at.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const PlanFileRead read = readPlanFile(file);
    EXPECT_FALSE(read.plan);
    EXPECT_NE(read.problem.find("damaged"), std::string::npos);
    EXPECT_EQ(tree.read("plan.json"), damaged);
}

TEST(Plan, KeepingOnlySomeGroupsUnticksTheRestAndTheFoldersNoMoveNeeds) {
    Plan plan = samplePlan();
    keepOnlyGroups(plan, {"Documents"});
    std::vector<bool> ticks;
    for (const Step& step : plan.steps) {
        ticks.push_back(step.checked);
    }
    // Steps 1 and 2 belong to another group and step 3 has none, so they lose their ticks. Step 4
    // has no group either but keeps its tick, because the move in step 5 still needs the folder it
    // creates.
    EXPECT_EQ(ticks, (std::vector<bool>{false, false, false, true, true}));
    keepOnlyGroups(plan, {"IMG_0001.jpg"});
    ticks.clear();
    for (const Step& step : plan.steps) {
        ticks.push_back(step.checked);
    }
    // Selecting the other group does not bring step 2 back: the call takes ticks away and never
    // sets them. With the move in step 5 unticked, nothing needs the folder of step 4 any longer,
    // so it goes too.
    EXPECT_EQ(ticks, (std::vector<bool>{false, false, false, false, false}));
    // The age is measured against the moment passed in, so the test needs no clock. The two checks
    // place the limit between 23 and 25 hours.
    EXPECT_TRUE(isStale(plan, plan.created + std::chrono::hours(25)));
    EXPECT_FALSE(isStale(plan, plan.created + std::chrono::hours(23)));
}

} // namespace
} // namespace nuvato
