// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the window's Qt Quick tests (tst_*.qml). Each test file gets its own engine and with it its
// own controller, fake folder picker and dashboard services, reached from QML exactly as in the
// program (the singletons "Scanner" and "Desktop" of Nuvato.Organize), plus "Bridge" of the test's
// own Nuvato.Test to set the controller's state.

#include "app/bundled_fonts.h"
#include "app/qml_singletons.h"
#include "app/window_engine.h"
#include "quick_test_bridge.h"
#include "support/isolated_home.h"

#include <QLocale>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Nuvato_OrganizePlugin)

namespace {

using nuvato::test::QuickTestBridge;

QuickTestBridge* bridgeOf(QQmlEngine* engine) {
    return engine->findChild<QuickTestBridge*>();
}

template <typename T>
T* keptByCpp(T* object) {
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}

} // namespace

class Setup : public QObject {
    Q_OBJECT
public:
    // Before the application exists: nothing a test does may reach the real home or Trash.
    Setup() { nuvato::test::isolateProcessHome(); }

public slots:
    void applicationAvailable() {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        nuvato::app::useBundledFont();
        // Digit grouping is part of what the tests read.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        qmlRegisterSingletonType<QuickTestBridge>(
            "Nuvato.Test", 1, 0, "Bridge",
            [](QQmlEngine* engine, QJSEngine*) -> QObject* { return keptByCpp(bridgeOf(engine)); });
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        auto* bridge = new QuickTestBridge(*engine);
        nuvato::app::provideWindowObjects(
            *engine, {bridge->scanner, *bridge->services, *bridge->fileAccess});
        nuvato::app::prepareWindowEngine(*engine, [bridge] { return bridge->applicationIcon(); });
    }
};

QUICK_TEST_MAIN_WITH_SETUP(nuvato_window, Setup)

#include "quick_test_main.moc"
