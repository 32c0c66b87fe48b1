// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controller/library_files_model.h"
#include "controller/library_scan.h"

#include <QObject>
#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

namespace nuvato::app {

// The walk of the chosen folders that Large Files, Idle Files and Categories share, over the
// controller the engine was given.
struct LibrarySingleton {
    Q_GADGET
    QML_FOREIGN(nuvato::LibraryScan)
    QML_NAMED_ELEMENT(Library)
    QML_SINGLETON

public:
    static LibraryScan* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};

struct LibraryFilesModelForeign {
    Q_GADGET
    QML_FOREIGN(nuvato::LibraryFilesModel)
    QML_ANONYMOUS
};

} // namespace nuvato::app
