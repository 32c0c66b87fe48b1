// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controller/processed_files_model.h"

#include <QObject>
#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

namespace nuvato::app {

// The File Explorer page's rows, over the controller the engine was given.
struct ProcessedFilesSingleton {
    Q_GADGET
    QML_FOREIGN(nuvato::ProcessedFilesModel)
    QML_NAMED_ELEMENT(ProcessedFiles)
    QML_SINGLETON

public:
    static ProcessedFilesModel* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};

} // namespace nuvato::app
