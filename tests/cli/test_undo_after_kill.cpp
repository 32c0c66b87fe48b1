// SPDX-License-Identifier: GPL-3.0-or-later
// The process is killed (SIGKILL) at many points of a long run; undo from the journal it left then
// gives every content back where it started, and nothing stays in the Trash.

#include "cli/nuvato_process.h"
#include "core/tree_snapshot.h"
#include "support/temp_tree.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace nuvato {
namespace {

using Clock = std::chrono::steady_clock;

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

void writeLooseFiles(test::TempTree& tree) {
    const char* extensions[] = {".pdf", ".jpg", ".mp3", ".zip", ".py", ".txt", ".mov", ".dat"};
    for (int i = 0; i < 700; ++i) {
        tree.file("inbox/file " + std::to_string(i) + extensions[i % 8], std::to_string(i),
                  test::fixtureTime(i));
    }
}

class UndoAfterKill : public ::testing::TestWithParam<Corpus> {};

TEST_P(UndoAfterKill, EveryContentComesBackAndTheTrashIsEmpty) {
    const Corpus& corpus = GetParam();
    // How long a whole run takes, so the kill points spread over all of it.
    double runSeconds = 0;
    {
        test::TempTree tree;
        corpus.write(tree);
        const auto start = Clock::now();
        const auto run = test::runNuvato({corpus.operation, tree.work().native()});
        runSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        ASSERT_EQ(run.status, 0) << run.err;
    }
    constexpr int killPoints = 20;
    int killedMidway = 0;
    int changedSomething = 0;
    // The kill points spread over this span. The timing above is one run on a machine that may be
    // busy, so a later run can end sooner or later: each run that ends before its kill shortens
    // the span for the points after it, and a late kill that finds nothing changed yet lengthens
    // it. A round that still proves too little is followed by another at shifted points, up to
    // three.
    double span = runSeconds * 0.8;
    for (int round = 0;
         round < 3 && (killedMidway < killPoints / 3 || changedSomething < killPoints / 3);
         ++round) {
        for (int point = 1; point <= killPoints; ++point) {
            SCOPED_TRACE("kill point " + std::to_string(point) + " of round " +
                         std::to_string(round));
            test::TempTree tree;
            corpus.write(tree);
            const auto before = test::snapshotOf(tree.work());

            const pid_t child = startNuvato({corpus.operation, tree.work().native()});
            ASSERT_GT(child, 0);
            std::this_thread::sleep_for(
                std::chrono::duration<double>(span * (point - round / 3.0) / killPoints));
            ::kill(child, SIGKILL);
            const int status = reap(child);
            const bool changed = test::snapshotOf(tree.work()) != before;
            changedSomething += changed ? 1 : 0;
            if (WIFSIGNALED(status)) {
                ++killedMidway;
                if (!changed && point > killPoints / 2) {
                    span *= 1.25;
                }
            } else {
                span *= 0.8;
            }

            const auto undo = test::runNuvato({"undo"});
            EXPECT_TRUE(undo.status == 0 ||
                        undo.err.find("no operation to undo") != std::string::npos)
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
    }
    EXPECT_GE(killedMidway, killPoints / 3) << "kills must land while the run acts";
    EXPECT_GE(changedSomething, killPoints / 3) << "and after it changed something";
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
