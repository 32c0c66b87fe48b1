// SPDX-License-Identifier: GPL-3.0-or-later
// The whole window as the program loads it: what a screen reader finds on its accessibility tree,
// and the keyboard shortcuts.

#include "app/bundled_fonts.h"
#include "app/dashboard_services.h"
#include "app/file_access.h"
#include "app/logo_source.h"
#include "app/qml_singletons.h"
#include "app/window_engine.h"
#include "controller/file_scanner.h"
#include "fake_folder_picker.h"
#include "support/isolated_home.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

// Loads the real Main.qml into a fresh engine for each test and checks the window from outside:
// through its accessibility tree, its visible items and simulated key presses. The init slot fills
// a scanner with known folders, figures and one feed entry before the load, and the tests compare
// what the window shows with those values. A busy window is made by setting the scanner's state
// directly, without starting an operation. Helpers flatten both trees into lists, and cleanup
// takes the objects down in the order the QML needs.
Q_IMPORT_QML_PLUGIN(Nuvato_OrganizePlugin)

using namespace nuvato;

namespace {

// A copy by value of what one accessible node says, so that checks and failure messages need not
// hold interface pointers, which belong to Qt.
struct Node {
    QAccessible::Role role;
    QString name;
    QString description;
    QString objectName;
};

// Every node below `interface`, depth first (the order a screen reader walks).
void walk(QAccessibleInterface* interface, QList<Node>& nodes, int depth = 0) {
    // A null interface ends its branch, so a missing window gives an empty list. The depth limit
    // stops a runaway nesting: nodes at depth 200 are still recorded, their children are not.
    if (interface == nullptr || depth > 200) {
        return;
    }
    const QObject* object = interface->object();
    // An interface need not have a QObject behind it; such a node gets an empty objectName. The
    // node is appended before its children are visited, which gives the depth-first order.
    nodes.append({interface->role(), interface->text(QAccessible::Name),
                  interface->text(QAccessible::Description),
                  object != nullptr ? object->objectName() : QString()});
    for (int i = 0; i < interface->childCount(); ++i) {
        walk(interface->child(i), nodes, depth + 1);
    }
}

// The roles that count as controls. A Tab stop with any other role fails
// everyFocusableItemIsNamedOnTheTree, so a new kind of control has to be added here first.
bool interactive(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FileScanner> scanner_;
    // Kept across the tests, unlike the objects init creates, so its request count carries over
    // and has to be compared with a value taken earlier in the same test.
    test::FakeFolderPicker picker_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    std::unique_ptr<app::DashboardServices> services_;
    std::unique_ptr<app::FileAccess> fileAccess_;
    // Not owned: it is the engine's root object and goes with the engine, which is why cleanup
    // clears it first.
    QQuickWindow* window_ = nullptr;

    // Reads the tree anew on each call, so a test that changes the scanner's state must call it
    // after the change.
    QList<Node> tree() const {
        QList<Node> nodes;
        walk(QAccessible::queryAccessibleInterface(window_), nodes);
        return nodes;
    }

    // The visible items in the window's tree, parents before children.
    QList<QQuickItem*> visibleItems() const {
        // A breadth-first walk: items are taken from the front of the queue and their children
        // added at the back. The children of a hidden item are not queued, so its whole subtree is
        // left out.
        QList<QQuickItem*> found;
        QList<QQuickItem*> pending{window_->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem* next = pending.takeFirst();
            if (next->isVisible()) {
                found.append(next);
                pending.append(next->childItems());
            }
        }
        return found;
    }

    // Gives the first match in breadth-first order, and null both when no item has the name and
    // when the item exists but is hidden.
    QQuickItem* visibleItem(const QString& name) const {
        for (QQuickItem* candidate : visibleItems()) {
            if (candidate->objectName() == name) {
                return candidate;
            }
        }
        return nullptr;
    }

private slots:
    void initTestCase() {
        test::isolateProcessHome();
        // The style has to be chosen before any QML that uses Qt Quick Controls is loaded, so it
        // is set once here and not in init.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        app::useBundledFont();
        // The expected texts depend on this locale: 1200 has to read as "1,200".
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // As a screen reader would: the tree exists only while assistive technology is active.
        QAccessible::setActive(true);
    }

    // The order matters: the services take references to the scanner, the picker and the engine,
    // and the window objects must be in place before Main.qml is loaded, because its QML reads
    // them.
    void init() {
        scanner_ = std::make_unique<FileScanner>();
        engine_ = std::make_unique<QQmlApplicationEngine>();
        services_ = std::make_unique<app::DashboardServices>(
            *scanner_, picker_,
            app::LogoSource(app::LogoSource::bundledResourceFolders(), [] { return QIcon(); }),
            *engine_);
        // Without a sandbox the access card shows its "Full file access" text, which the table of
        // expected texts looks for.
        fileAccess_ = std::make_unique<app::FileAccess>(app::Sandbox::none, QString(),
                                                        app::SettingsCommand{}, nullptr);
        app::provideWindowObjects(*engine_, {*scanner_, *services_, *fileAccess_});
        app::prepareWindowEngine(*engine_, [] { return QIcon(); });
        scanner_->setSelectedUrlList({QUrl::fromLocalFile(QStringLiteral("/srv/a/Reports")),
                                      QUrl::fromLocalFile(QStringLiteral("/srv/a/Bills"))});
        // These figures come back as text in the tests: 1200 files as "Total Files, 1,200" and
        // 5000000 bytes as "Total Size, 5 MB".
        scanner_->setStats({.totalFiles = 1200, .totalBytes = 5000000});
        scanner_->setLatestMetrics(OperationMetrics(
            {.operationName = "Delete Duplicates", .elapsedSeconds = 0.5, .filesExamined = 1200}));
        scanner_->addActivity("Scan complete", "1,200 files examined.",
                              ActivityItem::Level::warning);
        engine_->load(QUrl(QStringLiteral("qrc:/Nuvato/Organize/Main.qml")));
        // A QML file that fails to load leaves no root object, so this is where an error in the
        // QML first shows.
        QVERIFY(!engine_->rootObjects().isEmpty());
        window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().constFirst());
        QVERIFY(window_ != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(window_));
    }

    void cleanup() {
        // The engine goes first: its QML reads the objects below until it is gone.
        window_ = nullptr;
        engine_.reset();
        fileAccess_.reset();
        services_.reset();
        scanner_.reset();
    }

    // Every control a screen reader can reach says what it is and what it does.
    void everyInteractiveNodeHasAName() {
        const QList<Node> nodes = tree();
        // Counted so that the loop cannot pass on an empty tree. The lower bound is the sum of the
        // parts named below: 10 + 2 + 1 + 6 = 19.
        int controls = 0;
        for (const Node& node : nodes) {
            if (interactive(node.role)) {
                ++controls;
                QVERIFY2(!node.name.trimmed().isEmpty(),
                         qPrintable(QStringLiteral("unnamed control %1").arg(node.objectName)));
            }
        }
        // Ten sections, two chip buttons, the folder button and six actions at least.
        QVERIFY2(controls >= 19, qPrintable(QString::number(controls)));
    }

    // Every control the keyboard reaches is on the tree with a name.
    void everyFocusableItemIsNamedOnTheTree() {
        // The opposite direction to the test above: it starts from the items that take focus on
        // Tab and looks each one up, so a control that is absent from the tree is found too.
        int focusable = 0;
        for (QQuickItem* next : visibleItems()) {
            if (next->activeFocusOnTab()) {
                ++focusable;
                QAccessibleInterface* node = QAccessible::queryAccessibleInterface(next);
                QVERIFY2(node != nullptr, qPrintable(next->objectName()));
                QVERIFY2(!node->text(QAccessible::Name).isEmpty(), qPrintable(next->objectName()));
                QVERIFY2(interactive(node->role()), qPrintable(next->objectName()));
            }
        }
        // Ten sections, two chip buttons, the folder button and six actions.
        QVERIFY2(focusable >= 19, qPrintable(QString::number(focusable)));
    }

    // What a sighted user reads is read out too: the header, the folders, the figures with
    // their values, the report and the feed's entries.
    void theTextsASightedUserReadsAreOnTheTree_data() {
        // The role travels through the table as an int and is compared with the node's role cast
        // the same way.
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addRow("header") << int(QAccessible::Heading) << "Welcome to Nuvato Organize";
        QTest::addRow("first folder") << int(QAccessible::ListItem) << "Reports, /srv/a/Reports";
        QTest::addRow("second folder") << int(QAccessible::ListItem) << "Bills, /srv/a/Bills";
        QTest::addRow("a figure and its value")
            << int(QAccessible::StaticText) << "Total Files, 1,200";
        QTest::addRow("the size") << int(QAccessible::StaticText) << "Total Size, 5 MB";
        QTest::addRow("the report") << int(QAccessible::Grouping)
                                    << "Activity Report: Delete Duplicates, Completed in 0.50s";
        QTest::addRow("a badge") << int(QAccessible::StaticText) << "Examined, 1,200 files";
        QTest::addRow("a feed entry")
            << int(QAccessible::ListItem) << "Warning: Scan complete. 1,200 files examined.";
        QTest::addRow("the access card")
            << int(QAccessible::StaticText)
            << "Full file access. Reads and organizes every folder your account can open.";
        QTest::addRow("a section") << int(QAccessible::Button) << "Dashboard";
        QTest::addRow("an action") << int(QAccessible::Button) << "Delete Duplicates";
        QTest::addRow("a chip's button") << int(QAccessible::Button) << "Remove Bills";
    }

    void theTextsASightedUserReadsAreOnTheTree() {
        QFETCH(int, role);
        QFETCH(QString, name);
        const QList<Node> nodes = tree();
        QStringList seen;
        for (const Node& node : nodes) {
            // A prefix is enough, so a node may say more after the expected text. The first match
            // ends the test successfully.
            if (int(node.role) == role && node.name.startsWith(name)) {
                return;
            }
            // Names of the same role are kept for the failure message, where a slightly changed
            // text is then easy to spot.
            if (int(node.role) == role) {
                seen.append(node.name);
            }
        }
        // Both values go in through one arg call, which replaces the markers in a single pass, so
        // a percent sign in a name is not taken for another marker.
        QFAIL(qPrintable(QStringLiteral("no node \"%1\" among: %2")
                             .arg(name, seen.join(QStringLiteral(" | ")))));
    }

    // The expected name is the phase, a space and the scanner's own progress text, so the test
    // ties the node to the scanner without fixing how the counters are worded.
    void theLiveProgressIsReadOut() {
        scanner_->setIsScanning(true);
        scanner_->setProgress(0.05);
        scanner_->setCurrentPhase(QStringLiteral("Deleting duplicates..."));
        scanner_->setLiveCounters(480, 0, QStringLiteral("hashing"));
        for (const Node& node : tree()) {
            if (node.role == QAccessible::ProgressBar) {
                QCOMPARE(node.name,
                         QStringLiteral("Deleting duplicates... ") + scanner_->liveProgressText());
                return;
            }
        }
        QFAIL("no progress node while an operation runs");
    }

    void ctrlOChoosesFolders() {
        const int before = picker_.requests;
        QTest::keyClick(window_, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(picker_.requests, before + 1);
        QCOMPARE(picker_.lastConfirmText, QStringLiteral("Select Folder"));
        // Answers the open request with no folders, as a cancelled dialog does, before the
        // shortcut is tried again.
        picker_.respond(std::nullopt);
        // Not while an operation runs.
        scanner_->setIsScanning(true);
        QTest::keyClick(window_, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(picker_.requests, before + 1);
    }

    void f5RunsTheLastActionAgain() {
        // An action that counts the folders it was given.
        QJSValue counter = engine_->evaluate(
            QStringLiteral("(function() { let n = 0; return { run: urls => { n += urls.length }, "
                           "count: () => n } })()"));
        // Reads the total kept inside the JavaScript closure. With the two folders from init, one
        // run brings it to 2 and a repeat to 4.
        auto folders = [&counter] {
            return counter.property(QStringLiteral("count")).call().toInt();
        };
        // No action has run yet, so there is nothing to repeat. That nothing happens cannot be
        // polled for, hence the fixed wait before the check.
        QTest::keyClick(window_, Qt::Key_F5);
        QTest::qWait(50);
        QCOMPARE(folders(), 0);
        services_->runActionWithFolder(counter.property(QStringLiteral("run")));
        QTRY_COMPARE(folders(), 2);
        QTest::keyClick(window_, Qt::Key_F5);
        QTRY_COMPARE(folders(), 4);
        // Not while an operation runs.
        scanner_->setIsScanning(true);
        QTest::keyClick(window_, Qt::Key_F5);
        QTest::qWait(50);
        QCOMPARE(folders(), 4);
    }

    void ctrlZUndoesTheLastOperationOnlyWhenThereIsOne() {
        // Taken as a baseline because init has already put one entry in the feed.
        const auto entries = scanner_->activity().size();
        QTest::keyClick(window_, Qt::Key_Z, Qt::ControlModifier);
        QTest::qWait(50);
        QCOMPARE(scanner_->activity().size(), entries);
        // An operation the journal does not hold: Undo runs and reports what it could not do.
        scanner_->setUndoableOperation("no-such-operation", "Delete Duplicates");
        QTest::keyClick(window_, Qt::Key_Z, Qt::ControlModifier);
        // Waits for both the new entry and the end of the operation, since undo need not be
        // finished when the key press returns. The newest entry is then expected at the front.
        QTRY_VERIFY(scanner_->activity().size() > entries && !scanner_->isScanning());
        QVERIFY2(scanner_->activity().front().title().starts_with("Undo"),
                 scanner_->activity().front().title().c_str());
    }

    void closingIdleClosesAndWhileRunningAsksFirst_data() {
        QTest::addColumn<int>("key");
        QTest::addRow("Ctrl+W") << int(Qt::Key_W);
        QTest::addRow("Ctrl+Q") << int(Qt::Key_Q);
    }

    void closingIdleClosesAndWhileRunningAsksFirst() {
        QFETCH(int, key);
        // Watches the engine's quit signal, so the test can tell a postponed quit (count 0) from
        // one that has happened (count 1).
        QSignalSpy quits(engine_.get(), &QQmlEngine::quit);
        scanner_->setIsScanning(true);
        QTest::keyClick(window_, Qt::Key(key), Qt::ControlModifier);
        auto* prompt = window_->findChild<QObject*>(QStringLiteral("closePrompt"));
        QVERIFY(prompt != nullptr);
        // The prompt need not be fully open as soon as the key press returns, so its state is
        // polled.
        QTRY_VERIFY(prompt->property("opened").toBool());
        QVERIFY(window_->isVisible());
        // Quit once it ends: the window stays until then, and says so.
        QMetaObject::invokeMethod(prompt, "quitWhenDone");
        QVERIFY(window_->isVisible());
        QCOMPARE(quits.count(), 0);
        QVERIFY(visibleItem(QStringLiteral("quitPendingNote")) != nullptr);
        // The end of the operation is what releases the postponed quit; no further key press or
        // answer is given.
        scanner_->setIsScanning(false);
        QTRY_COMPARE(quits.count(), 1);
    }

    // The scanner is left idle as init made it, so the window must disappear without the prompt
    // being answered.
    void closingWhileIdleNeedsNoAnswer() {
        QTest::keyClick(window_, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(!window_->isVisible());
    }
};

QTEST_MAIN(WindowTest)

#include "test_window.moc"
