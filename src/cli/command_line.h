#pragma once

namespace nuvato::cli {

// The whole `nuvato` program: parses the arguments, runs the operation, returns the exit status.
int runCommandLine(int argc, char** argv);

} // namespace nuvato::cli
