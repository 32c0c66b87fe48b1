#pragma once

#include <QFuture>

namespace nuvato::cli {

// Runs the event loop until the runner's future has finished.
void waitUntilFinished(const QFuture<void>& future);

// The whole `nuvato` program: parses the arguments, runs the operation, returns the exit status.
int runCommandLine(int argc, char** argv);

} // namespace nuvato::cli
