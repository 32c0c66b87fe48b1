// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/hash_cache.h"
#include "core/platform/memory_pressure_watch.h"
#include "core/platform/processor_info.h"
#include "core/scheduler.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <sched.h>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace nuvato {
namespace {

using namespace std::chrono_literals;

// Checks the scheduler's concurrency limits, its memory-pressure flag, the processor counts and
// the watch that reports pressure. The rule tests pass a processor count straight to static
// functions and compare with the rows, each a count followed by its expected limits. The fixture
// tests work on the one process-wide scheduler and hash cache, so both are reset around each test.
// In the watch tests a byte written to a FakeTrigger pipe wakes the watch, whose handler appends
// to an EventLog on which the test thread waits.
struct RuleRow {
    std::int64_t active;
    std::int64_t metadataNormal;
    std::int64_t metadataPressured;
    std::int64_t hashingNormal;
    std::int64_t hashingPressured;
};

// Every processor count from 1 to 24.
constexpr RuleRow ruleTable[] = {
    {1, 4, 2, 2, 2},    {2, 4, 2, 2, 2},    {3, 6, 3, 3, 3},    {4, 8, 4, 4, 4},
    {5, 10, 5, 5, 4},   {6, 12, 6, 6, 4},   {7, 14, 7, 7, 4},   {8, 16, 8, 8, 4},
    {9, 18, 9, 8, 4},   {10, 20, 10, 8, 4}, {11, 22, 11, 8, 4}, {12, 24, 12, 8, 4},
    {13, 26, 13, 8, 4}, {14, 28, 14, 8, 4}, {15, 30, 15, 8, 4}, {16, 32, 16, 8, 4},
    {17, 32, 17, 8, 4}, {18, 32, 18, 8, 4}, {19, 32, 19, 8, 4}, {20, 32, 20, 8, 4},
    {21, 32, 21, 8, 4}, {22, 32, 22, 8, 4}, {23, 32, 23, 8, 4}, {24, 32, 24, 8, 4},
};

// The second argument is the pressure flag. The metadata limit is twice the count, held between 4
// and 32, and under pressure the count itself but at least 2. Hashing takes the count held between
// 2 and 8, or between 2 and 4 under pressure. With 6 processors that gives 12 and 6, then 6 and 4;
// with 17 the metadata limit stops at 32 instead of 34.
TEST(SchedulerRules, TableForOneToTwentyFourProcessors) {
    for (const auto& row : ruleTable) {
        EXPECT_EQ(LightningScheduler::metadataConcurrency(row.active, false), row.metadataNormal)
            << row.active;
        EXPECT_EQ(LightningScheduler::metadataConcurrency(row.active, true), row.metadataPressured)
            << row.active;
        EXPECT_EQ(LightningScheduler::hashingConcurrency(row.active, false), row.hashingNormal)
            << row.active;
        EXPECT_EQ(LightningScheduler::hashingConcurrency(row.active, true), row.hashingPressured)
            << row.active;
    }
}

// A count of zero must still give usable limits, so the lower bounds apply: 4 and 2 for metadata,
// 2 and 2 for hashing.
TEST(SchedulerRules, BoundsHoldFarBeyondTheTable) {
    for (const std::int64_t active : {0, 64, 256, 4096}) {
        EXPECT_EQ(LightningScheduler::metadataConcurrency(active, false), active == 0 ? 4 : 32);
        // Unlike the other three, this rule shows no upper bound here: 4096 processors give 4096,
        // and 0 gives 2.
        EXPECT_EQ(LightningScheduler::metadataConcurrency(active, true),
                  std::max<std::int64_t>(active, 2));
        EXPECT_EQ(LightningScheduler::hashingConcurrency(active, false), active == 0 ? 2 : 8);
        EXPECT_EQ(LightningScheduler::hashingConcurrency(active, true), active == 0 ? 2 : 4);
    }
}

// The flag and the cache belong to process-wide objects and outlive a test. Clearing them on both
// sides keeps a test independent of the one before it and leaves nothing behind for tests that
// don't use this fixture.
class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler.setMemoryPressured(false);
        HashCache::shared().clear();
    }
    void TearDown() override {
        scheduler.setMemoryPressured(false);
        HashCache::shared().clear();
    }
    // A reference to the shared instance, so that the static event handler and the tests act on
    // the same flag.
    LightningScheduler& scheduler = LightningScheduler::shared();
};

// The set keeps one entry per distinct address, so eight threads that get the same instance leave
// a single element, which must also be the fixture's.
TEST_F(SchedulerTest, OneInstanceForEveryThread) {
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::set<LightningScheduler*> seen;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            LightningScheduler* instance = &LightningScheduler::shared();
            // Taken after the call to shared, so the calls may overlap between threads and only
            // the insertion is serialized.
            std::lock_guard lock(mutex);
            seen.insert(instance);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(seen, std::set<LightningScheduler*>{&scheduler});
}

TEST_F(SchedulerTest, RecordsTheMachine) {
    EXPECT_GE(scheduler.logicalCPUs, 1);
    EXPECT_GE(scheduler.activeCPUs, 1);
    std::ifstream meminfo("/proc/meminfo");
    std::string label;
    std::uint64_t kibibytes = 0;
    // The first line of this file has the form "MemTotal: N kB", and extraction skips the padding
    // between label and number. The label is asserted first because the number means nothing under
    // another one.
    meminfo >> label >> kibibytes;
    ASSERT_EQ(label, "MemTotal:");
    EXPECT_EQ(scheduler.physicalMemoryBytes, kibibytes * 1024);
}

// The instance methods must give what the static rules give for the recorded processor count and
// the current flag.
TEST_F(SchedulerTest, RulesFollowTheFlag) {
    const std::int64_t active = scheduler.activeCPUs;
    EXPECT_FALSE(scheduler.isMemoryPressured());
    EXPECT_EQ(scheduler.metadataConcurrency(),
              LightningScheduler::metadataConcurrency(active, false));
    EXPECT_EQ(scheduler.hashingConcurrency(),
              LightningScheduler::hashingConcurrency(active, false));
    scheduler.setMemoryPressured(true);
    EXPECT_TRUE(scheduler.isMemoryPressured());
    EXPECT_EQ(scheduler.metadataConcurrency(),
              LightningScheduler::metadataConcurrency(active, true));
    EXPECT_EQ(scheduler.hashingConcurrency(), LightningScheduler::hashingConcurrency(active, true));
}

TEST_F(SchedulerTest, StoppingTheWatchClearsTheFlagAndLeavesItToTheHost) {
    scheduler.setMemoryPressured(true);
    scheduler.stopWatchingMemoryPressure();
    EXPECT_FALSE(scheduler.isMemoryPressured());
    scheduler.stopWatchingMemoryPressure(); // a second stop is harmless
    // The handler is static and needs no running watch, so a host that gets its own notifications
    // can still call it after the stop.
    LightningScheduler::handleMemoryPressureEvent({.warning = true, .critical = false});
    EXPECT_TRUE(scheduler.isMemoryPressured());
}

// Each combination of levels runs from both earlier flag values. This shows that "neither" clears
// a flag that was set, yet keeps the cache entry, while either level sets the flag and drops the
// entry.
TEST_F(SchedulerTest, WarningOrCriticalSetsTheFlagAndEmptiesTheCache) {
    const struct {
        const char* name;
        MemoryPressureLevels levels;
        bool pressuredAfter;
        bool cacheKept;
    } cases[] = {
        {"warning", {.warning = true, .critical = false}, true, false},
        {"critical", {.warning = false, .critical = true}, true, false},
        {"both", {.warning = true, .critical = true}, true, false},
        {"neither", {}, false, true},
    };
    for (const bool pressuredBefore : {false, true}) {
        for (const auto& c : cases) {
            scheduler.setMemoryPressured(pressuredBefore);
            // Stored again for each case, since a preceding pressure case has emptied the cache.
            HashCache::shared().set("/kept", 1, 1.0, std::string(64, 'f'));
            LightningScheduler::handleMemoryPressureEvent(c.levels);
            EXPECT_EQ(scheduler.isMemoryPressured(), c.pressuredAfter) << c.name;
            EXPECT_EQ(HashCache::shared().get("/kept", 1, 1.0).has_value(), c.cacheKept) << c.name;
        }
    }
}

// Readers ask for limits and fill the cache while events switch the flag and empty that cache. A
// deadlock would show as a hang, not as a failed expectation.
TEST_F(SchedulerTest, EventsRaceWithReadersWithoutDeadlock) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const auto hashing = scheduler.hashingConcurrency();
                // The range covers both flag values, because a reader can't know which one it will
                // meet.
                EXPECT_GE(hashing, 2);
                EXPECT_LE(hashing, 8);
                HashCache::shared().set("/r", hashing, 1.0, std::string(64, '0'));
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        // Even rounds warn and odd rounds carry no level. The last round is 1999, so the flag ends
        // cleared.
        LightningScheduler::handleMemoryPressureEvent({.warning = i % 2 == 0, .critical = false});
    }
    stop.store(true);
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_FALSE(scheduler.isMemoryPressured()); // the last event carried neither level
}

TEST(ProcessorInfo, ActiveCountFollowsTheAffinity) {
    // Narrow a thread of our own to one or two processors and ask there.
    const std::int64_t logical = logicalProcessorCount();
    for (const int wanted : {1, 2}) {
        if (wanted > logical) {
            continue;
        }
        std::int64_t seen = 0;
        // On Linux an affinity set with pid 0 applies to the calling thread only, so the test's
        // own thread keeps its processors.
        std::thread narrowed([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            cpu_set_t allowed;
            // A failed assertion here leaves only the lambda. The count then stays 0 and the
            // comparison after the join fails as well.
            ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
            int taken = 0;
            // Picks from the processors already allowed, as low numbers may be excluded: from {3,
            // 5} with one wanted it takes 3.
            for (std::size_t cpu = 0; cpu < std::size_t{CPU_SETSIZE} && taken < wanted; ++cpu) {
                if (CPU_ISSET(cpu, &allowed)) {
                    CPU_SET(cpu, &set);
                    ++taken;
                }
            }
            ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
            seen = activeProcessorCount();
        });
        narrowed.join();
        EXPECT_EQ(seen, wanted);
    }
    EXPECT_LE(activeProcessorCount(), logical);
}

// Collects what a watch reports.
class EventLog {
public:
    // Runs on the watch's thread. Both levels fold into one word, and an event with neither
    // becomes "quiet".
    void operator()(MemoryPressureLevels levels) {
        std::lock_guard lock(mutex_);
        events_.push_back(levels.warning || levels.critical ? "pressure" : "quiet");
        changed_.notify_all();
    }
    // Waits for a total since construction, not for new events, so a later call must ask for a
    // larger count. On timeout it returns what has arrived, and the caller's comparison then shows
    // the difference.
    std::vector<std::string> waitFor(std::size_t count, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
        return events_;
    }
    std::vector<std::string> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

// A pipe stands in for the kernel's trigger: a byte written is a trigger that fired.
struct FakeTrigger {
    FakeTrigger() {
        int fds[2];
        // Non-blocking, so that reading the empty pipe returns at once.
        EXPECT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
        readEnd = fds[0];
        writeEnd = fds[1];
    }
    ~FakeTrigger() { closeWriter(); }
    void fire() const { ASSERT_EQ(write(writeEnd, "!", 1), 1); }
    // Closing the only write end makes poll report a hang-up on the read end. The reset to -1 lets
    // the destructor call this again without closing a descriptor number that has been reused.
    void closeWriter() {
        if (writeEnd >= 0) {
            close(writeEnd);
            writeEnd = -1;
        }
    }
    int readEnd = -1;
    int writeEnd = -1;
};

TEST(MemoryPressureWatch, TriggerIsPressureAndQuietAfterwardsIsNeither) {
    EventLog log;
    FakeTrigger trigger;
    // Declared after the log and the trigger, so it is destroyed first: its handler refers to the
    // log, and the write end stays open until the watch has stopped.
    MemoryPressureWatch watch(trigger.readEnd, POLLIN, std::ref(log), 200ms);
    EXPECT_TRUE(log.events().empty()) << "no event before the first trigger";
    trigger.fire();
    EXPECT_EQ(log.waitFor(2), (std::vector<std::string>{"pressure", "quiet"}));
    // After the quiet event nothing more comes until the next trigger.
    std::this_thread::sleep_for(400ms);
    // The sleep spans two quiet periods of 200 ms, enough for a repeated quiet event to show.
    EXPECT_EQ(log.events().size(), 2u);
    trigger.fire();
    EXPECT_EQ(log.waitFor(4), (std::vector<std::string>{"pressure", "quiet", "pressure", "quiet"}));
}

TEST(MemoryPressureWatch, ASourceThatGoesAwayLeavesNoPressureStanding) {
    EventLog log;
    FakeTrigger trigger;
    MemoryPressureWatch watch(trigger.readEnd, POLLIN, std::ref(log), 60s);
    trigger.fire();
    ASSERT_EQ(log.waitFor(1), std::vector<std::string>{"pressure"});
    trigger.closeWriter(); // hang-up: the watch ends well before the quiet period
    // The quiet period is 60 s and this wait 5 s, so the second event can only come from the
    // hang-up.
    EXPECT_EQ(log.waitFor(2, 5s), (std::vector<std::string>{"pressure", "quiet"}));
}

TEST(MemoryPressureWatch, StopsPromptlyWhileWaiting) {
    for (const auto quiet : {60s, 3600s}) {
        EventLog log;
        FakeTrigger trigger;
        const auto started = std::chrono::steady_clock::now();
        {
            MemoryPressureWatch watch(trigger.readEnd, POLLIN, std::ref(log), quiet);
            trigger.fire();
            // Makes sure the watch has reported the trigger and is in its quiet period when the
            // scope ends.
            log.waitFor(1);
        } // waiting out the quiet period here would hang the test
        EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
        EXPECT_EQ(log.events(), std::vector<std::string>{"pressure"});
    }
}

TEST(MemoryPressureWatch, TheSystemWatchStopsPromptlyAndReportsNothingAfterwards) {
    // Whether this kernel offers pressure-stall triggers or not, stopping joins the thread: no
    // event can reach the handler once the watch is gone.
    EventLog log;
    auto watch = MemoryPressureWatch::start(std::ref(log));
    const auto stopping = std::chrono::steady_clock::now();
    watch.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 30s);
    // Compared with a later count rather than with zero, because a machine under real pressure may
    // report before the stop.
    const std::size_t seen = log.events().size();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(log.events().size(), seen);
}

} // namespace
} // namespace nuvato
