// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/arguments.h"
#include "cli/nuvato_process.h"
#include "support/temp_tree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace nuvato {
namespace {

using cli::Invocation;
using cli::parseArguments;
using test::fixtureTime;
using test::runNuvato;

// Covers the folder-role options at two levels. The first tests pass argument lists straight to
// parseArguments and compare the Invocation it returns; the later ones run the program through
// runNuvato on files in a temporary tree, then check the exit status, the output and what is left
// on disk. The runs that act or preview also parse the JSON output, so the roles must reach the
// report, the history and the plan as well as the parser.
TEST(FolderRoleOptions, ReferencesAndExclusionsBeforeOrAfterTheFolders) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<Path> folders;
        std::vector<Path> references;
        std::vector<std::string> excluded;
    };
    const std::vector<Case> cases = {
        {"after the folders",
         {"merge", "inbox", "--reference", "archive", "--exclude", "*.part"},
         {"inbox"},
         {"archive"},
         {"*.part"}},
        {"before the folders, with '=' and repeated",
         {"merge", "--reference=a", "--reference", "b", "--exclude=node_modules", "--exclude",
          "/x/cache", "inbox"},
         {"inbox"},
         {"a", "b"},
         {"node_modules", "/x/cache"}},
        {"after '--' every argument is a folder",
         {"merge", "--reference", "a", "--", "--reference"},
         {"--reference"},
         {"a"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Invocation invocation = parseArguments(c.arguments);
        // Fatal, because the lists below mean nothing after a failed parse; the parser's own
        // problem text is shown instead.
        ASSERT_EQ(invocation.kind, Invocation::Kind::runOperation) << invocation.problem;
        // Vector equality checks order too: in the second case a and b must come out in the order
        // they were typed.
        EXPECT_EQ(invocation.folders, c.folders);
        EXPECT_EQ(invocation.references, c.references);
        EXPECT_EQ(invocation.excluded, c.excluded);
    }
}

TEST(FolderRoleOptions, UsageErrors) {
    // The texts are compared whole, so rewording a message means changing it here. A missing value
    // and an empty one are separate errors: "--reference" as the last argument needs a folder,
    // while "--reference=" names an empty one. The last case shows that a reference alone does not
    // count as a folder to work on.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"merge", "inbox", "--reference"}, "--reference needs a folder"},
        {{"merge", "inbox", "--exclude"}, "--exclude needs a pattern"},
        {{"merge", "inbox", "--reference="}, "empty folder name"},
        {{"merge", "inbox", "--exclude="}, "empty exclusion"},
        {{"merge", "inbox", "--references", "a"}, "unknown option '--references'"},
        {{"merge", "--reference", "a"}, "no folder given"},
    };
    for (const auto& [arguments, problem] : cases) {
        const Invocation invocation = parseArguments(arguments);
        EXPECT_EQ(invocation.kind, Invocation::Kind::usageError) << problem;
        EXPECT_EQ(invocation.problem, problem);
    }
}

TEST(FolderRoleOptions, HelpNamesBoth) {
    // Each element spells out its vector type, since a range-for cannot deduce one from bare
    // nested braces.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"merge", "--help"}}) {
        const auto run = runNuvato(arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find("--reference FOLDER"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("--exclude PATTERN"), std::string::npos) << run.out;
    }
}

TEST(FolderRoleOptions, AReferenceCopyStaysAndTheReportNamesTheRoles) {
    test::TempTree tree;
    // All three files hold the same text, so b.part would count as a duplicate too if the
    // exclusion did not keep it out.
    tree.file("archive/a.txt", "same", fixtureTime(1));
    tree.file("inbox/a.txt", "same", fixtureTime(9));
    tree.file("inbox/b.part", "same", fixtureTime(9));
    const auto run =
        runNuvato({"delete-duplicates", "--json", tree.path("inbox").native(), "--reference",
                   tree.path("archive").native(), "--exclude", "*.part"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(tree.exists("archive/a.txt"));
    EXPECT_FALSE(tree.exists("inbox/a.txt"));
    EXPECT_TRUE(tree.exists("inbox/b.part"));

    // Text that is not JSON parses to a null document and so to an empty object; the size check on
    // roots then fails before anything is indexed.
    const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    const QJsonArray roots = report["roots"].toArray();
    ASSERT_EQ(roots.size(), 2);
    EXPECT_EQ(roots[0].toObject()["path"].toString().toStdString(), tree.path("inbox").native());
    EXPECT_EQ(roots[0].toObject()["role"].toString(), "normal");
    EXPECT_EQ(roots[1].toObject()["path"].toString().toStdString(), tree.path("archive").native());
    EXPECT_EQ(roots[1].toObject()["role"].toString(), "reference");
    // The pattern is reported as typed, not as the files it matched.
    EXPECT_EQ(report["excluded"].toArray(), QJsonArray{"*.part"});

    // The journal keeps the roles, so the history tells a reference from a folder that changed.
    const auto history = runNuvato({"history", "--json"});
    ASSERT_EQ(history.status, 0) << history.err;
    const QJsonObject entry =
        QJsonDocument::fromJson(QByteArray::fromStdString(history.out)).array()[0].toObject();
    // The roots count the reference as well, hence two; the references array then says which of
    // them it was.
    EXPECT_EQ(entry["roots"].toArray().size(), 2);
    EXPECT_EQ(entry["references"].toArray(), QJsonArray{tree.path("archive").c_str()});
    EXPECT_EQ(entry["excluded"].toArray(), QJsonArray{"*.part"});
}

TEST(FolderRoleOptions, APreviewKeepsTheRolesAndPlansNothingInAReference) {
    test::TempTree tree;
    tree.file("archive/a.txt", "same", fixtureTime(1));
    tree.file("inbox/a.txt", "same", fixtureTime(9));
    const auto run = runNuvato({"delete-duplicates", "--dry-run", "--json", "--reference",
                                tree.path("archive").native(), tree.path("inbox").native()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(tree.exists("archive/a.txt"));
    EXPECT_TRUE(tree.exists("inbox/a.txt"));
    const QJsonObject plan = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    // The preview's roots are searched rather than indexed, so this test does not depend on their
    // order. Path and role must match in the same entry.
    bool referenceListed = false;
    for (const auto& root : plan["roots"].toArray()) {
        referenceListed |=
            root.toObject()["path"].toString().toStdString() == tree.path("archive").native() &&
            root.toObject()["role"].toString() == "reference";
    }
    EXPECT_TRUE(referenceListed) << run.out;
    bool inboxTrashed = false;
    for (const auto& step : plan["steps"].toArray()) {
        const std::string source = step.toObject()["source"].toString().toStdString();
        // The kept copy is listed unticked; only ticked steps act.
        const bool ticked = step.toObject()["checked"].toBool(true);
        // The archive copy may appear in the plan, but only unticked.
        EXPECT_FALSE(ticked && source == tree.path("archive/a.txt").native()) << run.out;
        inboxTrashed |= ticked && source == tree.path("inbox/a.txt").native();
    }
    EXPECT_TRUE(inboxTrashed) << run.out;
}

// The folder "archiv" is never created. The arguments themselves are well formed, so the refusal
// exits with 1 and not with the 2 of a usage error.
TEST(FolderRoleOptions, AMissingReferenceIsRefusedByName) {
    test::TempTree tree;
    tree.file("inbox/a.txt", "same");
    const auto run = runNuvato({"delete-duplicates", tree.path("inbox").native(), "--reference",
                                tree.path("archiv").native()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("archiv"), std::string::npos) << run.err;
    EXPECT_TRUE(tree.exists("inbox/a.txt"));
}

} // namespace
} // namespace nuvato
