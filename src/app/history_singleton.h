// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controller/history_model.h"

#include <QObject>
#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

namespace nuvato::app {

// The History page's rows, over the controller the engine was given.
struct HistorySingleton {
    Q_GADGET
    QML_FOREIGN(nuvato::HistoryModel)
    QML_NAMED_ELEMENT(History)
    QML_SINGLETON

public:
    static HistoryModel* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};

} // namespace nuvato::app
