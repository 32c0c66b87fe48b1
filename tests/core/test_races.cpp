// SPDX-License-Identifier: GPL-3.0-or-later
// Races: threads placing equal names at once, two runs organizing one folder at once, a file
// changed while it is hashed, and the digest cache dropped by a memory-pressure event in the
// middle of a run. Each ends with nothing lost and nothing replaced.

#include "core/fast_duplicates.h"
#include "core/hash_cache.h"
#include "core/safe_placement.h"
#include "core/scan_organize.h"
#include "core/scheduler.h"
#include "support/faulty_file_system.h"
#include "support/random_tree.h"
#include "support/temp_tree.h"

#include <atomic>
#include <barrier>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace nuvato {
namespace {

using test::FaultyFileSystem;
using test::fixtureTime;
using test::Inventory;
using test::TempTree;
using Op = FaultyFileSystem::Op;

// Every thread places its own "report.pdf" into one folder at the same moment, round after round:
// the free name is only checked, never reserved, so several pick the same one, and exactly one of
// them gets it each time; the others fail and keep their file.
TEST(Races, EqualNamesPlacedAtOnceHaveOneWinnerEach) {
    constexpr int threads = 16;
    constexpr int rounds = 20;
    TempTree tree;
    const Path target = tree.folder("target");
    for (int t = 0; t < threads; ++t) {
        for (int r = 0; r < rounds; ++r) {
            tree.file("src " + std::to_string(t) + "/" + std::to_string(r) + "/report.pdf",
                      "thread " + std::to_string(t) + " round " + std::to_string(r));
        }
    }
    const Inventory before = test::takeInventory(tree.work());

    struct Attempt {
        Path destination;
        bool moved = false;
    };
    std::vector<std::vector<Attempt>> attempts(threads, std::vector<Attempt>(rounds));
    std::barrier start(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            FileSystem& fs = localFileSystem();
            for (int r = 0; r < rounds; ++r) {
                start.arrive_and_wait();
                const Path source =
                    tree.path("src " + std::to_string(t) + "/" + std::to_string(r) + "/report.pdf");
                Attempt& attempt =
                    attempts[static_cast<std::size_t>(t)][static_cast<std::size_t>(r)];
                attempt.destination = lightningUniqueDestination("report.pdf", target, fs);
                attempt.moved = !fs.moveItem(source, attempt.destination);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }

    std::map<Path, int> winners;
    int moved = 0;
    for (const auto& perThread : attempts) {
        for (const Attempt& attempt : perThread) {
            winners[attempt.destination] += attempt.moved ? 1 : 0;
            moved += attempt.moved ? 1 : 0;
        }
    }
    for (const auto& [destination, count] : winners) {
        EXPECT_EQ(count, 1) << destination;
    }
    EXPECT_EQ(static_cast<int>(tree.names("target").size()), moved);
    EXPECT_GT(moved, rounds); // more than one name was handed out in most rounds
    test::expectNothingLost(before, test::takeInventory(tree.work()), Inventory{});
}

// Two programs organize the same folder at the same time: each entry is moved by one of them,
// the other's move fails and counts a warning, and nothing is replaced.
TEST(Races, TwoRunsOrganizingOneFolderAtOnceLoseNothing) {
    constexpr int files = 600;
    TempTree tree;
    for (int i = 0; i < files; ++i) {
        // Names that collide once numbered: "a.txt" next to "a (2).txt".
        const std::string base = "doc " + std::to_string(i % 150);
        tree.file("R/" + base + (i < 150 ? ".txt" : " (" + std::to_string(i / 150 + 1) + ").txt"),
                  std::to_string(i));
    }
    const Inventory before = test::takeInventory(tree.work());

    LightningScanResult results[2];
    std::barrier start(2);
    std::vector<std::thread> runs;
    for (LightningScanResult& result : results) {
        runs.emplace_back([&] {
            start.arrive_and_wait();
            result = executeLightningScanAndOrganize({tree.path("R")}, 8, 15552000, 104857600);
        });
    }
    for (std::thread& run : runs) {
        run.join();
    }

    EXPECT_EQ(results[0].movedCount + results[1].movedCount, files);
    EXPECT_EQ(tree.names("R/Nuvato Organized/Documents").size(), static_cast<std::size_t>(files));
    // Each run moved what it listed or found it gone (a failed status or move); a run that lists
    // the folder after the other has moved some entries never sees those.
    for (const LightningScanResult& result : results) {
        EXPECT_LE(result.movedCount + result.warningCount, files);
    }
    test::expectNothingLost(before, test::takeInventory(tree.work()), Inventory{});
}

// A file rewritten while its full digest is read: whatever digest comes out, the copy changed
// since it was walked and is not trashed, and neither is the other.
TEST(Races, AFileChangedWhileHashedIsNotTrashed) {
    for (const bool changeKept : {false, true}) {
        SCOPED_TRACE(changeKept ? "the newer copy changes" : "the older copy changes");
        TempTree tree;
        tree.sizedFile("old.bin", 100000, 3, fixtureTime(10));
        tree.sizedFile("new.bin", 100000, 3, fixtureTime(20));
        const Path changing = tree.path(changeKept ? "new.bin" : "old.bin");
        FaultyFileSystem fs;
        int reads = 0;
        fs.beforeCall(Op::read, [&](const Path& path) {
            // The sample reads twice; the third read is the first of the full digest.
            if (path == changing && ++reads == 3) {
                tree.sizedFile(changing.filename(), 100000, 4);
            }
        });

        const FastDuplicateResult result = executeFastDeleteDuplicates({tree.work()}, 2, fs);

        EXPECT_EQ(result.duplicatesTrashed, 0);
        EXPECT_TRUE(tree.exists("old.bin"));
        EXPECT_TRUE(tree.exists("new.bin"));
        EXPECT_TRUE(tree.trashedNames().empty());
        EXPECT_LE(result.warningCount, 1);
    }
}

// The cache dropped in the middle of hashing, once from the hashing workers and over and over
// from another thread: the run reads again what it must and ends as a quiet run does.
TEST(Races, DigestCacheDroppedByMemoryPressureMidRun) {
    for (const bool fromAnotherThread : {false, true}) {
        SCOPED_TRACE(fromAnotherThread ? "events from another thread" : "one event mid-run");
        TempTree tree;
        constexpr int sets = 40;
        for (int i = 0; i < sets; ++i) {
            for (int copy = 0; copy < 3; ++copy) {
                tree.sizedFile("set " + std::to_string(i) + "/copy " + std::to_string(copy),
                               5000 + static_cast<std::size_t>(i), static_cast<unsigned>(i),
                               fixtureTime(copy));
            }
        }
        const Inventory before = test::takeInventory(tree.work());
        FaultyFileSystem fs;
        std::atomic<int> opened{0};
        std::atomic<bool> done{false};
        std::atomic<bool> fired{fromAnotherThread};
        std::thread events;
        if (fromAnotherThread) {
            events = std::thread([&] {
                for (int i = 0; !done.load(); ++i) {
                    LightningScheduler::handleMemoryPressureEvent(
                        {.warning = i % 2 == 0, .critical = i % 3 == 0});
                    std::this_thread::yield();
                }
            });
        } else {
            // Every file is opened once for its sample and once for its digest.
            fs.beforeCall(Op::openForReading, [&](const Path&) {
                if (++opened == 3 * sets + 3 * sets / 2) {
                    LightningScheduler::handleMemoryPressureEvent({.warning = true});
                    fired = true;
                }
            });
        }

        const FastDuplicateResult result = executeFastDeleteDuplicates({tree.work()}, 8, fs);
        done = true;
        if (events.joinable()) {
            events.join();
        }
        LightningScheduler::handleMemoryPressureEvent({});

        EXPECT_TRUE(fired);
        EXPECT_FALSE(LightningScheduler::shared().isMemoryPressured());
        EXPECT_EQ(result.duplicatesFound, 2 * sets);
        EXPECT_EQ(result.duplicatesTrashed, 2 * sets);
        EXPECT_EQ(result.newestRetained, sets);
        EXPECT_EQ(result.warningCount, 0);
        for (int i = 0; i < sets; ++i) {
            EXPECT_EQ(tree.names("set " + std::to_string(i)), std::vector<std::string>{"copy 2"});
        }
        test::expectNothingLost(before, test::takeInventory(tree.work()),
                                test::takeInventory(tree.trash() / "files"));
    }
}

} // namespace
} // namespace nuvato
