// SPDX-License-Identifier: GPL-3.0-or-later
// A file or folder the program could not read was not compared: the run ends at warning level and
// `nuvato` exits with 1, never 0. Run as an ordinary user, for whom a permission bit is a real
// refusal (as root nothing is refused, so the test drops to "nobody" when it runs as root).

#include "cli/nuvato_process.h"
#include "support/temp_tree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace nuvato {
namespace {

namespace fs = std::filesystem;

constexpr const char* setpriv = "/usr/bin/setpriv";

// Lets everybody into the test's folders, and up to them.
void openToEverybody(const fs::path& root) {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
        fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add, ec);
    }
    fs::permissions(root, fs::perms::all, fs::perm_options::add, ec);
    for (fs::path up = root.parent_path(); up != up.root_path(); up = up.parent_path()) {
        fs::permissions(up, fs::perms::others_exec, fs::perm_options::add, ec);
    }
}

class UnreadableItems : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() == 0 && ::access(setpriv, X_OK) != 0) {
            GTEST_SKIP() << "running as root without " << setpriv;
        }
    }

    // `nuvato ARGS` as an ordinary user; the tree is open to everybody by then.
    test::ProcessOutput runAsUser(const std::vector<std::string>& arguments) {
        if (::geteuid() != 0) {
            return test::runNuvato(arguments);
        }
        const fs::path wrapper = tree.root() / "as-nobody";
        {
            std::ofstream script(wrapper);
            const fs::path binary = test::nuvatoBinary();
            script << "#!/bin/sh\nexec " << setpriv
                   << " --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all "
                   << binary.native() << " \"$@\"\n";
        }
        fs::permissions(wrapper, fs::perms::owner_all);
        // The helper picks the binary from this process's environment.
        ::setenv("NUVATO_BINARY", wrapper.c_str(), 1);
        test::ProcessOutput run = test::runNuvato(arguments);
        ::unsetenv("NUVATO_BINARY");
        return run;
    }

    void lock(const fs::path& item) {
        fs::permissions(item, fs::perms::none);
        locked.push_back(item);
    }

    void TearDown() override {
        std::error_code ec;
        for (const fs::path& item : locked) {
            fs::permissions(item, fs::perms::owner_all, ec);
        }
    }

    test::TempTree tree;
    std::vector<fs::path> locked;
};

QJsonObject reportOf(const test::ProcessOutput& run) {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(run.out));
    EXPECT_TRUE(document.isObject()) << run.out << run.err;
    return document.object();
}

TEST_F(UnreadableItems, AnUnreadableCandidateIsAWarning) {
    tree.sizedFile("R/a.bin", 3000, 1);
    tree.sizedFile("R/b.bin", 3000, 2);
    tree.sizedFile("R/c.bin", 3000, 1); // a duplicate that stays readable
    const fs::path unreadable = tree.path("R/b.bin");
    openToEverybody(tree.root());
    lock(unreadable);

    const test::ProcessOutput run = runAsUser({"delete-duplicates", "--json", tree.path("R")});
    EXPECT_EQ(run.status, 1) << run.err;
    const QJsonObject metrics = reportOf(run)["metrics"].toObject();
    EXPECT_GE(metrics["warningCount"].toInteger(), 1);
    EXPECT_NE(run.out.find("b.bin"), std::string::npos) << run.out;
    EXPECT_TRUE(tree.exists("R/b.bin"));
}

TEST_F(UnreadableItems, AnUnlistableFolderIsAWarning) {
    tree.sizedFile("R/a.bin", 3000, 1);
    tree.sizedFile("R/locked/copy of a.bin", 3000, 1);
    openToEverybody(tree.root());
    lock(tree.path("R/locked"));

    const test::ProcessOutput run = runAsUser({"delete-duplicates", "--json", tree.path("R")});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_GE(reportOf(run)["metrics"].toObject()["warningCount"].toInteger(), 1);
    EXPECT_NE(run.out.find("locked"), std::string::npos) << run.out;
    EXPECT_TRUE(tree.exists("R/a.bin"));
}

TEST_F(UnreadableItems, AnUnlistableFolderKeepsMergeFromSayingAllIsWell) {
    for (const char* folder : {"R/A", "R/B"}) {
        tree.sizedFile(fs::path(folder) / "photo.jpg", 3000, 1);
        tree.sizedFile(fs::path(folder) / "locked/only here.bin", 3000, folder[2] == 'A' ? 2U : 3U);
    }
    openToEverybody(tree.root());
    lock(tree.path("R/A/locked"));
    lock(tree.path("R/B/locked"));

    const test::ProcessOutput run = runAsUser({"merge", "--json", tree.path("R")});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_GE(reportOf(run)["metrics"].toObject()["warningCount"].toInteger(), 1);
    // What could not be read may be the one difference: both folders stay (the file stage may
    // still take one of the two equal photos).
    EXPECT_TRUE(tree.exists("R/A/locked"));
    EXPECT_TRUE(tree.exists("R/B/locked"));
}

} // namespace
} // namespace nuvato
