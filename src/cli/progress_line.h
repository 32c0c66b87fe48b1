// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controller/file_scanner.h"

#include <QObject>
#include <string>

namespace nuvato::cli {

// One self-updating line on a terminal that shows a running operation's live progress text,
// redrawn whenever the controller's text changes (the controller samples ten times a second) and
// erased when finished. Only for a terminal: the caller decides.
class ProgressLine : public QObject {
    Q_OBJECT
public:
    ProgressLine(const FileScanner& scanner, int terminalFd, QObject* parent = nullptr);
    ~ProgressLine() override;

    void start();
    // Erases the line; nothing is drawn afterwards.
    void finish();

private:
    void redraw();
    void write(const std::string& bytes) const;

    const FileScanner& scanner_;
    int fd_;
    bool running_ = false;
    std::string shown_;
    bool drawn_ = false;
};

} // namespace nuvato::cli
