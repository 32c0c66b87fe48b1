// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's chooser through the portal, against a stand-in portal on a private session bus
// (the test runs under dbus-run-session): what is asked of it, its answers, and the fallback.

#include "app/portal_folder_picker.h"
#include "support/isolated_home.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QThread>
#include <QtTest>
#include <atomic>

using namespace nuvato::app;

namespace {

// Checks PortalFolderPicker from both ends: the request that reaches the bus, and the result its
// callback receives. The fixture registers one fake portal for all tests and runs it on its own
// thread. A test calls chooseFolders(), waits for the portal's request count to reach 1, reads
// what was recorded, then has the portal respond and waits for the result. The count is put back
// to 0 at the end of each test, because the next one waits for exactly 1.
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Stands in for the FileChooser portal: remembers each request and answers when told to.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
    Q_PROPERTY(uint version READ version)
public:
    // Keeps the connection that also owns the service name, so replies and signals come from the
    // sender the caller addressed.
    explicit FakePortal(QDBusConnection connection) : connection_(std::move(connection)) {}

    // Version 3 of the FileChooser interface is the one that brought the `directory` option.
    [[nodiscard]] uint version() const { return 3; }

    // Written on the portal's thread before `requests` counts the request.
    QString title;
    QVariantMap options;
    QString requestPath;
    // Atomic because the portal's thread raises it while the test's thread polls it. Once the test
    // sees the new count, the strings written before it can be read without a lock.
    std::atomic<int> requests = 0;
    std::atomic<bool> fail = false;

    // Sends the portal's answer for the last request.
    void respond(uint response, const QStringList& uris) {
        QDBusMessage signal = QDBusMessage::createSignal(
            requestPath, QStringLiteral("org.freedesktop.portal.Request"),
            QStringLiteral("Response"));
        // The Response signal carries a uint and then a map of results, in this order; 0 means
        // confirmed and 1 means cancelled by the user.
        signal << response << QVariantMap{{QStringLiteral("uris"), uris}};
        connection_.send(signal);
    }

public slots:
    // Qt fills in the trailing QDBusMessage itself; it is not part of the D-Bus signature callers
    // use.
    QDBusObjectPath OpenFile(const QString& parentWindow, const QString& dialogTitle,
                             const QVariantMap& requestOptions, const QDBusMessage& message) {
        Q_UNUSED(parentWindow);
        if (fail) {
            // Answered here, so the slot's return value is not sent as a second reply.
            message.setDelayedReply(true);
            connection_.send(
                message.createErrorReply(QDBusError::NotSupported, QStringLiteral("no chooser")));
            ++requests;
            return {};
        }
        title = dialogTitle;
        options = requestOptions;
        QString sender = message.service();
        // Follows the portal's rule for request paths: sender ":1.42" becomes "1_42", giving
        // ".../request/1_42/<token>". A caller can thus work out the path and listen for the
        // answer before making the call.
        sender.remove(0, 1).replace(u'.', u'_');
        requestPath = portalPath + QStringLiteral("/request/") + sender + u'/' +
                      requestOptions.value(QStringLiteral("handle_token")).toString();
        ++requests;
        return QDBusObjectPath(requestPath);
    }

private:
    QDBusConnection connection_;
};

class RecordingPicker : public FolderPicker {
public:
    void chooseFolders(const QString& confirmText, Done done) override {
        asked = confirmText;
        // Answers at once, inside the call, with a path no portal answer here uses, so the source
        // of a result is plain.
        done(QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/from/the/dialog"))});
    }
    QString asked;
};

} // namespace

class PortalPickerTest : public QObject {
    Q_OBJECT

    QDBusConnection portalBus = QDBusConnection(QString());
    std::unique_ptr<FakePortal> portal;
    // The portal answers on a thread of its own, as a real one answers from its own process: the
    // picker's blocking version query would otherwise wait on itself.
    QThread portalThread;

private slots:
    void initTestCase() {
        nuvato::test::isolateProcessHome();
        if (!QDBusConnection::sessionBus().isConnected()) {
            QSKIP("no session bus (run under dbus-run-session)");
        }
        // Checked before the fake registers, so that the same check turning true below is due to
        // the registration.
        QVERIFY(!PortalFolderPicker::available());
        // A named connection of its own, apart from the shared sessionBus() one, gives the fake
        // its own bus address, as a separate process would have.
        portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                  QStringLiteral("fake-portal"));
        portal = std::make_unique<FakePortal>(portalBus);
        portalThread.start();
        // Moved before it is registered, so that incoming calls run on the portal's thread from
        // the first one.
        portal->moveToThread(&portalThread);
        QVERIFY(portalBus.registerObject(portalPath, portal.get(),
                                         QDBusConnection::ExportAllSlots |
                                             QDBusConnection::ExportAllProperties));
        // The name comes after the object, so whoever sees the service on the bus also finds the
        // object.
        QVERIFY(portalBus.registerService(portalService));
        QVERIFY(PortalFolderPicker::available());
    }

    void cleanupTestCase() {
        portalThread.quit();
        // Destroying a QThread that is still running aborts the program, so the end of the thread
        // is awaited here.
        portalThread.wait();
    }

    void init() { portal->fail = false; }

    void asksForSeveralFoldersWithOurConfirmText() {
        // The picker owns the fallback; the raw pointer is kept to inspect it and is valid only
        // while the picker lives.
        auto* fallback = new RecordingPicker;
        PortalFolderPicker picker{std::unique_ptr<FolderPicker>(fallback)};
        // The outer optional says whether an answer has come, the inner one whether folders were
        // chosen or the request was cancelled.
        std::optional<std::optional<QList<QUrl>>> result;
        picker.chooseFolders(QStringLiteral("Choose Folder"),
                             [&](const std::optional<QList<QUrl>>& urls) { result = urls; });
        QTRY_COMPARE(portal->requests, 1);
        QCOMPARE(portal->title, QStringLiteral("Choose Folder"));
        QCOMPARE(portal->options.value(QStringLiteral("accept_label")).toString(),
                 QStringLiteral("Choose Folder"));
        QCOMPARE(portal->options.value(QStringLiteral("directory")).toBool(), true);
        QCOMPARE(portal->options.value(QStringLiteral("multiple")).toBool(), true);
        // Gives a premature answer time to arrive; without the wait the next check could pass
        // merely by being early.
        QTest::qWait(50);
        QVERIFY(!result.has_value());

        portal->respond(
            0, {QStringLiteral("file:///srv/a/Reports"), QStringLiteral("file:///srv/a/Bills")});
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->has_value());
        QCOMPARE(result->value(), QList<QUrl>({QUrl(QStringLiteral("file:///srv/a/Reports")),
                                               QUrl(QStringLiteral("file:///srv/a/Bills"))}));
        // The portal handled the request, so the dialog must not have been asked as well.
        QVERIFY(fallback->asked.isEmpty());
        portal->requests = 0;
    }

    void cancelledInThePortal() {
        PortalFolderPicker picker{std::make_unique<RecordingPicker>()};
        std::optional<std::optional<QList<QUrl>>> result;
        picker.chooseFolders(QStringLiteral("Select Folder"),
                             [&](const std::optional<QList<QUrl>>& urls) { result = urls; });
        QTRY_COMPARE(portal->requests, 1);
        portal->respond(1, {});
        QTRY_VERIFY(result.has_value());
        // A cancelled request still answers, with an empty inner optional. Had the fallback been
        // asked, its folder would be here instead.
        QVERIFY(!result->has_value());
        portal->requests = 0;
    }

    void aPortalWithoutAChooserFallsBackToTheDialog() {
        portal->fail = true;
        auto* fallback = new RecordingPicker;
        PortalFolderPicker picker{std::unique_ptr<FolderPicker>(fallback)};
        std::optional<std::optional<QList<QUrl>>> result;
        picker.chooseFolders(QStringLiteral("Choose Folder"),
                             [&](const std::optional<QList<QUrl>>& urls) { result = urls; });
        // The refusal arrives through the event loop, so even the fallback's immediate answer has
        // to be waited for.
        QTRY_VERIFY(result.has_value());
        QCOMPARE(fallback->asked, QStringLiteral("Choose Folder"));
        QCOMPARE(result->value(),
                 QList<QUrl>({QUrl::fromLocalFile(QStringLiteral("/from/the/dialog"))}));
        portal->requests = 0;
    }
};

QTEST_GUILESS_MAIN(PortalPickerTest)

#include "test_portal_picker.moc"
