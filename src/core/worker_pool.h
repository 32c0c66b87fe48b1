// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nuvato {

// A pool for one run of an engine: at most maxWorkers items run at once, on threads named after
// the pool. An exception escaping an item is contained; the pool and the process go on.
class WorkerPool {
public:
    WorkerPool(std::string name, std::size_t maxWorkers);
    ~WorkerPool(); // waits for every submitted item, then stops the threads
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(std::function<void()> item);
    // Returns when every item submitted so far, and every item those submitted, has finished.
    // Not to be called from inside an item: that item would wait for itself.
    void wait();

    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] std::size_t maxWorkers() const { return maxWorkers_; }
    // Items whose exception was contained (for tests and diagnostics).
    [[nodiscard]] std::size_t failedItems() const;

private:
    bool startWorkerIfNeeded();
    void workerLoop();
    void runContained(std::function<void()>& item);

    std::string name_;
    std::size_t maxWorkers_;
    mutable std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable allDone_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    std::size_t idleWorkers_ = 0;
    std::size_t running_ = 0;
    std::size_t failed_ = 0;
    bool stopping_ = false;
};

} // namespace nuvato
