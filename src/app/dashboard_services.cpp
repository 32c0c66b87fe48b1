// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dashboard_services.h"

#include "app/qml_singletons.h"
#include "controller/file_scanner.h"

#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QJSEngine>
#include <QLocale>
#include <QRegularExpression>

namespace nuvato::app {

// Joins the window's actions to the scanner and the folder picker. runActionWithFolder() goes
// straight to startAction() when folders are selected, else it waits for the picker's answer;
// startAction() then queues the script call. Picker answers may arrive after this object is gone,
// so they hold a guarded pointer, and both choosers share choosing_, which keeps a second one from
// opening. Each change of the scanner's metrics leads to noteResults(), which keeps the caption in
// step.
DashboardServices::DashboardServices(FileScanner& scanner, FolderPicker& picker, LogoSource logo,
                                     QJSEngine& engine, QObject* parent)
    : QObject(parent), scanner_(scanner), picker_(picker), logo_(std::move(logo)), engine_(engine) {
    connect(&scanner_, &FileScanner::latestMetricsChanged, this, &DashboardServices::noteResults);
}

DashboardServices* DashboardServices::create(QQmlEngine* engine, QJSEngine* /*scriptEngine*/) {
    // QML receives the object already tied to its engine; none is created here.
    DashboardServices* services = servicesOf(engine);
    if (services == nullptr) {
        qCritical("The window's services were not given to the QML engine");
    }
    return services;
}

void DashboardServices::runActionWithFolder(const QJSValue& action) {
    if (action.isCallable()) {
        // The signal is needed only when the first callable action arrives; a later one replaces
        // it without changing whether something can run again.
        const bool first = !lastAction_.isCallable();
        lastAction_ = action;
        if (first) {
            emit canRunAgainChanged();
        }
    }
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
                              DashboardServices* const services = self.data();
                              if (services == nullptr) {
                                  return;
                              }
                              // Cleared before the answer is looked at, so that a cancelled choice
                              // also lets the next chooser open.
                              services->choosing_ = false;
                              if (!chosen) {
                                  return;
                              }
                              // The selection is stored before the action is queued, so the
                              // scanner already holds the new folders when the action runs.
                              services->scanner_.setSelectedUrlList(*chosen);
                              services->startAction(action, chosen);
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
                              DashboardServices* const services = self.data();
                              if (services == nullptr) {
                                  return;
                              }
                              services->choosing_ = false;
                              if (chosen) {
                                  services->scanner_.setSelectedUrlList(*chosen);
                              }
                          });
}

// Does nothing during a scan. Paths are compared as exact text, so "/a/b" does not remove an entry
// that reads "/a/b/".
void DashboardServices::removeFolder(const QString& path) {
    if (scanner_.isScanning()) {
        return;
    }
    QList<QUrl> kept;
    for (const QUrl& url : scanner_.selectedUrlList()) {
        if (url.toLocalFile() != path) {
            kept.append(url);
        }
    }
    scanner_.setSelectedUrlList(kept);
}

void DashboardServices::runLastActionAgain() {
    if (lastAction_.isCallable() && !scanner_.isScanning()) {
        // Takes the same way as a first run, so the chooser opens again if the selection has
        // become empty.
        runActionWithFolder(lastAction_);
    }
}

void DashboardServices::noteResults() {
    // Without metrics there is nothing to describe, so an old caption must not stay.
    if (!scanner_.hasLatestMetrics()) {
        resultsCaption_.clear();
        emit resultsCaptionChanged();
        return;
    }
    const std::string& operation = scanner_.latestMetrics()->operationName;
    // Arrange only reorders the list: what it shows still comes from the operation before.
    if (operation == "Arrange") {
        return;
    }
    QStringList names;
    const QStringList paths = scanner_.selectedPathList();
    constexpr qsizetype namedFolders = 3;
    for (qsizetype i = 0; i < paths.size() && i < namedFolders; ++i) {
        names.append(folderName(paths.at(i)));
    }
    // Five folders give three names and "2 more".
    if (paths.size() > namedFolders) {
        names.append(QStringLiteral("%1 more").arg(paths.size() - namedFolders));
    }
    QStringList parts{QString::fromStdString(operation)};
    if (!names.isEmpty()) {
        parts.append(names.join(QStringLiteral(", ")));
    }
    // The parts make, for example, "Merge · Photos, Music · 14:05"; without folders the middle
    // part is left out.
    parts.append(timeOfDay(QDateTime::currentDateTime()));
    resultsCaption_ = parts.join(QStringLiteral(" · "));
    emit resultsCaptionChanged();
}

// The queued call is tied to this object, so Qt drops it if the object is destroyed first. The
// action and folders are captured by value because the caller's are gone by then.
void DashboardServices::startAction(const QJSValue& action, std::optional<QList<QUrl>> folders) {
    // Started from the event loop, so the caller returns first; without a fresh choice the action
    // gets the folders chosen at the moment it runs.
    QMetaObject::invokeMethod(
        this,
        [this, action, folders]() mutable {
            const QList<QUrl> urls = folders ? *folders : scanner_.selectedUrlList();
            // Tested here because runActionWithFolder() passes on a value that is not callable as
            // well.
            if (!action.isCallable()) {
                qWarning("runActionWithFolder: the action is not a function");
                return;
            }
            const QJSValue result = action.call({engine_.toScriptValue(urls)});
            // An exception thrown in the script comes back as an error value, which would go
            // unnoticed without this test.
            if (result.isError()) {
                qWarning("runActionWithFolder: %s", qPrintable(result.toString()));
            }
        },
        Qt::QueuedConnection);
}

QString DashboardServices::logoSource() const {
    return logo_.logoUrl();
}

void DashboardServices::setLogoSource(LogoSource logo) {
    logo_ = std::move(logo);
    // Emitted after the new source is stored, so that a listener reading logoSource() gets the new
    // address.
    emit logoSourceChanged();
}

QString DashboardServices::fontFamily() const {
    return QGuiApplication::font().family();
}

QString DashboardServices::folderName(const QString& path) const {
    const QString name = QFileInfo(path).fileName();
    // A path ending in a slash has no file name, so "/" is shown as it is instead of as an empty
    // label.
    return name.isEmpty() ? path : name;
}

QString DashboardServices::timeOfDay(const QDateTime& time) const {
    // Some locales' short format carries seconds ("HH:mm:ss" in the C locale); hours and minutes
    // are what the feed shows.
    static const QRegularExpression seconds(QStringLiteral("[:.]?s+"));
    const QLocale locale;
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // The separator goes with the seconds: "h:mm:ss AP" becomes "h:mm AP".
    format.remove(seconds);
    return locale.toString(time.toLocalTime().time(), format);
}

} // namespace nuvato::app
