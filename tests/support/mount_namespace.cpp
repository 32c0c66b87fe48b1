// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/mount_namespace.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace nuvato::test {
namespace {

// Moves the process into a mount namespace once and lets each PrivateMounts object mount tmpfs and
// bind folders there. The first attempt's result sits in a function static, so later objects get
// the same answer, and an empty string means success. Successful mounts are recorded, and the
// destructor detaches them in reverse order, so one stacked on another goes first.
std::string enterNamespace() {
    static const std::string failure = []() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0) {
            return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        }
        // The new namespace starts with the old propagation settings; a mount still shared would
        // carry later mounts back outside.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("making mounts private: ") + std::strerror(errno);
        }
        return {};
    }();
    return failure;
}

} // namespace

PrivateMounts::PrivateMounts() {
    reason_ = enterNamespace();
    available_ = reason_.empty();
}

PrivateMounts::~PrivateMounts() {
    for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it) {
        ::umount2(it->c_str(), MNT_DETACH);
    }
}

bool PrivateMounts::tmpfs(const std::filesystem::path& at) {
    std::error_code ec;
    std::filesystem::create_directories(at, ec);
    if (!available_ || ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64m,mode=0755") != 0) {
        return false;
    }
    mounted_.push_back(at);
    return true;
}

bool PrivateMounts::bind(const std::filesystem::path& folder, const std::filesystem::path& at) {
    std::error_code ec;
    std::filesystem::create_directories(at, ec);
    if (!available_ || ::mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return false;
    }
    mounted_.push_back(at);
    return true;
}

} // namespace nuvato::test
