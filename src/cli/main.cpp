// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/command_line.h"

// The value returned by runCommandLine() becomes the exit status of the process.
int main(int argc, char** argv) {
    return nuvato::cli::runCommandLine(argc, argv);
}
