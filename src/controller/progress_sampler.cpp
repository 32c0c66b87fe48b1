// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/progress_sampler.h"

namespace nuvato {

// Polls a shared progress sink on a timer between begin() and end() and passes its counters on as
// a signal.
ProgressSampler::ProgressSampler(QObject* parent) : QObject(parent) {
    timer_.setInterval(intervalMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &ProgressSampler::sample);
}

std::shared_ptr<ProgressSink> ProgressSampler::begin() {
    sink_ = std::make_shared<ProgressSink>();
    // Publishes the fresh sink's starting values at once instead of one interval later.
    sample();
    timer_.start();
    return sink_;
}

void ProgressSampler::end() {
    timer_.stop();
    // Has to come before the reset, because sample() does nothing without a sink.
    sample();
    sink_.reset();
}

void ProgressSampler::sample() {
    if (!sink_) {
        return;
    }
    emit sampled(sink_->itemsExamined.load(std::memory_order_relaxed),
                 sink_->bytesExamined.load(std::memory_order_relaxed),
                 QString::fromLatin1(stageName(sink_->stage.load(std::memory_order_relaxed))));
}

} // namespace nuvato
