// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Ctrl+C stops the running operation instead of killing the process: the step acting finishes, no
// later one starts, and the journal ends "cancelled". A second Ctrl+C ends the process at once.

#include "controller/file_scanner.h"

#include <QObject>
#include <QTimer>

namespace nuvato::cli {

class StopOnInterrupt : public QObject {
public:
    explicit StopOnInterrupt(FileScanner& scanner);
    ~StopOnInterrupt() override;
    StopOnInterrupt(const StopOnInterrupt&) = delete;
    StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;

private:
    FileScanner& scanner_;
    QTimer poll_;
};

} // namespace nuvato::cli
