#pragma once

#include "controller/activity_model.h"
#include "controller/file_scanner.h"
#include "controller/files_model.h"

#include <QObject>
#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

namespace nuvato::app {

class DashboardServices;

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

// Hands the window's objects to an engine; its QML singletons answer with them. Each engine has its
// own (every Quick test file gets a fresh one), and the objects must outlive it.
void provideWindowObjects(QQmlEngine& engine, FileScanner& scanner, DashboardServices& services);

// The objects given to `engine`, or null when none were.
FileScanner* scannerOf(QQmlEngine* engine);
DashboardServices* servicesOf(QQmlEngine* engine);

} // namespace nuvato::app
