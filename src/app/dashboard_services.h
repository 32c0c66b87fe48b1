// SPDX-License-Identifier: GPL-3.0-or-later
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
// folder choices, running an action again, the logo's source, the caption of the results and the
// time of day. QML reaches it as
// the singleton `Desktop`, the one the program handed to its engine (see qml_singletons.h).
class DashboardServices : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Desktop)
    QML_SINGLETON
    // The logo picture's URL, "" for the drawn fallback (see LogoSource).
    Q_PROPERTY(QString logoSource READ logoSource NOTIFY logoSourceChanged)
    // What the figures and the file list show: "Scan & Organize · Downloads · 10:42", from the
    // last operation that published them; "" before the first.
    Q_PROPERTY(QString resultsCaption READ resultsCaption NOTIFY resultsCaptionChanged)
    // The application's font (the bundled one).
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    // Whether an action was started from the toolbar, so F5 can run it again.
    Q_PROPERTY(bool canRunAgain READ canRunAgain NOTIFY canRunAgainChanged)
public:
    DashboardServices(FileScanner& scanner, FolderPicker& picker, LogoSource logo,
                      QJSEngine& engine, QObject* parent = nullptr);

    // The instance given to `engine` with provideWindowObjects.
    static DashboardServices* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // Runs `action` (a function taking a list of folder URLs, in practice one of the controller's
    // runners) on the chosen folders; asks for folders first ("Choose Folder") when none are
    // chosen. Returns at once: the action starts from the event loop.
    Q_INVOKABLE void runActionWithFolder(const QJSValue& action);
    // The target-folder bar's choice ("Select Folder"): stores the folders, starts nothing.
    Q_INVOKABLE void chooseTargetFolder();
    // Takes one folder out of the chosen ones; refused while an operation runs.
    Q_INVOKABLE void removeFolder(const QString& path);
    // The last action given to runActionWithFolder, again, on the folders chosen now.
    Q_INVOKABLE void runLastActionAgain();

    [[nodiscard]] QString logoSource() const;
    [[nodiscard]] QString fontFamily() const;
    [[nodiscard]] QString resultsCaption() const { return resultsCaption_; }
    [[nodiscard]] bool canRunAgain() const { return lastAction_.isCallable(); }
    // For tests: where the logo is looked for.
    void setLogoSource(LogoSource logo);
    // Hours and minutes in the locale's short time format.
    Q_INVOKABLE QString timeOfDay(const QDateTime& time) const;
    // A folder's own name ("Downloads" for /home/a/Downloads; "/" for the root).
    Q_INVOKABLE QString folderName(const QString& path) const;

signals:
    void logoSourceChanged();
    void resultsCaptionChanged();
    void canRunAgainChanged();

private:
    void startAction(const QJSValue& action, std::optional<QList<QUrl>> folders);
    void noteResults();

    FileScanner& scanner_;
    FolderPicker& picker_;
    LogoSource logo_;
    QJSEngine& engine_;
    bool choosing_ = false;
    QJSValue lastAction_;
    QString resultsCaption_;
};

} // namespace nuvato::app
