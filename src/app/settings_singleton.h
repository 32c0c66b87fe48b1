// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controller/settings_store.h"

#include <QObject>
#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

namespace nuvato::app {

// What the window keeps across starts, over the controller the engine was given. Made with the
// window (the Settings page is part of it), so what was kept applies from the start.
struct SettingsSingleton {
    Q_GADGET
    QML_FOREIGN(nuvato::SettingsStore)
    QML_NAMED_ELEMENT(Settings)
    QML_SINGLETON

public:
    static SettingsStore* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};

} // namespace nuvato::app
