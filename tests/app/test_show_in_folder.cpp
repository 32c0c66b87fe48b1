// SPDX-License-Identifier: GPL-3.0-or-later
// Show in folder, against a stand-in file manager on a private session bus (the test runs under
// dbus-run-session): the item's URL reaches ShowItems byte for byte, and with no file manager on
// the bus the folder that holds the item is opened instead.

#include "app/show_in_folder.h"
#include "controller/path_urls.h"
#include "support/isolated_home.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QtTest>

using namespace nuvato::app;

namespace {

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");

class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        Q_UNUSED(startupId);
        shown += uris;
    }
};

// Catches what QDesktopServices would hand to xdg-open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.append(url); }
};

} // namespace

class ShowInFolderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        nuvato::test::isolateProcessHome();
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened_, "open");
    }

    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    void init() { opened_.urls.clear(); }

    void theFileManagerShowsTheItem() {
        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake"));
        FakeFileManager fake;
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(fileManagerService));

        // A name that is not valid UTF-8 arrives as its bytes, percent-encoded.
        const nuvato::Path item = "/tmp/Photos/caf\xe9 1.jpg";
        showInFolder(nuvato::urlFromPath(item));
        QTRY_COMPARE(fake.shown.size(), 1);
        QCOMPARE(fake.shown.first(), QStringLiteral("file:///tmp/Photos/caf%E9%201.jpg"));
        QCOMPARE(nuvato::pathFromUrl(QUrl(fake.shown.first())), std::optional(item));
        QTest::qWait(50);
        QVERIFY(opened_.urls.isEmpty());

        bus.unregisterService(fileManagerService);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake"));
    }

    void withoutAFileManagerTheFolderOpens() {
        QVERIFY(
            !QDBusConnection::sessionBus().interface()->isServiceRegistered(fileManagerService));
        showInFolder(nuvato::urlFromPath("/tmp/Photos/caf\xe9 1.jpg"));
        QTRY_COMPARE(opened_.urls.size(), 1);
        QCOMPARE(nuvato::pathFromUrl(opened_.urls.first()),
                 std::optional(nuvato::Path("/tmp/Photos")));
    }

    void openHandsTheItemToTheDesktop() {
        QVERIFY(openItem(QUrl::fromLocalFile(QStringLiteral("/tmp/Photos/a.pdf"))));
        QCOMPARE(opened_.urls,
                 QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/Photos/a.pdf"))});
        // Only local files: a web address is not this program's to open.
        QVERIFY(!openItem(QUrl(QStringLiteral("https://example.org/a.pdf"))));
    }

private:
    OpenedUrls opened_;
};

QTEST_MAIN(ShowInFolderTest)

#include "test_show_in_folder.moc"
