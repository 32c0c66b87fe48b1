// SPDX-License-Identifier: GPL-3.0-or-later
// One window per user, on a private session bus (the test runs under dbus-run-session): the first
// start owns the name, a later one hands its folders over and quits, a screenshot is never handed
// over, and without a bus every start runs alone.

#include "app/single_instance.h"
#include "support/isolated_home.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace nuvato::app;

namespace {

const QString serviceName = QString::fromLatin1(SingleInstance::serviceName);

QDBusConnection freshConnection(const QString& name) {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

bool nameOwned() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(serviceName).value();
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

    int connections_ = 0;

    QDBusConnection nextConnection() {
        return freshConnection(QStringLiteral("test-%1").arg(++connections_));
    }

private slots:
    void initTestCase() {
        nuvato::test::isolateProcessHome();
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    // Each test's connections close with it, and with them the name.
    void cleanup() {
        for (int i = 1; i <= connections_; ++i) {
            QDBusConnection::disconnectFromBus(QStringLiteral("test-%1").arg(i));
        }
        QTRY_VERIFY(!nameOwned());
    }

    void aLaterStartHandsItsFoldersToTheFirst() {
        SingleInstance first(nextConnection());
        QCOMPARE(first.claim({}), SingleInstance::Role::primary);
        QList<QStringList> activations;
        first.onActivated([&](const QStringList& folders) { activations.append(folders); });
        QTRY_VERIFY(nameOwned());

        SingleInstance second(nextConnection());
        QCOMPARE(second.claim({QStringLiteral("/srv/a/Reports"), QStringLiteral("/srv/a b/Bills")}),
                 SingleInstance::Role::handedOver);
        QCOMPARE(activations.size(), 1);
        QCOMPARE(activations.first(),
                 QStringList({QStringLiteral("/srv/a/Reports"), QStringLiteral("/srv/a b/Bills")}));

        // A plain start only raises the window.
        SingleInstance third(nextConnection());
        QCOMPARE(third.claim({}), SingleInstance::Role::handedOver);
        QCOMPARE(activations.size(), 2);
        QVERIFY(activations.last().isEmpty());
    }

    void onlyLocalFoldersAreTakenFromOpen() {
        QDBusConnection bus = nextConnection();
        SingleInstance first(bus);
        QCOMPARE(first.claim({}), SingleInstance::Role::primary);
        QStringList received;
        first.onActivated([&](const QStringList& folders) { received = folders; });
        QDBusMessage open = QDBusMessage::createMethodCall(
            serviceName, QString::fromLatin1(SingleInstance::objectPath),
            QStringLiteral("org.freedesktop.Application"), QStringLiteral("Open"));
        open << QStringList({QStringLiteral("https://example.invalid/x"),
                             QStringLiteral("file:///srv/kept")})
             << QVariantMap();
        const QDBusMessage reply = nextConnection().call(open, QDBus::BlockWithGui, 5000);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(received, QStringList({QStringLiteral("/srv/kept")}));
    }

    void theNameIsFreeAgainOnceTheFirstIsGone() {
        {
            SingleInstance first(nextConnection());
            QCOMPARE(first.claim({}), SingleInstance::Role::primary);
        }
        // The connection of the first stays open in this process: closing it gives the name up.
        QDBusConnection::disconnectFromBus(QStringLiteral("test-%1").arg(connections_));
        QTRY_VERIFY(!nameOwned());
        SingleInstance next(nextConnection());
        QCOMPARE(next.claim({}), SingleInstance::Role::primary);
    }

    void withoutASessionBusEveryStartRunsAlone() {
        const QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus"));
        QVERIFY(!none.isConnected());
        SingleInstance alone(none);
        QCOMPARE(alone.claim({QStringLiteral("/srv/a")}), SingleInstance::Role::primary);
    }

    // The program itself: a second start with a folder ends at once and leaves the first running;
    // a screenshot draws its own window even while another program owns the name.
    void theProgramHandsOverButNeverItsScreenshots() {
        QTemporaryDir scratch;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), scratch.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), scratch.filePath(QStringLiteral("d")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), scratch.filePath(QStringLiteral("s")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           scratch.filePath(QStringLiteral("c")));
        const QString program = QStringLiteral(NUVATO_WINDOW_PROGRAM);

        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(program, {});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(nameOwned(), 20000);

        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(program, {scratch.path()});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        const QString picture = scratch.filePath(QStringLiteral("shot.png"));
        QProcess screenshot;
        // Under AddressSanitizer the drawn window's painting buffers (Qt's raster engine) are
        // still held when the process ends, and the leak check would fail the run; this test is
        // about the hand-over, so the screenshot process skips that check.
        QProcessEnvironment drawing = environment;
        const QString sanitizer = drawing.value(QStringLiteral("ASAN_OPTIONS"));
        drawing.insert(QStringLiteral("ASAN_OPTIONS"),
                       sanitizer.isEmpty() ? QStringLiteral("detect_leaks=0")
                                           : sanitizer + QStringLiteral(":detect_leaks=0"));
        screenshot.setProcessEnvironment(drawing);
        screenshot.start(program, {QStringLiteral("--screenshot"), picture,
                                   QStringLiteral("--size"), QStringLiteral("1000x700")});
        QVERIFY(screenshot.waitForFinished(60000));
        QCOMPARE(screenshot.exitCode(), 0);
        const QImage image(picture);
        QVERIFY(!image.isNull());
        // Drawn at the size asked, though the offscreen screen is smaller.
        QCOMPARE(image.size(), QSize(1000, 700));

        first.terminate();
        QVERIFY(first.waitForFinished(20000));
    }
};

QTEST_MAIN(SingleInstanceTest)

#include "test_single_instance.moc"
