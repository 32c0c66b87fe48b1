// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/command_line_runs.h"

#include <cstdlib>

namespace nuvato::bench {

// Finds the program that a benchmark starts and moves its home elsewhere through environment
// variables. Children inherit these when they start, so isolateHome() has to run before the first
// child.
std::filesystem::path cliProgram() {
    if (const char* cli = std::getenv("NUVATO_CLI")) {
        return cli;
    }
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Two steps up leave the benchmark's own folder: /b/bench/x becomes /b/src/cli/nuvato.
    return self.parent_path().parent_path() / "src/cli/nuvato";
}

void isolateHome(const std::filesystem::path& home) {
    std::filesystem::create_directories(home / ".local/share");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (home / ".local/state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
}

} // namespace nuvato::bench
