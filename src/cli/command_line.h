// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFuture>
#include <functional>

namespace nuvato {
class FileScanner;
}

namespace nuvato::cli {

// Runs the event loop until the runner's future has finished.
void waitUntilFinished(const QFuture<void>& future);

// Runs a runner of the scanner with the progress line on a terminal, and says whether it ran: a
// refusal is printed from its warning entry.
bool runWithProgress(FileScanner& scanner, bool json, const std::function<QFuture<void>()>& start);

// The whole `nuvato` program: parses the arguments, runs the operation, returns the exit status.
int runCommandLine(int argc, char** argv);

} // namespace nuvato::cli
