// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screenshot.h"

#include "controller/file_scanner.h"
#include "controller/operations.h"

#include <QImage>
#include <QQuickWindow>
#include <QTimer>

namespace nuvato::app {

namespace {

// Long enough for images and layouts to finish after the last state change.
constexpr int settleMilliseconds = 600;

// How often a page still at work is asked again, and for how long at most.
constexpr int busyPollMilliseconds = 100;
constexpr int busyPolls = 600;

void grabLater(QQuickWindow& window, const QString& path, std::function<void(bool)> finished,
               std::function<bool()> busy, int pollsLeft = busyPolls) {
    QTimer::singleShot(
        settleMilliseconds, &window,
        [&window, path, finished = std::move(finished), busy = std::move(busy), pollsLeft] {
            // A page still reading what it shows (the walk of Large Files, say) is drawn when it
            // is done.
            if (busy && busy() && pollsLeft > 0) {
                QTimer::singleShot(busyPollMilliseconds, &window, [=, &window] {
                    grabLater(window, path, finished, busy, pollsLeft - 1);
                });
                return;
            }
            const QImage image = window.grabWindow();
            finished(!image.isNull() && image.save(path, "PNG"));
        });
}

} // namespace

void takeScreenshot(QQuickWindow& window, FileScanner& scanner, const Operation* operation,
                    bool preview, const QString& path, std::function<void(bool)> finished,
                    std::function<bool()> busy) {
    if (operation == nullptr) {
        grabLater(window, path, std::move(finished), std::move(busy));
        return;
    }
    auto* watch = new QObject(&window);
    QObject::connect(&scanner, &FileScanner::isScanningChanged, watch,
                     [&window, &scanner, watch, path, finished, busy]() {
                         if (scanner.isScanning()) {
                             return;
                         }
                         watch->deleteLater();
                         grabLater(window, path, finished, busy);
                     });
    (preview ? operation->preview : operation->run)(scanner, scanner.selectedFolders());
    if (!scanner.isScanning()) {
        // Refused (no folder) or synchronous: nothing to wait for.
        delete watch;
        grabLater(window, path, std::move(finished), std::move(busy));
    }
}

} // namespace nuvato::app
