// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace nuvato::cli {

// `nuvato explain [--json] [--modified YYYY-MM-DD] NAME...`: what every name rule makes of each
// name, so a user can see why a file went where it went. `args` are the words after "explain".
// Returns the exit status: 0, or 2 for a usage error (reported on err).
int runExplain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace nuvato::cli
