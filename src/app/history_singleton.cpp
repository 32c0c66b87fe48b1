// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/history_singleton.h"

#include "app/qml_singletons.h"

#include <QQmlEngine>

namespace nuvato::app {

HistoryModel* HistorySingleton::create(QQmlEngine* engine, QJSEngine* /*scriptEngine*/) {
    FileScanner* scanner = scannerOf(engine);
    if (scanner == nullptr) {
        qCritical("The window's controller was not given to the QML engine");
        return nullptr;
    }
    // The engine owns it: it lives as long as the pages that show it.
    return new HistoryModel(*scanner);
}

} // namespace nuvato::app
