// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controller/activity_model.h"
#include "controller/chosen_folders_model.h"
#include "controller/file_scanner.h"
#include "controller/files_model.h"

#include <QObject>
#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

namespace nuvato::app {

class DashboardServices;
class FileAccess;

// The controller's types as QML sees them, declared here because the controller knows nothing of
// QML. `Scanner` is the one controller of the window: the program (or a test) makes it and hands it
// to its engine with provideWindowObjects before loading any QML.
struct ScannerSingleton {
    Q_GADGET
    QML_FOREIGN(nuvato::FileScanner)
    QML_NAMED_ELEMENT(Scanner)
    QML_SINGLETON

public:
    static FileScanner* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};

struct FilesModelForeign {
    Q_GADGET
    QML_FOREIGN(nuvato::FilesModel)
    QML_ANONYMOUS
};

struct ActivityModelForeign {
    Q_GADGET
    QML_FOREIGN(nuvato::ActivityModel)
    QML_ANONYMOUS
};

struct ChosenFoldersModelForeign {
    Q_GADGET
    QML_FOREIGN(nuvato::ChosenFoldersModel)
    QML_ANONYMOUS
};

// What the window's QML singletons answer with.
struct WindowObjects {
    FileScanner& scanner;
    DashboardServices& services;
    FileAccess& fileAccess;
};

// Hands the window's objects to an engine. Each engine has its own (every Quick test file gets a
// fresh one), and the objects must outlive it.
void provideWindowObjects(QQmlEngine& engine, const WindowObjects& objects);

// The objects given to `engine`, or null when none were.
FileScanner* scannerOf(QQmlEngine* engine);
DashboardServices* servicesOf(QQmlEngine* engine);
FileAccess* fileAccessOf(QQmlEngine* engine);

} // namespace nuvato::app
