// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings_singleton.h"

#include "app/qml_singletons.h"

#include <QQmlEngine>

namespace nuvato::app {

// Makes the settings store for QML around the engine's scanner, so provideWindowObjects must have
// run first; without a scanner it logs and returns null.
SettingsStore* SettingsSingleton::create(QQmlEngine* engine, QJSEngine* /*scriptEngine*/) {
    FileScanner* scanner = scannerOf(engine);
    if (scanner == nullptr) {
        qCritical("The window's controller was not given to the QML engine");
        return nullptr;
    }
    return new SettingsStore(*scanner);
}

} // namespace nuvato::app
