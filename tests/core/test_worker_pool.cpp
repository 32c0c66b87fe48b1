// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/worker_pool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <pthread.h>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace nuvato {
namespace {

using namespace std::chrono_literals;

// Drives WorkerPool with small lambdas and checks thread names, the limit on parallel work,
// waiting, destruction and escaping exceptions. The items write to locals captured by reference,
// guarded by atomics, a mutex or the Gate, and the test checks the totals once wait() or the
// pool's destructor has returned. The Gate holds items inside the pool so that the number running
// at once can be observed.
std::string currentThreadName() {
    // Room for 15 characters and the closing zero; zero-filled, so a failed call gives an empty
    // name.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// A gate the items wait at until the test opens it; counts who arrived.
class Gate {
public:
    void arriveAndWait() {
        std::unique_lock lock(mutex_);
        ++arrived_;
        // Items and the test wait on the same condition variable, so waking just one waiter could
        // reach a parked item instead of the test.
        changed_.notify_all();
        // Waiting releases the mutex, which lets further items arrive. Once the gate is open the
        // predicate holds at once, so late items pass straight through.
        changed_.wait(lock, [this] { return open_; });
    }
    // Returns false if the timeout passes with fewer than count arrivals.
    bool waitForArrivals(int count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return arrived_ >= count; });
    }
    int arrived() {
        std::lock_guard lock(mutex_);
        return arrived_;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
    bool open_ = false;
};

TEST(WorkerPool, ThreadsCarryThePoolNameCutToTheSystemLimit) {
    const std::pair<const char*, const char*> cases[] = {
        {"Nuvato.Test", "Nuvato.Test"},
        // Linux keeps 15 bytes of a thread name.
        {"Nuvato.FastDuplicate.Hash", "Nuvato.FastDupl"},
    };
    for (const auto& [poolName, shown] : cases) {
        WorkerPool pool(poolName, 3);
        std::mutex mutex;
        std::set<std::string> names;
        for (int i = 0; i < 20; ++i) {
            pool.submit([&] {
                const std::string name = currentThreadName();
                std::lock_guard lock(mutex);
                names.insert(name);
            });
        }
        // The set is read without its lock below, so every insertion must be over by then.
        pool.wait();
        EXPECT_EQ(names, std::set<std::string>{shown}) << poolName;
        EXPECT_NE(currentThreadName(), shown) << "the caller's own thread keeps its name";
    }
}

TEST(WorkerPool, RunsExactlyTheLimitAtOnce) {
    constexpr int limit = 4;
    WorkerPool pool("Nuvato.Limit", limit);
    Gate gate;
    std::atomic<int> finished{0};
    // Seven items for four workers: four park at the gate and three have to stay queued.
    for (int i = 0; i < limit + 3; ++i) {
        pool.submit([&] {
            gate.arriveAndWait();
            finished.fetch_add(1);
        });
    }
    // All of the limit start together (they block each other otherwise) ...
    ASSERT_TRUE(gate.waitForArrivals(limit, 10s));
    // ... and no more, however long the others wait.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(gate.arrived(), limit);
    gate.open();
    pool.wait();
    EXPECT_EQ(finished.load(), limit + 3);
    EXPECT_EQ(gate.arrived(), limit + 3);
}

TEST(WorkerPool, NeverMoreThreadsThanTheLimit) {
    for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
        WorkerPool pool("Nuvato.Count", limit);
        std::mutex mutex;
        std::set<std::thread::id> threads;
        std::atomic<int> running{0};
        std::atomic<int> mostAtOnce{0};
        for (int i = 0; i < 200; ++i) {
            pool.submit([&] {
                const int now = running.fetch_add(1) + 1;
                int seen = mostAtOnce.load();
                // Raises the recorded maximum. A failed exchange reloads seen: with now 2 and seen
                // 1, if another item stores 3 first, seen becomes 3 and the loop ends.
                while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
                }
                // Keeps items overlapping long enough for a worker too many to show in the counts.
                std::this_thread::sleep_for(50us);
                {
                    std::lock_guard lock(mutex);
                    threads.insert(std::this_thread::get_id());
                }
                // Comes last, so the item counts as running through the sleep and the insertion.
                running.fetch_sub(1);
            });
        }
        pool.wait();
        const std::size_t allowed = std::max<std::size_t>(limit, 1); // 0 means one worker
        EXPECT_EQ(pool.maxWorkers(), allowed);
        EXPECT_LE(threads.size(), allowed) << limit;
        EXPECT_LE(static_cast<std::size_t>(mostAtOnce.load()), allowed) << limit;
        EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u) << "items run on the pool";
    }
}

TEST(WorkerPool, WaitCoversEverySubmittedItemAndItsChildren) {
    WorkerPool pool("Nuvato.Wait", 4);
    std::atomic<int> done{0};
    for (int i = 0; i < 500; ++i) {
        pool.submit([&] {
            // An item may hand follow-up work to the same pool.
            pool.submit([&] {
                // Makes children finish after their parents: 500 parents and 500 children give
                // 1000, and a wait that covered just the parents would see fewer.
                std::this_thread::sleep_for(20us);
                done.fetch_add(1);
            });
            done.fetch_add(1);
        });
    }
    pool.wait();
    EXPECT_EQ(done.load(), 1000);

    // Usable again after a wait; a wait with nothing pending returns at once.
    pool.wait();
    pool.submit([&] { done.fetch_add(1); });
    pool.wait();
    EXPECT_EQ(done.load(), 1001);
}

TEST(WorkerPool, DestructionWaitsForPendingItems) {
    // Declared outside the block, because items still increment it while the pool is being
    // destroyed.
    std::atomic<int> done{0};
    {
        WorkerPool pool("Nuvato.Drain", 2);
        // Two workers need about 5 ms for 50 sleeps of 200 us, so the block ends with items still
        // pending.
        for (int i = 0; i < 50; ++i) {
            pool.submit([&] {
                std::this_thread::sleep_for(200us);
                done.fetch_add(1);
            });
        }
    }
    EXPECT_EQ(done.load(), 50);
}

TEST(WorkerPool, AnEscapingExceptionIsContained) {
    WorkerPool pool("Nuvato.Throw", 2);
    std::atomic<int> done{0};
    pool.submit([] { throw std::runtime_error("item failed"); });
    // A handler for std::exception alone would not catch this int.
    pool.submit([] { throw 42; }); // not even an exception type
    for (int i = 0; i < 20; ++i) {
        pool.submit([&] { done.fetch_add(1); });
    }
    pool.wait();
    EXPECT_EQ(done.load(), 20);
    EXPECT_EQ(pool.failedItems(), 2u);

    // The workers that met the exceptions still take work.
    pool.submit([&] { done.fetch_add(1); });
    pool.wait();
    EXPECT_EQ(done.load(), 21);
}

} // namespace
} // namespace nuvato
