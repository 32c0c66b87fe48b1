// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/interrupt.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace nuvato::cli {
namespace {

std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int) {
    interrupted = true;
    // The next Ctrl+C is the default one: it ends the process.
    std::signal(SIGINT, SIG_DFL);
    constexpr char message[] = "\nnuvato: stopping after the step in progress (Ctrl+C again "
                               "to quit at once)\n";
    (void)!::write(STDERR_FILENO, message, sizeof message - 1);
}

} // namespace

StopOnInterrupt::StopOnInterrupt(FileScanner& scanner) : scanner_(scanner) {
    interrupted = false;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    // A signal handler may only set a flag; the interface thread looks at it ten times a second.
    poll_.setInterval(100);
    connect(&poll_, &QTimer::timeout, this, [this] {
        if (interrupted.exchange(false)) {
            scanner_.stopOperation();
        }
    });
    poll_.start();
}

StopOnInterrupt::~StopOnInterrupt() {
    std::signal(SIGINT, SIG_DFL);
}

} // namespace nuvato::cli
