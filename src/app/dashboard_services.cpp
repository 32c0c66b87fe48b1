#include "app/dashboard_services.h"

#include "app/qml_singletons.h"
#include "controller/file_scanner.h"

#include <QJSEngine>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace nuvato::app {

DashboardServices::DashboardServices(FileScanner& scanner, FolderPicker& picker, LogoSource logo,
                                     QJSEngine& engine, SettingsOpener openSettings,
                                     QObject* parent)
    : QObject(parent), scanner_(scanner), picker_(picker), logo_(std::move(logo)), engine_(engine),
      openSettings_(std::move(openSettings)) {}

DashboardServices* DashboardServices::create(QQmlEngine* engine, QJSEngine* /*scriptEngine*/) {
    DashboardServices* services = servicesOf(engine);
    if (services == nullptr) {
        qCritical("The window's services were not given to the QML engine");
    }
    return services;
}

void DashboardServices::runActionWithFolder(const QJSValue& action) {
    if (!scanner_.selectedFolders().empty()) {
        startAction(action, std::nullopt);
        return;
    }
    // The desktop's chooser may not block the window: one open chooser at a time.
    if (choosing_) {
        return;
    }
    choosing_ = true;
    QPointer<DashboardServices> self(this);
    picker_.chooseFolders(QStringLiteral("Choose Folder"),
                          [self, action](std::optional<QList<QUrl>> chosen) {
                              if (self == nullptr) {
                                  return;
                              }
                              self->choosing_ = false;
                              if (!chosen) {
                                  return;
                              }
                              self->scanner_.setSelectedUrlList(*chosen);
                              self->startAction(action, chosen);
                          });
}

void DashboardServices::chooseTargetFolder() {
    if (choosing_) {
        return;
    }
    choosing_ = true;
    QPointer<DashboardServices> self(this);
    picker_.chooseFolders(QStringLiteral("Select Folder"),
                          [self](std::optional<QList<QUrl>> chosen) {
                              if (self == nullptr) {
                                  return;
                              }
                              self->choosing_ = false;
                              if (chosen) {
                                  self->scanner_.setSelectedUrlList(*chosen);
                              }
                          });
}

void DashboardServices::startAction(QJSValue action, std::optional<QList<QUrl>> folders) {
    // Started from the event loop, so the caller returns first; without a fresh choice the action
    // gets the folders chosen at the moment it runs.
    QMetaObject::invokeMethod(
        this,
        [this, action, folders]() mutable {
            const QList<QUrl> urls = folders ? *folders : scanner_.selectedUrlList();
            if (!action.isCallable()) {
                qWarning("runActionWithFolder: the action is not a function");
                return;
            }
            const QJSValue result = action.call({engine_.toScriptValue(urls)});
            if (result.isError()) {
                qWarning("runActionWithFolder: %s", qPrintable(result.toString()));
            }
        },
        Qt::QueuedConnection);
}

void DashboardServices::openFullDiskAccess() {
    if (openSettings_) {
        openSettings_();
    }
}

void DashboardServices::openDesktopPrivacySettings() {
    // Linux has no Full Disk Access page; GNOME's privacy panel is the nearest one known.
    const QString gnomeSettings =
        QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    if (!gnomeSettings.isEmpty()) {
        QProcess::startDetached(gnomeSettings, {QStringLiteral("privacy")});
    }
}

QString DashboardServices::logoSource() const {
    return logo_.logoUrl();
}

void DashboardServices::setLogoSource(LogoSource logo) {
    logo_ = std::move(logo);
    emit logoSourceChanged();
}

QString DashboardServices::groupedInteger(double value) const {
    return QLocale().toString(static_cast<qlonglong>(value));
}

QString DashboardServices::timeOfDay(const QDateTime& time) const {
    // Some locales' short format carries seconds ("HH:mm:ss" in the C locale); hours and minutes
    // are what the feed shows.
    static const QRegularExpression seconds(QStringLiteral("[:.]?s+"));
    const QLocale locale;
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(seconds);
    return locale.toString(time.toLocalTime().time(), format);
}

} // namespace nuvato::app
