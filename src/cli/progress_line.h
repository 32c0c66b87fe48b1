#pragma once

#include "controller/file_scanner.h"

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <string>

namespace nuvato::cli {

// "12,480 items examined · 1.2 GB read · hashing" (the stage left out when there is none).
std::string liveProgressText(std::int64_t itemsExamined, std::int64_t bytesExamined,
                             const std::string& stage);

// One self-updating line on a terminal that shows a running operation's live counters, redrawn at
// most ten times a second and erased when finished. Only for a terminal: the caller decides.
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
    QTimer timer_;
    std::string shown_;
    bool drawn_ = false;
};

} // namespace nuvato::cli
