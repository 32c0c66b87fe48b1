// SPDX-License-Identifier: GPL-3.0-or-later
// The process is killed (SIGKILL) at many points of a long run; undo from the journal it left then
// gives every content back where it started, and nothing stays in the Trash.

#include "cli/nuvato_process.h"
#include "core/tree_snapshot.h"
#include "support/temp_tree.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace nuvato {
namespace {

// Starts `nuvato ARGUMENTS`, its output thrown away.
pid_t startNuvato(const std::vector<std::string>& arguments) {
    test::detail::Command command(arguments, {});
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        command.exec();
    }
    return child;
}

int reap(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

struct Corpus {
    const char* operation;
    std::function<void(test::TempTree&)> write;
};

void writeDuplicates(test::TempTree& tree) {
    for (int folder = 0; folder < 5; ++folder) {
        for (int i = 0; i < 40; ++i) {
            const std::string name =
                "f" + std::to_string(folder) + "/" + std::to_string(i) + ".bin";
            // The same file in all five folders at five times: four of each go to the Trash.
            tree.sizedFile(name, 200 + static_cast<std::size_t>(i), static_cast<unsigned>(i),
                           test::fixtureTime(folder * 100 + i));
        }
    }
}

// Loose files right in the chosen folder: those are what Scan & Organize moves.
void writeLooseFiles(test::TempTree& tree) {
    const char* extensions[] = {".pdf", ".jpg", ".mp3", ".zip", ".py", ".txt", ".mov", ".dat"};
    for (int i = 0; i < 700; ++i) {
        tree.file("file " + std::to_string(i) + extensions[i % 8], std::to_string(i),
                  test::fixtureTime(i));
    }
}

class UndoAfterKill : public ::testing::TestWithParam<Corpus> {};

// The original paths of the files below the tree's work folder.
std::vector<std::filesystem::path> filesBelow(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    return files;
}

// How far a run has got: how many of the files it started with have left their places.
std::size_t filesGone(const std::vector<std::filesystem::path>& files) {
    std::size_t gone = 0;
    struct stat st {};
    for (const auto& file : files) {
        gone += ::lstat(file.c_str(), &st) != 0 ? 1U : 0U;
    }
    return gone;
}

TEST_P(UndoAfterKill, EveryContentComesBackAndTheTrashIsEmpty) {
    const Corpus& corpus = GetParam();
    // How many files a whole run moves, so the kill points spread over all of it.
    std::size_t total = 0;
    {
        test::TempTree tree;
        corpus.write(tree);
        const auto files = filesBelow(tree.work());
        const auto run = test::runNuvato({corpus.operation, tree.work().native()});
        ASSERT_EQ(run.status, 0) << run.err;
        total = filesGone(files);
        ASSERT_GT(total, 0U) << "a whole run moves files";
    }
    // Each kill comes once the run has moved its share of the files, however fast or slow this
    // machine runs it; the first comes at once, before anything can have moved.
    constexpr std::size_t killPoints = 20;
    std::size_t killedMidway = 0;
    std::size_t changedSomething = 0;
    for (std::size_t point = 0; point < killPoints; ++point) {
        SCOPED_TRACE("kill point " + std::to_string(point));
        test::TempTree tree;
        corpus.write(tree);
        const auto before = test::snapshotOf(tree.work());
        const auto files = filesBelow(tree.work());
        const std::size_t killAfter = point * total / killPoints;

        const pid_t child = startNuvato({corpus.operation, tree.work().native()});
        ASSERT_GT(child, 0);
        int status = 0;
        pid_t ended = 0;
        while (filesGone(files) < killAfter && (ended = ::waitpid(child, &status, WNOHANG)) == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (ended != child) {
            ::kill(child, SIGKILL);
            status = reap(child);
        }
        const bool changed = test::snapshotOf(tree.work()) != before;
        changedSomething += changed ? 1U : 0U;
        killedMidway += WIFSIGNALED(status) ? 1U : 0U;

        const auto undo = test::runNuvato({"undo"});
        EXPECT_TRUE(undo.status == 0 || undo.err.find("no operation to undo") != std::string::npos)
            << undo.out << undo.err;
        EXPECT_EQ(test::snapshotOf(tree.work()), before);
        EXPECT_EQ(test::trashEntries(tree.trash()), 0U) << undo.out << undo.err << [&] {
            std::string names;
            for (const char* sub : {"files", "info"}) {
                std::error_code ec;
                for (const auto& entry :
                     std::filesystem::directory_iterator(tree.trash() / sub, ec)) {
                    names += "\n" + entry.path().native();
                }
            }
            return names;
        }();
    }
    EXPECT_GE(killedMidway, killPoints / 3)
        << "kills must land while the run acts: " << killedMidway;
    EXPECT_GE(changedSomething, killPoints / 3)
        << "and after it changed something: " << changedSomething;
}

INSTANTIATE_TEST_SUITE_P(Runs, UndoAfterKill,
                         ::testing::Values(Corpus{"delete-duplicates", writeDuplicates},
                                           Corpus{"scan-organize", writeLooseFiles}),
                         [](const auto& parameter) {
                             return std::string(parameter.param.operation) == "scan-organize"
                                        ? std::string("ScanOrganize")
                                        : std::string("DeleteDuplicates");
                         });

} // namespace
} // namespace nuvato
