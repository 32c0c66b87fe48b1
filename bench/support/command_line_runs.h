// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a benchmark needs to run the command line as a child process: the program itself and a
// home of its own, so that runs trash, journal and read settings in a scratch folder, never in the
// real Trash or state folder.

#include <filesystem>

namespace nuvato::bench {

// The `nuvato` program: $NUVATO_CLI when set, else the one built next to this benchmark.
std::filesystem::path cliProgram();

// Points HOME and the XDG data, state and config folders of this process (and so of every child
// it starts) below `home`, which is made if missing.
void isolateHome(const std::filesystem::path& home);

} // namespace nuvato::bench
