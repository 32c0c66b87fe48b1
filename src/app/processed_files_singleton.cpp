// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/processed_files_singleton.h"

#include "app/qml_singletons.h"

#include <QQmlEngine>

namespace nuvato::app {

ProcessedFilesModel* ProcessedFilesSingleton::create(QQmlEngine* engine,
                                                     QJSEngine* /*scriptEngine*/) {
    FileScanner* scanner = scannerOf(engine);
    if (scanner == nullptr) {
        qCritical("The window's controller was not given to the QML engine");
        return nullptr;
    }
    // The engine owns it: it lives as long as the page that shows it.
    return new ProcessedFilesModel(*scanner);
}

} // namespace nuvato::app
