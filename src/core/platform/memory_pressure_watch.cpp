// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/memory_pressure_watch.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace nuvato {
namespace {

// The process's own cgroup (v2) path, "/" for the root, empty when it has none.
std::string ownCgroupPath() {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("0::", 0) == 0) {
            return line.substr(3);
        }
    }
    return {};
}

// mountinfo escapes space, tab, newline and backslash as \ooo.
std::string unescapeMountField(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '7') {
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

struct CgroupMount {
    std::string root;       // the cgroup shown at the mount point
    std::string mountPoint; // where it is mounted
};

std::vector<CgroupMount> cgroup2Mounts() {
    std::vector<CgroupMount> mounts;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mount-point options [optional...] - type source options
        const auto separator = line.find(" - ");
        if (separator == std::string::npos) {
            continue;
        }
        std::istringstream tail(line.substr(separator + 3));
        std::string type;
        tail >> type;
        if (type != "cgroup2") {
            continue;
        }
        std::istringstream head(line.substr(0, separator));
        std::string id, parent, device, root, mountPoint;
        if (head >> id >> parent >> device >> root >> mountPoint) {
            mounts.push_back({unescapeMountField(root), unescapeMountField(mountPoint)});
        }
    }
    return mounts;
}

// The pressure files worth a trigger, most specific first: the cgroup's own file sees the limits a
// container or a systemd slice puts on us, the system-wide file only the whole machine.
std::vector<std::string> pressureFiles() {
    std::vector<std::string> files;
    std::string cgroup = ownCgroupPath();
    if (!cgroup.empty() && cgroup.front() == '/') {
        if (cgroup == "/") {
            cgroup.clear(); // the root: the file sits right at the mount point
        }
        for (const auto& mount : cgroup2Mounts()) {
            const std::string& root = mount.root;
            if (root == "/" || root.empty()) {
                files.push_back(mount.mountPoint + cgroup + "/memory.pressure");
            } else if (cgroup.rfind(root, 0) == 0 &&
                       (cgroup.size() == root.size() || cgroup[root.size()] == '/')) {
                files.push_back(mount.mountPoint + cgroup.substr(root.size()) + "/memory.pressure");
            }
        }
        files.push_back("/sys/fs/cgroup" + cgroup + "/memory.pressure");
    }
    files.push_back("/proc/pressure/memory");
    return files;
}

// Opens the file and writes a trigger: 150 ms of stall in which some task waited for memory,
// within a window. Without CAP_SYS_RESOURCE the kernel accepts only windows that are multiples of
// 2 s, so that is the second try. -1 when the file is absent or refuses both.
int armTrigger(const std::string& file) {
    const int fd = open(file.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    for (const char* trigger : {"some 150000 1000000", "some 150000 2000000"}) {
        const std::size_t length = std::strlen(trigger) + 1; // the kernel wants the NUL too
        if (write(fd, trigger, length) == static_cast<ssize_t>(length)) {
            return fd;
        }
    }
    close(fd);
    return -1;
}

} // namespace

std::unique_ptr<MemoryPressureWatch> MemoryPressureWatch::start(Handler handler) {
    for (const auto& file : pressureFiles()) {
        const int fd = armTrigger(file);
        if (fd >= 0) {
            return std::make_unique<MemoryPressureWatch>(fd, POLLPRI, std::move(handler));
        }
    }
    return nullptr;
}

MemoryPressureWatch::MemoryPressureWatch(int armedFd, short events, Handler handler,
                                         std::chrono::milliseconds quietPeriod)
    : fd_(armedFd), stopFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), events_(events),
      handler_(std::move(handler)), quietPeriod_(quietPeriod) {
    // Without a way to stop it, the thread is not started at all: the flag then stays as it is.
    if (stopFd_ >= 0 && fd_ >= 0) {
        thread_ = std::thread([this] { run(); });
    }
}

MemoryPressureWatch::~MemoryPressureWatch() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(stopFd_, &one, sizeof one);
        thread_.join();
    }
    if (stopFd_ >= 0) {
        close(stopFd_);
    }
    if (fd_ >= 0) {
        close(fd_);
    }
}

void MemoryPressureWatch::run() {
    bool pressured = false;
    for (;;) {
        pollfd fds[2] = {{fd_, events_, 0}, {stopFd_, POLLIN, 0}};
        const int timeout = pressured ? static_cast<int>(quietPeriod_.count()) : -1;
        const int ready = poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (fds[1].revents != 0) {
            return;
        }
        if (ready == 0) {
            pressured = false;
            handler_(MemoryPressureLevels{});
            continue;
        }
        if ((fds[0].revents & events_) != 0) {
            if ((events_ & POLLIN) != 0) {
                char buffer[256];
                while (read(fd_, buffer, sizeof buffer) > 0) {
                }
            }
            pressured = true;
            handler_(MemoryPressureLevels{.warning = true, .critical = false});
        }
        if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            break; // the source is gone (its cgroup removed, for one)
        }
    }
    // With no source left nothing could ever lift the pressure, so do not leave it standing.
    if (pressured) {
        handler_(MemoryPressureLevels{});
    }
}

} // namespace nuvato
