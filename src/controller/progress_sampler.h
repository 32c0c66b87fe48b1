// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/progress_sink.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

namespace nuvato {

// Reads a running engine's progress sink ten times a second on the interface thread. The engine
// raises relaxed atomic counters; nobody waits on anybody.
class ProgressSampler : public QObject {
    Q_OBJECT
public:
    static constexpr int intervalMilliseconds = 100;

    explicit ProgressSampler(QObject* parent = nullptr);

    // A fresh sink for one run, sampled from now on. The engine task shares it, so it outlives
    // the sampler's interest in it.
    std::shared_ptr<ProgressSink> begin();
    // One last sample, so the counters end on the engine's final counts; then stops.
    void end();

signals:
    void sampled(qint64 itemsExamined, qint64 bytesExamined, const QString& stage);

private:
    void sample();

    std::shared_ptr<ProgressSink> sink_;
    QTimer timer_;
};

} // namespace nuvato
