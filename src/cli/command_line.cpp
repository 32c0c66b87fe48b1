#include "cli/command_line.h"

#include <cstdio>

namespace nuvato::cli {

int runCommandLine(int, char**) {
    std::puts("usage: nuvato OPERATION [--json] FOLDER...");
    return 0;
}

} // namespace nuvato::cli
