// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/single_instance.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QUrl>
#include <QVariantMap>

namespace nuvato::app {

namespace {

const QString applicationInterface = QStringLiteral("org.freedesktop.Application");

// org.freedesktop.Application on the primary program's object.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationAdaptor(SingleInstance& instance)
        : QDBusAbstractAdaptor(&instance), instance_(instance) {}

public slots:
    void Activate(const QVariantMap& /*platformData*/) { instance_.activate({}); }
    void Open(const QStringList& uris, const QVariantMap& /*platformData*/) {
        QStringList folders;
        for (const QString& uri : uris) {
            const QUrl url(uri);
            // Only local folders are handed on; anything else is no folder of this user's.
            if (url.isLocalFile()) {
                folders.append(url.toLocalFile());
            }
        }
        instance_.activate(folders);
    }
    void ActivateAction(const QString& /*name*/, const QVariantList& /*parameters*/,
                        const QVariantMap& /*platformData*/) {
        instance_.activate({});
    }

private:
    SingleInstance& instance_;
};

} // namespace

SingleInstance::SingleInstance(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    new ApplicationAdaptor(*this);
}

SingleInstance::Role SingleInstance::claim(const QStringList& folders) {
    if (!bus_.isConnected() || bus_.interface() == nullptr) {
        return Role::primary;
    }
    const QString name = QString::fromLatin1(serviceName);
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus_.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                          QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        bus_.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportAdaptors);
        return Role::primary;
    }
    QDBusMessage call;
    if (folders.isEmpty()) {
        call = QDBusMessage::createMethodCall(name, QString::fromLatin1(objectPath),
                                              applicationInterface, QStringLiteral("Activate"));
        call << QVariantMap();
    } else {
        QStringList uris;
        for (const QString& folder : folders) {
            uris.append(QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded));
        }
        call = QDBusMessage::createMethodCall(name, QString::fromLatin1(objectPath),
                                              applicationInterface, QStringLiteral("Open"));
        call << uris << QVariantMap();
    }
    // Events go on meanwhile, so a program that calls itself (its tests do) can still answer.
    const QDBusMessage answer = bus_.call(call, QDBus::BlockWithGui, 5000);
    // A program that holds the name but does not answer is stuck or gone: run alone rather than
    // not at all.
    return answer.type() == QDBusMessage::ReplyMessage ? Role::handedOver : Role::primary;
}

void SingleInstance::onActivated(Activation activated) {
    activated_ = std::move(activated);
}

void SingleInstance::activate(const QStringList& folders) {
    if (activated_) {
        activated_(folders);
    }
}

} // namespace nuvato::app

#include "single_instance.moc"
