// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/portal_folder_picker.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QWindow>

namespace nuvato::app {

namespace {

// Asks the desktop portal for folders over D-Bus and hands the choice to the caller's callback
// once. chooseFolders stores the callback in pending_, subscribes to the Response signal on a
// request path worked out beforehand, then sends OpenFile without waiting. A Response goes through
// onResponse to finish, which unsubscribes and calls the callback; an error reply to OpenFile
// passes the callback to the fallback picker instead. While pending_ is set, a request counts as
// open.
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString chooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// The portal names its answer object after our bus name and a token of ours; knowing the path
// before the call lets us listen before the answer can arrive.
QString requestPathFor(const QString& token) {
    // With the bus name ":1.42" and the token "nuvato1f", the colon goes and the dot becomes an
    // underscore, which gives "/org/freedesktop/portal/desktop/request/1_42/nuvato1f".
    QString sender = QDBusConnection::sessionBus().baseService();
    sender.remove(0, 1).replace(u'.', u'_');
    return portalPath + QStringLiteral("/request/") + sender + u'/' + token;
}

// Gives the portal a parent for its dialog: a window id of 255 becomes "x11:ff". Without a focused
// window, or on a platform other than xcb, the empty string means no parent.
QString parentWindowHandle() {
    QWindow* window = QGuiApplication::focusWindow();
    if (window == nullptr || QGuiApplication::platformName() != QStringLiteral("xcb")) {
        return {};
    }
    return QStringLiteral("x11:") + QString::number(window->winId(), 16);
}

} // namespace

PortalFolderPicker::PortalFolderPicker(std::unique_ptr<FolderPicker> fallback, QObject* parent)
    : QObject(parent), fallback_(std::move(fallback)) {}

bool PortalFolderPicker::available() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << chooserInterface << QStringLiteral("version");
    // Blocks the calling thread, for two seconds at most.
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return false;
    }
    // Properties.Get wraps its value in a variant. Anything that does not convert to a number
    // becomes 0 and so fails the version check.
    const QVariant version = reply.arguments().constFirst().value<QDBusVariant>().variant();
    return version.toUInt() >= 3;
}

void PortalFolderPicker::chooseFolders(const QString& confirmText, Done done) {
    if (pending_) {
        // One chooser at a time; a second request while one is open is a cancel.
        done(std::nullopt);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A random token gives each request its own path, so a late Response to an earlier one is not
    // taken for this one's.
    const QString token =
        QStringLiteral("nuvato%1").arg(QRandomGenerator::global()->generate(), 0, 16);
    requestPath_ = requestPathFor(token);
    pending_ = std::move(done);
    bus.connect(portalService, requestPath_, requestInterface, QStringLiteral("Response"), this,
                SLOT(onResponse(uint, QVariantMap)));

    QVariantMap options{
        {QStringLiteral("handle_token"), token}, {QStringLiteral("accept_label"), confirmText},
        {QStringLiteral("multiple"), true},      {QStringLiteral("directory"), true},
        {QStringLiteral("modal"), true},
    };
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, chooserInterface,
                                                       QStringLiteral("OpenFile"));
    call << parentWindowHandle() << confirmText << options;
    // The reply to OpenFile only says whether the request was accepted; the chosen folders come
    // later in Response. A good reply therefore leaves pending_ set.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                     [this, confirmText](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         const QDBusPendingReply<QDBusObjectPath> reply = *finished;
                         if (!reply.isError()) {
                             return;
                         }
                         // No chooser behind the portal: Qt's dialog instead.
                         QDBusConnection::sessionBus().disconnect(
                             portalService, requestPath_, requestInterface,
                             QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
                         // Emptied before the fallback runs, so a callback that asks for folders
                         // again is not turned down as a second request.
                         Done waiting = std::move(pending_);
                         pending_ = nullptr;
                         fallback_->chooseFolders(confirmText, std::move(waiting));
                     });
}

void PortalFolderPicker::onResponse(uint response, const QVariantMap& results) {
    // Zero means the user confirmed; other codes mean the dialog was cancelled or ended some other
    // way.
    if (response != 0) {
        finish(std::nullopt);
        return;
    }
    QList<QUrl> urls;
    for (const QString& uri : results.value(QStringLiteral("uris")).toStringList()) {
        const QUrl url(uri);
        if (url.isLocalFile()) {
            urls.append(url);
        }
    }
    // The callback never gets an empty list: if no local folder is left, the answer is the same as
    // a cancel.
    finish(urls.isEmpty() ? std::nullopt : std::optional(urls));
}

void PortalFolderPicker::finish(std::optional<QList<QUrl>> urls) {
    // Must come before the callback, which may start a new request and overwrite requestPath_.
    QDBusConnection::sessionBus().disconnect(portalService, requestPath_, requestInterface,
                                             QStringLiteral("Response"), this,
                                             SLOT(onResponse(uint, QVariantMap)));
    if (!pending_) {
        return;
    }
    Done done = std::move(pending_);
    pending_ = nullptr;
    done(std::move(urls));
}

} // namespace nuvato::app
