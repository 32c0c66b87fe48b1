// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/progress_line.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

namespace nuvato::cli {
namespace {

// Columns of the terminal, or 80 when it does not say.
std::size_t terminalColumns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

// Cut to fit in `columns` characters, so that the line never wraps (a wrapped line could not be
// redrawn in place). Counts UTF-8 sequences, not bytes.
std::string fitted(const std::string& text, std::size_t columns) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (characters == columns) {
                return text.substr(0, i);
            }
            ++characters;
        }
    }
    return text;
}

constexpr const char* eraseLine = "\r\033[K";

} // namespace

ProgressLine::ProgressLine(const FileScanner& scanner, int terminalFd, QObject* parent)
    : QObject(parent), scanner_(scanner), fd_(terminalFd) {
    connect(&scanner_, &FileScanner::liveProgressTextChanged, this, [this] {
        if (running_) {
            redraw();
        }
    });
}

ProgressLine::~ProgressLine() {
    finish();
}

void ProgressLine::start() {
    running_ = true;
    redraw();
}

void ProgressLine::finish() {
    running_ = false;
    if (drawn_) {
        write(eraseLine);
        drawn_ = false;
    }
}

void ProgressLine::redraw() {
    const std::string line =
        fitted(scanner_.liveProgressText().toStdString(), terminalColumns(fd_) - 1);
    if (drawn_ && line == shown_) {
        return;
    }
    write(eraseLine + line);
    shown_ = line;
    drawn_ = true;
}

void ProgressLine::write(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return; // a terminal that went away is no reason to stop the operation
        }
        done += static_cast<std::size_t>(n);
    }
}

} // namespace nuvato::cli
