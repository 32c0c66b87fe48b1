// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/plan/plan_file.h"

#include "core/plan/plan_json.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvato {
namespace {

constexpr off_t maxPlanBytes = off_t{256} << 20;

std::error_code lastError() {
    return {errno, std::generic_category()};
}

std::error_code writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t wrote = ::write(fd, text.data(), text.size());
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastError();
        }
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return {};
}

} // namespace

std::error_code writePlanFile(const Path& file, const Plan& plan) {
    const std::string text = planToJson(plan);
    Path temporary = file;
    temporary += ".partial-" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return lastError();
    }
    std::error_code ec = writeAll(fd, text);
    if (!ec && ::fsync(fd) != 0) {
        ec = lastError();
    }
    if (::close(fd) != 0 && !ec) {
        ec = lastError();
    }
    if (!ec && ::rename(temporary.c_str(), file.c_str()) != 0) {
        ec = lastError();
    }
    if (ec) {
        ::unlink(temporary.c_str());
    }
    return ec;
}

PlanFileRead readPlanFile(const Path& file) {
    PlanFileRead out;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        out.problem = std::generic_category().message(errno);
        return out;
    }
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) != 0) {
        out.problem = std::generic_category().message(errno);
    } else if (!S_ISREG(st.st_mode)) {
        out.problem = "it is not a regular file";
    } else if (st.st_uid != ::geteuid()) {
        out.problem = "it belongs to another user";
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        out.problem = "other users may change it (remove their write permission with chmod "
                      "go-w)";
    } else if (st.st_size > maxPlanBytes) {
        out.problem = "it is larger than any plan (256 MiB)";
    } else {
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
    }
    ::close(fd);
    if (!out.problem.empty()) {
        return out;
    }
    out.plan = planFromJson(text, out.problem);
    return out;
}

} // namespace nuvato
