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

void grabLater(QQuickWindow& window, const QString& path, std::function<void(bool)> finished) {
    QTimer::singleShot(settleMilliseconds, &window,
                       [&window, path, finished = std::move(finished)] {
                           const QImage image = window.grabWindow();
                           finished(!image.isNull() && image.save(path, "PNG"));
                       });
}

} // namespace

void takeScreenshot(QQuickWindow& window, FileScanner& scanner, const Operation* operation,
                    bool preview, const QString& path, std::function<void(bool)> finished) {
    if (operation == nullptr) {
        grabLater(window, path, std::move(finished));
        return;
    }
    auto* watch = new QObject(&window);
    QObject::connect(&scanner, &FileScanner::isScanningChanged, watch,
                     [&window, &scanner, watch, path, finished]() {
                         if (scanner.isScanning()) {
                             return;
                         }
                         watch->deleteLater();
                         grabLater(window, path, finished);
                     });
    (preview ? operation->preview : operation->run)(scanner, scanner.selectedFolders());
    if (!scanner.isScanning()) {
        // Refused (no folder) or synchronous: nothing to wait for.
        delete watch;
        grabLater(window, path, std::move(finished));
    }
}

} // namespace nuvato::app
