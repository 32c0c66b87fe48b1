// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/large_stack_thread.h"

#include <pthread.h>

namespace nuvato {
namespace {

// Runs a callable on a new pthread with a chosen stack size and blocks until it ends. The Job
// lives on the caller's stack and holds only a reference to the callable, so the join must come
// before the return: it keeps both alive while the thread uses them and makes threw readable
// afterwards.
struct Job {
    const std::function<void()>& work;
    bool threw = false;
};

void* runJob(void* argument) {
    auto* job = static_cast<Job*>(argument);
    try {
        job->work();
    } catch (...) {
        job->threw = true; // an exception must not leave a thread of its own: that ends the process
    }
    return nullptr;
}

} // namespace

std::error_code runWithStack(std::size_t stackBytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    if (const int code = pthread_attr_init(&attributes); code != 0) {
        return {code, std::generic_category()};
    }
    int code = pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread{};
    Job job{work};
    // A refused stack size skips the creation, and its code is returned below.
    if (code == 0) {
        code = pthread_create(&thread, &attributes, runJob, &job);
    }
    pthread_attr_destroy(&attributes);
    if (code != 0) {
        return {code, std::generic_category()};
    }
    pthread_join(thread, nullptr);
    return job.threw ? std::make_error_code(std::errc::not_enough_memory) : std::error_code();
}

} // namespace nuvato
