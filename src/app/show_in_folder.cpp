// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/show_in_folder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>

namespace nuvato::app {

namespace {

// Shows or opens local items through the desktop. showInFolder asks the file manager over D-Bus
// and falls back to opening the containing folder, either at once when there is no session bus or
// later when the call fails. The FileManagerServices methods forward to the free functions,
// turning plain paths into file URLs first.
const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");

} // namespace

QUrl folderOf(const QUrl& item) {
    return item.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
}

void showInFolder(const QUrl& item) {
    if (!item.isLocalFile()) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folderOf(item));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        fileManagerService, QStringLiteral("/org/freedesktop/FileManager1"), fileManagerService,
        QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, left empty here. Full encoding writes a
    // space as %20, as a URI needs.
    call << QStringList{item.toString(QUrl::FullyEncoded)} << QString();
    // Never wait on the interface thread: a file manager that is slow to start must not freeze it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, QCoreApplication::instance(),
                     [item](QDBusPendingCallWatcher* finished) {
                         // The item is captured by value because this runs after showInFolder has
                         // returned.
                         if (QDBusPendingReply<> reply = *finished; reply.isError()) {
                             QDesktopServices::openUrl(folderOf(item));
                         }
                         finished->deleteLater();
                     });
}

bool openItem(const QUrl& item) {
    // URLs that are not local files are refused before the desktop sees them, so a web address
    // gives false.
    return item.isLocalFile() && QDesktopServices::openUrl(item);
}

void FileManagerServices::showInFolder(const QUrl& item) const {
    app::showInFolder(item);
}

void FileManagerServices::showPathInFolder(const QString& path) const {
    app::showInFolder(QUrl::fromLocalFile(path));
}

bool FileManagerServices::open(const QUrl& item) const {
    return openItem(item);
}

bool FileManagerServices::openPath(const QString& path) const {
    return openItem(QUrl::fromLocalFile(path));
}

} // namespace nuvato::app
