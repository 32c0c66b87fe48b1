// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/isolated_home.h"

#include <cstdlib>
#include <string>

namespace nuvato::test {

std::filesystem::path isolateProcessHome() {
    static const std::filesystem::path home = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/nuvato-test-home-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort(); // never fall back to the real home
        }
        std::filesystem::path dir = pattern;
        const auto data = dir / ".local" / "share";
        std::filesystem::create_directories(data);
        setenv("HOME", dir.c_str(), 1);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_STATE_HOME", (dir / ".local" / "state").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / ".config").c_str(), 1);
        // Every test process makes one; it goes when the process ends normally. The copy lives
        // on the heap so that it outlasts the static destructors that run before this.
        static const auto* made = new std::filesystem::path(dir);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*made, ec);
        });
        return dir;
    }();
    return home;
}

namespace {
// Core tests link gtest_main, which has no hook: isolate before main runs.
const bool isolatedAtLoad = (isolateProcessHome(), true);
} // namespace

} // namespace nuvato::test
