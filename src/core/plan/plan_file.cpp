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

// Saves a plan so that the target name never shows a half-written file, and reads one back only
// after checking the file it has opened. Writing goes to a temporary file beside the target, piece
// by piece, and commit() renames it into place; the first error stays in error_ and stops what
// follows. Reading tests the open descriptor, loads the text and passes it to planFromJson(), with
// the reason for a refusal left in `problem`.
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
        // write() may take less than it was offered: if 4 of 10 bytes went out, the loop goes on
        // with the remaining 6.
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return {};
}

} // namespace

// The temporary name is the target plus the process id, as in "a.json.partial-4711", so both lie
// in one folder and rename() can replace the target in a single step.
PlanFileWriter::PlanFileWriter(Path file) : file_(std::move(file)), temporary_(file_) {
    temporary_ += ".partial-" + std::to_string(::getpid());
    // O_EXCL makes the open fail if the name exists already, even as a link, so nothing already
    // there is written over.
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        error_ = lastError();
    }
}

PlanFileWriter::~PlanFileWriter() {
    // commit() sets fd_ to -1, so this removes only a file that was never committed.
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temporary_.c_str());
    }
}

std::error_code PlanFileWriter::write(std::string_view text) {
    if (!error_) {
        error_ = writeAll(fd_, text);
    }
    return error_;
}

std::error_code PlanFileWriter::commit() {
    if (fd_ < 0) {
        return error_ ? error_ : std::make_error_code(std::errc::bad_file_descriptor);
    }
    std::error_code ec = error_;
    // The data must reach the disk before the rename, or a crash could leave the target name on an
    // incomplete file.
    if (!ec && ::fsync(fd_) != 0) {
        ec = lastError();
    }
    if (::close(fd_) != 0 && !ec) {
        ec = lastError();
    }
    fd_ = -1;
    if (!ec && ::rename(temporary_.c_str(), file_.c_str()) != 0) {
        ec = lastError();
    }
    if (ec) {
        ::unlink(temporary_.c_str());
    }
    error_ = ec;
    return ec;
}

std::error_code writePlanFile(const Path& file, const Plan& plan) {
    PlanFileWriter writer(file);
    if (writer.error()) {
        return writer.error();
    }
    PlanJsonStream stream(plan, [&writer](std::string& piece) { return writer.write(piece); });
    for (const Step& step : plan.steps) {
        stream.add(step);
    }
    if (const std::error_code ec = stream.finish()) {
        return ec;
    }
    return writer.commit();
}

PlanFileRead readPlanFile(const Path& file) {
    PlanFileRead out;
    // O_NONBLOCK keeps the open from waiting when the path is a named pipe; the regular-file check
    // then refuses it.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        out.problem = std::generic_category().message(errno);
        return out;
    }
    struct stat st {};
    std::string text;
    // The checks ask the descriptor, not the path, so they hold for the very file that is read
    // below.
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
        // If the file shrank after fstat(), only the bytes really read are parsed.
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
