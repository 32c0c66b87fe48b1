#include "app/qml_singletons.h"

#include "app/dashboard_services.h"

#include <QPointer>
#include <QQmlEngine>

namespace nuvato::app {

namespace {

// Lives as a child of its engine, so each engine finds its own objects.
class WindowObjects : public QObject {
    Q_OBJECT
public:
    WindowObjects(QQmlEngine& engine, FileScanner& scanner, DashboardServices& services)
        : QObject(&engine), scanner_(&scanner), services_(&services) {}

    QPointer<FileScanner> scanner_;
    QPointer<DashboardServices> services_;
};

WindowObjects* objectsOf(QQmlEngine* engine) {
    return engine == nullptr
               ? nullptr
               : engine->findChild<WindowObjects*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

void provideWindowObjects(QQmlEngine& engine, FileScanner& scanner, DashboardServices& services) {
    delete objectsOf(&engine);
    new WindowObjects(engine, scanner, services);
    // The engine must not take them over: they belong to the program.
    QJSEngine::setObjectOwnership(&scanner, QJSEngine::CppOwnership);
    QJSEngine::setObjectOwnership(&services, QJSEngine::CppOwnership);
}

FileScanner* scannerOf(QQmlEngine* engine) {
    WindowObjects* objects = objectsOf(engine);
    return objects == nullptr ? nullptr : objects->scanner_.data();
}

DashboardServices* servicesOf(QQmlEngine* engine) {
    WindowObjects* objects = objectsOf(engine);
    return objects == nullptr ? nullptr : objects->services_.data();
}

FileScanner* ScannerSingleton::create(QQmlEngine* engine, QJSEngine* /*scriptEngine*/) {
    FileScanner* scanner = scannerOf(engine);
    if (scanner == nullptr) {
        qCritical("The window's controller was not given to the QML engine");
    }
    return scanner;
}

} // namespace nuvato::app

#include "qml_singletons.moc"
