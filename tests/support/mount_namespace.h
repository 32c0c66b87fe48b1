// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Mounts made by a test in a mount namespace of its own, so they never show outside the test's
// process and vanish with it.

#include <filesystem>
#include <string>
#include <vector>

namespace nuvato::test {

class PrivateMounts {
public:
    // Enters a new mount namespace (once per process) with every mount private to it. Where the
    // system refuses (no privilege, no namespaces), available() is false and reason() says why.
    PrivateMounts();
    // Unmounts what this object mounted, newest first.
    ~PrivateMounts();
    PrivateMounts(const PrivateMounts&) = delete;
    PrivateMounts& operator=(const PrivateMounts&) = delete;

    [[nodiscard]] bool available() const { return available_; }
    [[nodiscard]] const std::string& reason() const { return reason_; }

    // A fresh tmpfs at `at` (created if missing): another device.
    bool tmpfs(const std::filesystem::path& at);
    // `folder` seen again at `at`: the same device, another mount.
    bool bind(const std::filesystem::path& folder, const std::filesystem::path& at);

private:
    bool available_ = false;
    std::string reason_;
    std::vector<std::filesystem::path> mounted_;
};

} // namespace nuvato::test
