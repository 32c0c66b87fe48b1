// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

namespace nuvato::test {

// Points HOME, XDG_DATA_HOME and XDG_STATE_HOME at a fresh folder of this process, so nothing a
// test does can reach the real home or Trash. Called once by every test main before any test runs;
// TempTree narrows it further to one test.
std::filesystem::path isolateProcessHome();

} // namespace nuvato::test
