#include "app/screenshot.h"

#include "controller/file_scanner.h"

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

void takeScreenshot(QQuickWindow& window, FileScanner& scanner, const QString& runner,
                    const QString& path, std::function<void(bool)> finished) {
    if (runner.isEmpty()) {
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
    if (runner == QStringLiteral("arrangeDisplayedFiles")) {
        QMetaObject::invokeMethod(&scanner, "arrangeDisplayedFiles");
    } else {
        QMetaObject::invokeMethod(&scanner, runner.toLatin1().constData(),
                                  Q_ARG(QList<QUrl>, scanner.selectedUrlList()));
    }
    if (!scanner.isScanning()) {
        // Refused (no folder) or synchronous: nothing to wait for.
        delete watch;
        grabLater(window, path, std::move(finished));
    }
}

} // namespace nuvato::app
