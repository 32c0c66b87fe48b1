// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

class QQuickWindow;

namespace nuvato {
class FileScanner;
struct Operation;
} // namespace nuvato

namespace nuvato::app {

// Runs `operation` (or nothing when null) on the chosen folders, or only previews it when
// `preview` is set, waits for it to end, lets the window settle, then saves the window's picture
// to `path`, once `busy` (when given) says the pages are done. Calls `finished` with whether the
// picture was written.
void takeScreenshot(QQuickWindow& window, FileScanner& scanner, const Operation* operation,
                    bool preview, const QString& path, std::function<void(bool)> finished,
                    std::function<bool()> busy = {});

} // namespace nuvato::app
