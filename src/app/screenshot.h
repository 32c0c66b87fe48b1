#pragma once

#include <QString>
#include <functional>

class QQuickWindow;

namespace nuvato {
class FileScanner;
}

namespace nuvato::app {

// Runs `operation` (a controller runner name, or "" for none) on the chosen folders, waits for it
// to end, lets the window settle, then saves the window's picture to `path`. Calls `finished` with
// whether the picture was written.
void takeScreenshot(QQuickWindow& window, FileScanner& scanner, const QString& runner,
                    const QString& path, std::function<void(bool)> finished);

} // namespace nuvato::app
