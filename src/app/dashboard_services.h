#pragma once

#include "app/folder_picker.h"
#include "app/logo_source.h"

#include <QDateTime>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QJSEngine;
class QQmlEngine;

namespace nuvato {
class FileScanner;
}

namespace nuvato::app {

// What the dashboard asks of the desktop and does with the controller beyond binding to it: the
// folder choices, the privacy settings, the logo's source and the locale's texts. QML reaches it as
// the singleton `Desktop`, the one the program handed to its engine (see qml_singletons.h).
class DashboardServices : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Desktop)
    QML_SINGLETON
    // The logo picture's URL, "" for the drawn fallback (see LogoSource).
    Q_PROPERTY(QString logoSource READ logoSource NOTIFY logoSourceChanged)
public:
    // Opens the desktop's privacy settings, where it has some; does nothing otherwise.
    using SettingsOpener = std::function<void()>;

    DashboardServices(FileScanner& scanner, FolderPicker& picker, LogoSource logo,
                      QJSEngine& engine, SettingsOpener openSettings, QObject* parent = nullptr);

    // The instance given to `engine` with provideWindowObjects.
    static DashboardServices* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // Runs `action` (a function taking a list of folder URLs, in practice one of the controller's
    // runners) on the chosen folders; asks for folders first ("Choose Folder") when none are
    // chosen. Returns at once: the action starts from the event loop.
    Q_INVOKABLE void runActionWithFolder(const QJSValue& action);
    // The target-folder bar's choice ("Select Folder"): stores the folders, starts nothing.
    Q_INVOKABLE void chooseTargetFolder();
    Q_INVOKABLE void openFullDiskAccess();

    [[nodiscard]] QString logoSource() const;
    // For tests: where the logo is looked for.
    void setLogoSource(LogoSource logo);
    // An integer with the locale's digit grouping.
    Q_INVOKABLE QString groupedInteger(double value) const;
    // Hours and minutes in the locale's short time format.
    Q_INVOKABLE QString timeOfDay(const QDateTime& time) const;

    // The desktop's privacy settings: GNOME's privacy panel where GNOME Settings is installed.
    static void openDesktopPrivacySettings();

signals:
    void logoSourceChanged();

private:
    void startAction(QJSValue action, std::optional<QList<QUrl>> folders);

    FileScanner& scanner_;
    FolderPicker& picker_;
    LogoSource logo_;
    QJSEngine& engine_;
    SettingsOpener openSettings_;
    bool choosing_ = false;
};

} // namespace nuvato::app
