// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qml_singletons.h"

#include "app/dashboard_services.h"
#include "app/file_access.h"

#include <QPointer>
#include <QQmlEngine>

namespace nuvato::app {

namespace {

// A child of its engine, so each engine finds its own objects.
class EngineObjects : public QObject {
    Q_OBJECT
public:
    // Being a child of the engine, this holder is deleted with it, while the objects it points to
    // are not.
    EngineObjects(QQmlEngine& engine, const WindowObjects& objects)
        : QObject(&engine), scanner(&objects.scanner), services(&objects.services),
          fileAccess(&objects.fileAccess) {}

    // Guarded pointers turn null when their object is destroyed, so a late lookup gets null rather
    // than a dangling pointer.
    QPointer<FileScanner> scanner;
    QPointer<DashboardServices> services;
    QPointer<FileAccess> fileAccess;
};

// Looks the holder up by type among the engine's direct children; a null engine gives null.
EngineObjects* objectsOf(QQmlEngine* engine) {
    return engine == nullptr
               ? nullptr
               : engine->findChild<EngineObjects*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

void provideWindowObjects(QQmlEngine& engine, const WindowObjects& objects) {
    // An earlier holder goes first, so that objectsOf finds just the new one. On the first call
    // this deletes null, which does nothing.
    delete objectsOf(&engine);
    new EngineObjects(engine, objects);
    // The engine must not take them over: they belong to the program.
    QJSEngine::setObjectOwnership(&objects.scanner, QJSEngine::CppOwnership);
    QJSEngine::setObjectOwnership(&objects.services, QJSEngine::CppOwnership);
    QJSEngine::setObjectOwnership(&objects.fileAccess, QJSEngine::CppOwnership);
}

FileScanner* scannerOf(QQmlEngine* engine) {
    EngineObjects* objects = objectsOf(engine);
    return objects == nullptr ? nullptr : objects->scanner.data();
}

DashboardServices* servicesOf(QQmlEngine* engine) {
    EngineObjects* objects = objectsOf(engine);
    return objects == nullptr ? nullptr : objects->services.data();
}

FileAccess* fileAccessOf(QQmlEngine* engine) {
    EngineObjects* objects = objectsOf(engine);
    return objects == nullptr ? nullptr : objects->fileAccess.data();
}

// Hands QML the existing scanner instead of making one, which is why provideWindowObjects marks it
// as owned by C++. Null comes back when none was given or it is already gone.
FileScanner* ScannerSingleton::create(QQmlEngine* engine, QJSEngine* /*scriptEngine*/) {
    FileScanner* scanner = scannerOf(engine);
    if (scanner == nullptr) {
        qCritical("The window's controller was not given to the QML engine");
    }
    return scanner;
}

} // namespace nuvato::app

#include "qml_singletons.moc"
