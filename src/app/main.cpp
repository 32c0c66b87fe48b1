// SPDX-License-Identifier: GPL-3.0-or-later
// nuvato-organize: the window over the one controller of the program.

#include "app/bundled_fonts.h"
#include "app/dashboard_services.h"
#include "app/dialog_folder_picker.h"
#include "app/file_access.h"
#include "app/logo_source.h"
#include "app/portal_folder_picker.h"
#include "app/qml_singletons.h"
#include "app/screenshot.h"
#include "app/single_instance.h"
#include "app/window_engine.h"
#include "app/window_options.h"
#include "app/window_style.h"
#include "controller/file_scanner.h"
#include "controller/library_scan.h"
#include "controller/processed_files_model.h"
#include "controller/settings_store.h"

#include <QApplication>
#include <QIcon>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTextStream>
#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(Nuvato_OrganizePlugin)

using namespace nuvato;

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    QString error;
    const std::optional<app::WindowOptions> options = app::parseWindowOptions(arguments, &error);
    if (!options) {
        std::fprintf(stderr, "nuvato-organize: %s\n\n%s", qPrintable(error),
                     qPrintable(app::windowUsage()));
        return 2;
    }
    if (options->help) {
        std::fputs(qPrintable(app::windowUsage()), stdout);
        return 0;
    }
    const bool screenshot = !options->screenshotPath.isEmpty();
    if (screenshot) {
        // Drawn without a display, by the software renderer, which every machine has; a platform
        // chosen by the caller (a display under Xvfb, say) is drawn as it would be on screen.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        }
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("nuvato-organize"));
    QApplication::setApplicationDisplayName(QStringLiteral("Nuvato Organize"));
    QApplication::setDesktopFileName(QStringLiteral("io.github.nuvato.Organize"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    // A second start raises the running window and hands it the folders; a screenshot is always
    // drawn by its own program.
    std::unique_ptr<app::SingleInstance> instance;
    if (!screenshot) {
        instance = std::make_unique<app::SingleInstance>(QDBusConnection::sessionBus());
        if (instance->claim(options->folders) == app::SingleInstance::Role::handedOver) {
            return 0;
        }
    }

    app::useBundledFont();
    app::applyDarkWidgetStyle();

    app::LogoSource logo(app::LogoSource::bundledResourceFolders(),
                         [] { return QGuiApplication::windowIcon(); });
    if (const QString iconPath = logo.appIconPath(); !iconPath.isEmpty()) {
        if (const QIcon icon(iconPath); !icon.isNull()) {
            QApplication::setWindowIcon(icon);
        }
    }

    // The one controller, for the life of the program.
    FileScanner scanner;
    if (!options->folders.isEmpty()) {
        QList<QUrl> urls;
        for (const QString& folder : options->folders) {
            urls.append(QUrl::fromLocalFile(folder));
        }
        scanner.setSelectedUrlList(urls);
    }
    if (!screenshot) {
        // An operation the last session did not finish (killed, power cut) is offered for undo.
        scanner.reportInterruptedOperation();
    }

    QQmlApplicationEngine engine;
    std::unique_ptr<app::FolderPicker> picker = std::make_unique<app::DialogFolderPicker>();
    if (!screenshot && app::PortalFolderPicker::available()) {
        picker = std::make_unique<app::PortalFolderPicker>(std::move(picker));
    }
    app::DashboardServices services(scanner, *picker, logo, engine);
    std::unique_ptr<app::FileAccess> fileAccess(app::FileAccess::detect());
    app::provideWindowObjects(engine, {scanner, services, *fileAccess});
    app::prepareWindowEngine(engine, [] { return QGuiApplication::windowIcon(); });

    QVariantMap initialProperties{{QStringLiteral("startSection"), options->page},
                                  {QStringLiteral("rulesName"), options->rulesName}};
    if (screenshot) {
        // Drawn at the size asked, however small the screen it is drawn on.
        initialProperties.insert(QStringLiteral("width"), options->size.width());
        initialProperties.insert(QStringLiteral("height"), options->size.height());
    }
    engine.setInitialProperties(initialProperties);
    engine.load(QUrl(QStringLiteral("qrc:/Nuvato/Organize/Main.qml")));
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (window == nullptr) {
        return 1;
    }
    app::preferDarkDecorations(*window);
    // What Settings keeps applies from the start, whatever page is open: the first run already
    // spares the kept reference folders and skips the excluded patterns.
    engine.singletonInstance<SettingsStore*>(qmlTypeId("Nuvato.Organize", 1, 0, "Settings"));
    if (instance) {
        instance->onActivated([window, &scanner](const QStringList& folders) {
            // Folders handed over while an operation runs would change what it works on: they
            // wait for the user's next choice instead.
            if (!folders.isEmpty() && !scanner.isScanning()) {
                QList<QUrl> urls;
                for (const QString& folder : folders) {
                    urls.append(QUrl::fromLocalFile(folder));
                }
                scanner.setSelectedUrlList(urls);
            }
            window->show();
            window->raise();
            window->requestActivate();
        });
    }
    if (screenshot) {
        window->resize(options->size);
        // The pages that read the disk when they open are drawn once they have.
        const QPointer<LibraryScan> library =
            engine.singletonInstance<LibraryScan*>(qmlTypeId("Nuvato.Organize", 1, 0, "Library"));
        const QPointer<ProcessedFilesModel> processed =
            engine.singletonInstance<ProcessedFilesModel*>(
                qmlTypeId("Nuvato.Organize", 1, 0, "ProcessedFiles"));
        app::takeScreenshot(
            *window, scanner, app::chosenOperation(*options), options->preview,
            options->screenshotPath,
            [](bool written) {
                if (!written) {
                    std::fputs("nuvato-organize: could not write the screenshot\n", stderr);
                }
                QCoreApplication::exit(written ? 0 : 1);
            },
            [library, processed] {
                const LibraryScan* walk = library.data();
                const ProcessedFilesModel* files = processed.data();
                return (walk != nullptr && walk->scanning()) ||
                       (files != nullptr && files->loading());
            });
    }
    return QApplication::exec();
}
