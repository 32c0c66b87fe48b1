// SPDX-License-Identifier: GPL-3.0-or-later
// `nuvato OPERATION --dry-run | --plan-out FILE` and `nuvato apply FILE`, run as the real binary.

#include "cli/nuvato_process.h"
#include "core/plan/plan_file.h"
#include "core/plan/plan_json.h"
#include "support/temp_tree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace nuvato {
namespace {

namespace fs = std::filesystem;
using test::fixtureTime;
using test::runNuvato;
using test::TempTree;

// Follows a plan from its making to its use: the tests have an operation preview itself with
// --dry-run or --plan-out, read the plan back with planFromJson or readPlanFile, and hand the file
// to apply. Making a plan must leave the tree as it was; only apply may change it, and only for a
// plan file it accepts. Most of the tests share the small picture folder written here.
void duplicates(TempTree& tree) {
    // The two pictures are equal in content and differ in time. The delete tests rely on this: the
    // copy in old/ with the lower fixture time is the one that goes, and this one is kept.
    tree.sizedFile("Pics/a.jpg", 3000, 7, fixtureTime(20));
    tree.sizedFile("Pics/old/a.jpg", 3000, 7, fixtureTime(10));
    tree.file("Pics/notes.txt", "n");
}

TEST(PlanCommands, DryRunPrintsThePlanAndChangesNothingWithOptionsOnEitherSide) {
    TempTree tree;
    duplicates(tree);
    const std::string folder = tree.path("Pics").native();
    // The option is tried before and after the folder, and both runs must pass the same checks.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"scan-organize", "--dry-run", folder}, {"scan-organize", folder, "--dry-run"}}) {
        const auto run = runNuvato(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("Documents"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("-> " + folder + "/Nuvato Organized/Documents/notes.txt"),
                  std::string::npos)
            << run.out;
        // The two items are a.jpg and notes.txt, which need one category folder each. The copy in
        // old/ is not loose in the chosen folder and is not counted.
        EXPECT_NE(run.out.find("Preview: 2 items would move into 2 category folders."),
                  std::string::npos)
            << run.out;
    }
    EXPECT_FALSE(tree.exists("Pics/Nuvato Organized"));

    const auto json = runNuvato({"delete-duplicates", "--json", "--dry-run", folder});
    EXPECT_EQ(json.status, 0) << json.err;
    std::string problem;
    const auto plan = planFromJson(json.out, problem);
    // Fatal, because the plan is dereferenced below; a failed parse shows its problem and the raw
    // output.
    ASSERT_TRUE(plan) << problem << json.out;
    EXPECT_EQ(plan->operation, "delete-duplicates");
    EXPECT_TRUE(std::any_of(plan->steps.begin(), plan->steps.end(), [&](const Step& step) {
        return step.checked && step.source == tree.path("Pics/old/a.jpg");
    }));
    EXPECT_TRUE(tree.exists("Pics/old/a.jpg"));
    EXPECT_TRUE(tree.trashedNames().empty());
}

// The plan goes out as the steps are made: the output and the file hold the same plan, the
// report still counts what the steps do, and a file that cannot be written leaves nothing.
TEST(PlanCommands, APlanWrittenAsItIsMadeIsWholeOnTheOutputAndInTheFile) {
    TempTree tree;
    duplicates(tree);
    const std::string folder = tree.path("Pics").native();
    const std::string planFile = tree.path("plan.json").native();

    // With both options the plan goes to the output as JSON and to the file in one run.
    const auto both = runNuvato({"scan-organize", "--json", "--plan-out", planFile, folder});
    ASSERT_EQ(both.status, 0) << both.err;
    std::string problem;
    const auto printed = planFromJson(both.out, problem);
    ASSERT_TRUE(printed) << problem << both.out;
    // Only move steps are counted, so steps with other actions do not disturb the two expected
    // moves.
    EXPECT_EQ(std::count_if(printed->steps.begin(), printed->steps.end(),
                            [](const Step& step) { return step.action == StepAction::move; }),
              2);
    const PlanFileRead read = readPlanFile(planFile);
    ASSERT_TRUE(read.plan) << read.problem;
    // Compares the parsed plans, not their text, so the two may be laid out differently.
    EXPECT_EQ(*read.plan, *printed);

    // Removed so that the read below can only find what the second run writes.
    fs::remove(planFile);
    const auto plain = runNuvato({"scan-organize", "--plan-out", planFile, folder});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.out.find("Preview: 2 items would move into 2 category folders."),
              std::string::npos)
        << plain.out;
    const PlanFileRead again = readPlanFile(planFile);
    ASSERT_TRUE(again.plan) << again.problem;
    // The number in the message is that of all steps in the file, not just the two moves.
    EXPECT_NE(
        plain.out.find("Plan of " + std::to_string(again.plan->steps.size()) + " steps written to"),
        std::string::npos)
        << plain.out;

    // The folder "missing" does not exist, and the run must fail without creating it.
    const std::string nowhere = tree.path("missing/plan.json").native();
    const auto refused = runNuvato({"delete-duplicates", "--plan-out", nowhere, folder});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("cannot write the plan"), std::string::npos) << refused.err;
    EXPECT_FALSE(tree.exists("missing"));
    EXPECT_FALSE(tree.exists("Pics/Nuvato Organized"));
    EXPECT_TRUE(tree.exists("Pics/old/a.jpg"));
}

TEST(PlanCommands, APlanWrittenThenAppliedDoesWhatTheRunWouldAndSaysWhatItSkipped) {
    TempTree tree;
    duplicates(tree);
    const std::string planFile = (tree.root() / "plan.json").native();
    const auto written =
        runNuvato({"delete-duplicates", "--plan-out", planFile, tree.path("Pics").native()});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_NE(written.out.find("written to"), std::string::npos);
    EXPECT_TRUE(tree.exists("Pics/old/a.jpg"));
    struct stat st {};
    ASSERT_EQ(::stat(planFile.c_str(), &st), 0);
    // The mask keeps only the permission bits: the owner may read and write the plan, nobody else
    // may do either.
    EXPECT_EQ(st.st_mode & 0777, 0600U);

    const auto applied = runNuvato({"apply", planFile, "--json"});
    EXPECT_EQ(applied.status, 0) << applied.err;
    const QJsonObject report =
        QJsonDocument::fromJson(QByteArray::fromStdString(applied.out)).object();
    ASSERT_TRUE(report.contains("steps")) << applied.out;
    // The plan lists two steps, the kept copy and the duplicate, but the report holds only the one
    // that was ticked.
    EXPECT_EQ(report["steps"].toArray().size(), 1);
    EXPECT_EQ(report["steps"].toArray()[0].toObject()["outcome"].toString(), "done");
    EXPECT_FALSE(tree.exists("Pics/old/a.jpg"));
    // The duplicate is moved to the Trash, not erased.
    EXPECT_EQ(tree.trashedNames().size(), 1U);

    // Applied again, its one step finds its item gone: skipped, named, exit 1. (Step 1 is the
    // kept copy, listed unticked.)
    const auto again = runNuvato({"apply", planFile});
    EXPECT_EQ(again.status, 1);
    // Steps are numbered by their place in the plan, unticked ones included, which is why the only
    // step that acts is number 2.
    EXPECT_NE(again.err.find("skipped step 2: " + tree.path("Pics/old/a.jpg").native() +
                             ": it is no longer there"),
              std::string::npos)
        << again.err;
}

TEST(PlanCommands, OnlyTheNamedGroupsAreApplied) {
    TempTree tree;
    tree.file("Loose/a.txt", "a");
    tree.file("Loose/b.jpg", "b");
    const std::string planFile = (tree.root() / "plan.json").native();
    ASSERT_EQ(
        runNuvato({"scan-organize", tree.path("Loose").native(), "--plan-out=" + planFile}).status,
        0);
    std::string problem;
    // The path is taken from the work folder, so "../plan.json" reaches the plan file written to
    // the tree's root above.
    const auto plan = planFromJson(tree.read("../plan.json"), problem);
    ASSERT_TRUE(plan) << problem;
    // The group name is taken from the plan with groupOf, the same function for any step, so the
    // test need not know how groups are named.
    std::string documents;
    for (const Step& step : plan->steps) {
        if (step.action == StepAction::move && step.source.filename() == "a.txt") {
            documents = groupOf(step);
        }
    }
    // Without this check a plan lacking the move of a.txt would pass an empty group name to
    // --only.
    ASSERT_FALSE(documents.empty());

    // A group the plan does not have is a usage error, and nothing is applied.
    const auto unknown = runNuvato({"apply", "--only", "No Such Group", planFile});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(tree.exists("Loose/a.txt"));

    // Only the group of a.txt runs: b.jpg stays in place and not even its category folder is made.
    const auto run = runNuvato({"apply", "--only", documents, planFile});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(tree.exists("Loose/Nuvato Organized/Documents/a.txt"));
    EXPECT_TRUE(tree.exists("Loose/b.jpg"));
    EXPECT_FALSE(tree.exists("Loose/Nuvato Organized/Images"));
}

TEST(PlanCommands, APlanFileThatCannotBeTrustedOrReadIsRefusedAndNothingChanges) {
    TempTree tree;
    duplicates(tree);
    const std::string planFile = (tree.root() / "plan.json").native();
    ASSERT_EQ(
        runNuvato({"delete-duplicates", "--plan-out", planFile, tree.path("Pics").native()}).status,
        0);
    // Kept as the good text from which the two bad versions below are made.
    const std::string text = tree.read("../plan.json");

    // The content is still good here, so only the file's permissions can cause the refusal.
    fs::permissions(planFile, fs::perms::others_write, fs::perm_options::add);
    auto run = runNuvato({"apply", planFile});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("other users may change it"), std::string::npos) << run.err;

    // Without an option, permissions replaces the whole mode, which takes the write bit for others
    // away again. Otherwise the next run would stop at the permissions and never get to the
    // version.
    fs::permissions(planFile, fs::perms::owner_read | fs::perms::owner_write);
    std::string newer = text;
    // 18 is the length of the text searched for, from its opening quote to the digit. If the plan
    // were written with other spacing, find would return npos and replace would throw.
    newer.replace(newer.find("\"formatVersion\": 1"), 18, "\"formatVersion\": 2");
    tree.file("../plan.json", newer);
    // Set again after each rewrite, so the result does not depend on the mode the rewritten file
    // has.
    fs::permissions(planFile, fs::perms::owner_read | fs::perms::owner_write);
    run = runNuvato({"apply", planFile});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("newer version"), std::string::npos) << run.err;

    // The first half of the text is no longer complete JSON.
    tree.file("../plan.json", text.substr(0, text.size() / 2));
    fs::permissions(planFile, fs::perms::owner_read | fs::perms::owner_write);
    run = runNuvato({"apply", planFile});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("damaged"), std::string::npos) << run.err;

    EXPECT_TRUE(tree.exists("Pics/old/a.jpg"));
    EXPECT_TRUE(tree.trashedNames().empty());
    // The refused plan file itself is left as it was, too.
    EXPECT_EQ(tree.read("../plan.json"), text.substr(0, text.size() / 2));
}

TEST(PlanCommands, HelpAndUsageErrors) {
    const auto help = runNuvato({"apply", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: nuvato apply"), std::string::npos);
    EXPECT_NE(help.out.find("--only GROUP"), std::string::npos);
    const auto operationHelp = runNuvato({"merge", "--help"});
    EXPECT_NE(operationHelp.out.find("--dry-run"), std::string::npos);
    EXPECT_NE(operationHelp.out.find("--plan-out FILE"), std::string::npos);
    EXPECT_NE(runNuvato({"--help"}).out.find("nuvato apply"), std::string::npos);

    // In order: no plan file, two plan files, --only without a group, --plan-out without a file,
    // and an unknown option.
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"apply"},
                                               {"apply", "a.json", "b.json"},
                                               {"apply", "--only"},
                                               {"group", "/tmp", "--plan-out"},
                                               {"apply", "--bogus", "a.json"}}) {
        const auto run = runNuvato(arguments);
        EXPECT_EQ(run.status, 2) << arguments.back();
        // A search from the end limited to position 0 tests whether the message starts with the
        // prefix.
        EXPECT_EQ(run.err.rfind("nuvato: ", 0), 0U) << run.err;
    }
}

} // namespace
} // namespace nuvato
