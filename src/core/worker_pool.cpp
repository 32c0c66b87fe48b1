// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/worker_pool.h"

#include <algorithm>
#include <pthread.h>
#include <system_error>

namespace nuvato {

WorkerPool::WorkerPool(std::string name, std::size_t maxWorkers)
    : name_(std::move(name)), maxWorkers_(std::max<std::size_t>(maxWorkers, 1)) {}

WorkerPool::~WorkerPool() {
    wait();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workAvailable_.notify_all();
    for (auto& thread : threads_) {
        thread.join();
    }
}

void WorkerPool::submit(std::function<void()> item) {
    std::function<void()> runHere;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(item));
        if (!startWorkerIfNeeded() && threads_.empty()) {
            // No thread could be started and none exists to take the item: run it on the caller
            // rather than leave it, and every wait() after it, hanging.
            runHere = std::move(queue_.back());
            queue_.pop_back();
        }
    }
    if (runHere) {
        runContained(runHere);
        return;
    }
    workAvailable_.notify_one();
}

void WorkerPool::wait() {
    std::unique_lock lock(mutex_);
    allDone_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

std::size_t WorkerPool::failedItems() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

// Threads start lazily, one per queued item while below the limit and none is idle. False when a
// thread was needed but the system would not start one.
bool WorkerPool::startWorkerIfNeeded() {
    if (idleWorkers_ >= queue_.size() || threads_.size() >= maxWorkers_) {
        return true;
    }
    ++idleWorkers_; // counts as idle until it takes its first item
    try {
        threads_.emplace_back([this] { workerLoop(); });
    } catch (const std::system_error&) {
        --idleWorkers_; // the threads already running take the item later
        return false;
    }
    return true;
}

void WorkerPool::runContained(std::function<void()>& item) {
    bool failed = false;
    try {
        item();
    } catch (...) {
        failed = true;
    }
    item = nullptr; // release captures outside the lock
    if (failed) {
        std::lock_guard lock(mutex_);
        ++failed_;
    }
}

void WorkerPool::workerLoop() {
    // Linux limits thread names to 15 bytes.
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    std::unique_lock lock(mutex_);
    for (;;) {
        workAvailable_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) {
            return; // stopping
        }
        auto item = std::move(queue_.front());
        queue_.pop_front();
        --idleWorkers_;
        ++running_;
        lock.unlock();
        runContained(item);
        lock.lock();
        --running_;
        ++idleWorkers_;
        if (queue_.empty() && running_ == 0) {
            allDone_.notify_all();
        }
    }
}

} // namespace nuvato
