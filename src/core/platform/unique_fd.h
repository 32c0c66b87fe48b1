// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cerrno>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace nuvato {

// The error of the system call that just failed.
inline std::error_code lastSystemError() {
    return {errno, std::generic_category()};
}
inline std::error_code systemError(int code) {
    return {code, std::generic_category()};
}

// Owns one file descriptor and closes it on destruction (close errors ignored: only readers and
// directory walks hold one; writers close through closeChecked()).
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.fd_, -1));
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }
    // Closes now and reports whether the close succeeded (a write-back error shows up here).
    std::error_code closeChecked() {
        const int fd = std::exchange(fd_, -1);
        if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
            return lastSystemError();
        }
        return {};
    }

private:
    int fd_ = -1;
};

} // namespace nuvato
