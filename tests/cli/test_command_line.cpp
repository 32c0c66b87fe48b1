// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/nuvato_process.h"
#include "support/temp_tree.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <gtest/gtest.h>

namespace nuvato {
namespace {

using test::runNuvato;

// Starts the built program as a child process and checks its exit status, its two output streams
// and the files it leaves behind. Tests that touch files create a TempTree before calling
// runNuvato, since the child gets a copy of this process's environment and so finds its home and
// Trash in that tree. JSON output goes through parsedReport, and its key lists are compared in
// sorted form, so a missing key fails as surely as an extra one. The statuses expected here are 0
// for success, 1 for warnings or an unusable folder and 2 for a usage error.
const char* const operationNames[] = {"scan-organize", "group", "merge", "delete-duplicates",
                                      "latest-bills"};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a parse
// failure the caller gets an empty object, so its own key checks fail as well.
QJsonObject parsedReport(const test::ProcessOutput& run) {
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << run.out;
    EXPECT_TRUE(document.isObject());
    return document.object();
}

// Sorts with the same string order as sorted(), so that the two lists can be compared directly.
QStringList sortedKeys(const QJsonObject& object) {
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// Takes its list by value, so the expected keys can be written in any readable order at the call.
QStringList sorted(QStringList keys) {
    keys.sort();
    return keys;
}

TEST(CommandLine, HelpListsTheOperationsAndTheJsonOption) {
    for (const char* option : {"--help", "-h"}) {
        const auto run = runNuvato({option});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.err.empty());
        for (const char* name : operationNames) {
            // Two spaces before and one after match a row of the operation list. A word such as
            // "merge" inside a sentence has only one space before it and does not count.
            EXPECT_NE(run.out.find(std::string("  ") + name + " "), std::string::npos) << name;
        }
        EXPECT_NE(run.out.find("--json"), std::string::npos);
        EXPECT_NE(run.out.find("Trash"), std::string::npos);
        EXPECT_NE(run.out.find("Exit status"), std::string::npos);
    }
}

TEST(CommandLine, VersionNamesTheProgram) {
    const auto run = runNuvato({"--version"});
    EXPECT_EQ(run.status, 0);
    // rfind with position 0 can match only at the start of the text, so a result of 0 means
    // "begins with". The other tests use the same form.
    EXPECT_EQ(run.out.rfind("nuvato ", 0), 0U) << run.out;
}

TEST(CommandLine, ExplainIsDispatchedToItsOwnCommand) {
    // No shell stands between the test and the child, so the file name with its space arrives as
    // one argument.
    const auto run = runNuvato({"explain", "Invoice 2024-03.pdf"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Invoice 2024-03.pdf"), std::string::npos) << run.out;
    // explain is not in operationNames, so its row in the general help is checked here.
    EXPECT_NE(runNuvato({"--help"}).out.find("  explain "), std::string::npos);
}

TEST(CommandLine, EachOperationHasItsOwnHelp) {
    for (const char* name : operationNames) {
        SCOPED_TRACE(name);
        for (const char* option : {"--help", "-h"}) {
            const auto run = runNuvato({name, option});
            EXPECT_EQ(run.status, 0);
            // Pins the usage line from its first character through the repeatable --reference
            // option; what follows on that line is left open. A new option placed before that
            // point has to be added here.
            EXPECT_EQ(run.out.rfind(std::string("Usage: nuvato ") + name +
                                        " [--json] [--no-journal] [--no-wait] [--reference "
                                        "FOLDER]...",
                                    0),
                      0U);
            EXPECT_NE(run.out.find("Trash"), std::string::npos);
            EXPECT_NE(run.out.find("Exit status: 0"), std::string::npos);
        }
    }
}

TEST(CommandLine, UsageErrorsExitWithTwoAndRunNothing) {
    test::TempTree tree;
    const std::string folder = tree.folder("chosen").native();
    tree.file("chosen/a.pdf", "x");
    // Cases that name a folder use a real one with a file in it, so an operation that ran in spite
    // of the bad arguments would have something to work on.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"nothing at all", {}},
        {"no folder", {"scan-organize"}},
        {"only --json", {"delete-duplicates", "--json"}},
        {"unknown option before the folder", {"scan-organize", "--bogus", folder}},
        {"unknown option after the folder", {"group", folder, "-x"}},
        {"unknown global option", {"--bogus"}},
        {"unknown operation", {"sort", folder}},
        {"empty folder name", {"delete-duplicates", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runNuvato(c.arguments);
        EXPECT_EQ(run.status, 2);
        // The complaint belongs on standard error alone, so that a caller reading standard output
        // never takes it for a report.
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_EQ(run.err.rfind("nuvato: ", 0), 0U) << run.err;
    }
    // scan-organize would have moved a.pdf into an output folder inside "chosen"; the unchanged
    // listing shows that it did not start.
    EXPECT_EQ(tree.names("chosen"), std::vector<std::string>{"a.pdf"});
}

TEST(CommandLine, JsonReportHasExactlyTheContractsKeys) {
    test::TempTree tree;
    // Both contents are three bytes long, which gives the size of 3 and the total of 3 + 3 = 6
    // expected below.
    tree.file("chosen/a.pdf", "pdf", test::fixtureTime());
    tree.file("chosen/b.jpg", "jpg", test::fixtureTime(60));
    const auto run = runNuvato({"scan-organize", "--json", tree.path("chosen").native()});
    ASSERT_EQ(run.status, 0) << run.err;
    const QJsonObject report = parsedReport(run);

    // The list is exact in both directions: a key added to the report or taken out of it must be
    // changed here too.
    EXPECT_EQ(sortedKeys(report), sorted({"operation", "roots", "excluded", "metrics", "stats",
                                          "files", "activity", "failures"}));
    EXPECT_TRUE(report["failures"].isArray());
    EXPECT_TRUE(report["failures"].toArray().isEmpty());
    EXPECT_EQ(report["operation"].toString(), "Scan & Organize");

    const QJsonObject metrics = report["metrics"].toObject();
    EXPECT_EQ(sortedKeys(metrics),
              sorted({"operationName", "elapsedSeconds", "filesExamined", "foldersExamined",
                      "filesPerSecond", "gbPerSecond", "filesMoved", "duplicatesDiscovered",
                      "duplicatesTrashed", "foldersGrouped", "appBuildsRemoved", "spaceReclaimed",
                      "warningCount", "formattedThroughput", "formattedReclaimed",
                      "formattedFilesPerSec", "formattedElapsed"}));
    EXPECT_EQ(metrics["operationName"].toString(), "Scan & Organize");
    EXPECT_EQ(metrics["filesExamined"].toInteger(), 2);
    EXPECT_EQ(metrics["filesMoved"].toInteger(), 2);
    // The real time differs from run to run, so only the lower bound of a thousandth of a second
    // is checked.
    EXPECT_GE(metrics["elapsedSeconds"].toDouble(), 0.001);
    EXPECT_EQ(metrics["warningCount"].toInteger(), 0);

    const QJsonObject stats = report["stats"].toObject();
    EXPECT_EQ(sortedKeys(stats),
              sorted({"totalFiles", "totalBytes", "duplicateFiles", "duplicateBytes", "idleFiles",
                      "largeFiles", "typeCount"}));
    EXPECT_EQ(stats["totalFiles"].toInteger(), 2);
    EXPECT_EQ(stats["totalBytes"].toInteger(), 6);

    const QJsonArray files = report["files"].toArray();
    ASSERT_EQ(files.size(), 2);
    // The order of the files is not assumed, so the loop looks for a.pdf by name. Without this
    // flag the test would also pass if that name never came up.
    bool sawPdf = false;
    for (const auto& value : files) {
        const QJsonObject file = value.toObject();
        EXPECT_EQ(sortedKeys(file),
                  sorted({"path", "name", "size", "modified", "category", "isDirectory"}));
        if (file["name"].toString() == "a.pdf") {
            sawPdf = true;
            // The report gives the place after the move, under the output folder, not the place
            // where the file was found.
            EXPECT_EQ(file["path"].toString().toStdString(),
                      tree.path("chosen/Nuvato Organized/Documents/a.pdf").native());
            EXPECT_EQ(file["size"].toInteger(), 3);
            // The time set when the file was created must come back unchanged, so neither the move
            // nor the report may replace it.
            EXPECT_DOUBLE_EQ(file["modified"].toDouble(), secondsSince1970(test::fixtureTime()));
            EXPECT_EQ(file["category"].toString(), "Documents");
            EXPECT_FALSE(file["isDirectory"].toBool());
        }
    }
    EXPECT_TRUE(sawPdf);

    const QJsonArray activity = report["activity"].toArray();
    // Stops here on any other count, because the loop below indexes entries 0 to 2. The newest
    // entry comes first: complete, then started, then ready.
    ASSERT_EQ(activity.size(), 3);
    const QStringList titles{"Scan & Organize complete", "Scan & Organize started",
                             "Lightning engine ready"};
    const QStringList levels{"success", "info", "success"};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject entry = activity[i].toObject();
        EXPECT_EQ(sortedKeys(entry), sorted({"title", "detail", "level", "time"}));
        EXPECT_EQ(entry["title"].toString(), titles[i]);
        EXPECT_EQ(entry["level"].toString(), levels[i]);
        // The moment itself cannot be known in advance, so it only has to parse as an ISO date.
        EXPECT_TRUE(QDateTime::fromString(entry["time"].toString(), Qt::ISODateWithMs).isValid());
    }
}

TEST(CommandLine, PlainReportIsTheCompletionEntry) {
    test::TempTree tree;
    // Two files with the same content make one duplicate, not two: the copy that is kept is not
    // counted, hence "1 duplicates found, 1 moved".
    tree.file("chosen/a.pdf", "same");
    tree.file("chosen/sub/a copy.pdf", "same");
    const auto run = runNuvato({"delete-duplicates", tree.path("chosen").native()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("Delete Duplicates complete\n1 duplicates found, 1 moved to Trash", 0),
              0U)
        << run.out;
    EXPECT_EQ(run.out.back(), '\n');
    // Into the Trash of this test's own home.
    EXPECT_EQ(tree.trashedNames().size(), 1U);
}

TEST(CommandLine, WarningsExitWithOneAndAreCountedOnStandardError) {
    test::TempTree tree;
    tree.file("chosen/a.pdf", "x");
    tree.file("chosen/b.jpg", "y");
    // A file where the output folder should be: nothing can be moved into it.
    tree.file("chosen/Nuvato Organized", "not a folder");
    const std::string folder = tree.path("chosen").native();

    const auto json = runNuvato({"group", "--json", folder});
    EXPECT_EQ(json.status, 1) << json.err;
    // With --json the warnings are part of the report and standard error stays empty; the plain
    // run below puts them on standard error instead.
    EXPECT_EQ(json.err, "");
    const QJsonObject report = parsedReport(json);
    const std::int64_t warnings = report["metrics"].toObject()["warningCount"].toInteger();
    // The exact number is left open here, but it is kept and must appear again in the plain run.
    EXPECT_GE(warnings, 1);
    EXPECT_EQ(report["activity"].toArray()[0].toObject()["level"].toString(), "warning");
    // What could not be used is named, with what was tried and why: the folder in the way keeps
    // the whole chosen folder as it is.
    const QJsonArray failures = report["failures"].toArray();
    // Two files stayed where they were, yet one entry is expected, for the one obstacle that
    // stopped both.
    ASSERT_EQ(failures.size(), 1);
    const QJsonObject failure = failures[0].toObject();
    EXPECT_EQ(sortedKeys(failure), sorted({"path", "action", "reason"}));
    EXPECT_FALSE(failure["action"].toString().isEmpty());
    EXPECT_FALSE(failure["reason"].toString().isEmpty());
    const std::string outputFolder = folder + "/Nuvato Organized/";
    // The trailing slash in outputFolder means that the named path lies below the blocked folder
    // and is not the folder itself.
    EXPECT_TRUE(failure["path"].toString().startsWith(QString::fromStdString(outputFolder)))
        << failure["path"].toString().toStdString();

    // The second run can use the same tree because the first could not move anything, so it meets
    // the same obstacle and gives the same count.
    const auto plain = runNuvato({"group", folder});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out.rfind("Group complete\n", 0), 0U) << plain.out;
    // One warning gives "1 warning:", two give "2 warnings:".
    const std::string count = std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
    EXPECT_EQ(plain.err.rfind(count + ":\n", 0), 0U) << plain.err;
    // The path stands on its own line below the count, indented by two spaces.
    EXPECT_NE(plain.err.find("\n  " + outputFolder), std::string::npos) << plain.err;
    // The file that blocks the output folder must survive too, neither replaced nor removed.
    EXPECT_EQ(tree.names("chosen"),
              (std::vector<std::string>{"Nuvato Organized", "a.pdf", "b.jpg"}));
}

TEST(CommandLine, AFolderThatIsNotThereIsOneErrorLineNamingIt) {
    test::TempTree tree;
    tree.file("chosen/a.pdf", "x");
    tree.file("notes.txt", "x");
    // The arguments are well formed and only the disk disagrees, so the status is 1 and not the 2
    // of a usage error.
    const struct {
        const char* name;
        std::string folder;
        std::string line;
    } cases[] = {
        {"missing", tree.path("gone").native(),
         "Delete Duplicates: There is no folder " + tree.path("gone").native() + ".\n"},
        {"a file", tree.path("notes.txt").native(),
         "Delete Duplicates: " + tree.path("notes.txt").native() + " is not a folder.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* json : {"", "--json"}) {
            // The good folder comes first, so the run must refuse as a whole and not begin with
            // the folder it could use.
            std::vector<std::string> arguments{"delete-duplicates", tree.path("chosen").native(),
                                               c.folder};
            if (*json != '\0') {
                // Inserts after the operation name, giving delete-duplicates --json, then the two
                // folders.
                arguments.insert(arguments.begin() + 1, json);
            }
            const auto run = runNuvato(arguments);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, "");
            // Compares the whole text, so --json may change neither the wording nor the number of
            // lines.
            EXPECT_EQ(run.err, c.line);
        }
    }
    EXPECT_EQ(tree.names("chosen"), std::vector<std::string>{"a.pdf"});
}

TEST(CommandLine, FolderArgumentsAreUsedByteForByte) {
    test::TempTree tree;
    // Not valid UTF-8: text conversion would turn it into another name.
    const std::string name = "caf\xe9 \xff";
    tree.file(name + "/report.pdf", "pdf");
    // 0xe9 would have to be followed by continuation bytes and 0xff never occurs in UTF-8. Had
    // either been replaced on the way, the child would look for a folder that does not exist.
    const auto run = runNuvato({"scan-organize", tree.path(name).native()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(tree.exists(name + "/Nuvato Organized/Documents/report.pdf"));
}

TEST(CommandLine, DoubleDashEndsTheOptions) {
    test::TempTree tree;
    tree.file("-odd/a.pdf", "x");
    // The "--" itself must be swallowed: taken as a folder name it would end the run with status
    // 1.
    const auto run = runNuvato({"scan-organize", "--json", "--", tree.path("-odd").native()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(tree.exists("-odd/Nuvato Organized/Documents/a.pdf"));
}

TEST(CommandLine, MetricTextsKeepTheDecimalPointInAnyLocale) {
    test::TempTree tree;
    const std::string locales = (tree.root() / "locales").native();
    // Builds the locale inside the temporary tree, so the machine need not have German installed.
    // The command goes through a shell, hence the quotes around the path.
    const std::string make =
        "localedef -i de_DE -f UTF-8 '" + locales + "/de_DE.UTF-8' >/dev/null 2>&1";
    std::filesystem::create_directories(locales);
    if (std::system(make.c_str()) != 0) {
        GTEST_SKIP() << "cannot build a de_DE locale here";
    }
    tree.file("chosen/a.pdf", "x");
    // The extra assignments replace inherited ones of the same name in the child only; this
    // process keeps its own locale.
    const auto run = runNuvato({"scan-organize", "--json", tree.path("chosen").native()},
                               {"LOCPATH=" + locales, "LC_ALL=de_DE.UTF-8"});
    ASSERT_EQ(run.status, 0) << run.err;
    const QJsonObject metrics = parsedReport(run)["metrics"].toObject();
    const QString elapsed = metrics["formattedElapsed"].toString();
    // German writes 1.5 as "1,5", so a text formatted by the locale would show a comma here.
    EXPECT_TRUE(elapsed.contains('.') && !elapsed.contains(',')) << elapsed.toStdString();
    EXPECT_TRUE(metrics["formattedThroughput"].toString().contains('.'));
}

} // namespace
} // namespace nuvato
