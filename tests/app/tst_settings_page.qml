// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtTest
import Nuvato.Organize
import Nuvato.Test
import "helpers.js" as H

// The Settings page on a small tree: a reference role set here spares its folder's copy in the
// next run, also after a restart; a pattern typed here is not walked; "Review before acting"
// makes a tile open the review; what is kept survives a restart of the store, normal folders do
// not.
Item {
    id: root
    width: 1512
    height: 982

    Component {
        id: dashboardComponent
        DashboardView {
            width: root.width
            height: root.height
        }
    }

    SignalSpy {
        id: scanningSpy
        target: Scanner
        signalName: "isScanningChanged"
    }

    TestCase {
        name: "SettingsPage"
        when: windowShown

        property var dashboard

        function init() {
            failOnWarning(H.qmlFaults)
            Bridge.reset()
            Bridge.useOwnJournalFolder()
            dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
        }

        function page(title) {
            return H.findOne(dashboard, "page:" + title)
        }

        function openSettings() {
            mouseClick(H.findOne(dashboard, "section:Settings"))
            verify(page("Settings").visible)
            return page("Settings")
        }

        function folderRow(name) {
            return H.findOne(page("Settings"), "settingsFolder:" + name)
        }

        // One copy in Inbox, modified yesterday, and one in Archive, a year older: without a
        // reference the newer one is kept and Archive's goes.
        function copies() {
            const folder = Bridge.makeFolder(["Inbox/", "Archive/"])
            Bridge.makeSizedFile(folder + "/Inbox", "report.bin", 4096, 1)
            Bridge.makeSizedFile(folder + "/Archive", "report.bin", 4096, 400)
            return folder
        }

        function deleteDuplicates() {
            scanningSpy.clear()
            mouseClick(H.findOne(dashboard, "section:Dashboard"))
            mouseClick(H.findOne(dashboard, "action:Delete Duplicates"))
        }

        // Until the run started by deleteDuplicates has ended.
        function waitForRun() {
            tryVerify(() => scanningSpy.count >= 2 && !Scanner.isScanning, 20000)
        }

        function test_aReferenceSetHereIsSparedByTheNextRunAfterARestart() {
            const folder = copies()
            Bridge.setSelectedFolders([folder + "/Inbox", folder + "/Archive"])
            openSettings()
            compare(H.findAll(page("Settings"), "roleReference").length, 2)
            const reference = H.findOne(folderRow("Archive"), "roleReference")
            verify(!reference.Accessible.checked)
            mouseClick(reference)
            verify(H.findOne(folderRow("Archive"), "roleReference").Accessible.checked)
            verify(H.findOne(folderRow("Inbox"), "roleNormal").Accessible.checked)

            // A new start: the first click asks for a folder, and the kept reference joins it.
            Bridge.restartSettings()
            compare(Scanner.selectedURLs.length, 0)
            const trashedBefore = Bridge.trashedCount()
            deleteDuplicates()
            tryVerify(() => Bridge.pickerOpen)
            Bridge.respondToPicker(true, [folder + "/Inbox"])
            waitForRun()
            compare(Bridge.namesIn(folder + "/Archive"), ["report.bin"])
            compare(Bridge.namesIn(folder + "/Inbox"), [])
            compare(Bridge.trashedCount(), trashedBefore + 1)
        }

        function test_withoutAReferenceTheNewerCopyIsKept() {
            // The fixture's other side: the test above passes because of the role alone.
            const folder = copies()
            Bridge.setSelectedFolders([folder + "/Inbox", folder + "/Archive"])
            deleteDuplicates()
            waitForRun()
            compare(Bridge.namesIn(folder + "/Inbox"), ["report.bin"])
            compare(Bridge.namesIn(folder + "/Archive"), [])
        }

        function test_aPatternTypedHereIsNotWalked() {
            const folder = Bridge.makeFilesWithContents({
                "download.part": "half a file", "download copy.part": "half a file",
                "notes.txt": "minutes", "notes copy.txt": "minutes"
            })
            Bridge.setSelectedFolders([folder])
            openSettings()
            const field = H.findOne(page("Settings"), "settingsPatternField")
            mouseClick(field)
            keyClick("*")
            keyClick(Qt.Key_Period)
            for (const key of [Qt.Key_P, Qt.Key_A, Qt.Key_R, Qt.Key_T])
                keyClick(key)
            keyClick(Qt.Key_Return)
            compare(Settings.excluded, ["*.part"])
            compare(field.text, "")
            verify(H.findOne(page("Settings"), "settingsExclusion:*.part").visible)

            deleteDuplicates()
            waitForRun()
            const left = Bridge.namesIn(folder)
            verify(left.includes("download.part") && left.includes("download copy.part"),
                   "an excluded name is never walked: " + left)
            compare(left.filter(n => n.endsWith(".txt")).length, 1)

            // Taken off again, it is walked: its copy goes.
            openSettings()
            mouseClick(H.findOne(page("Settings"), "removeExclusion"))
            compare(Settings.excluded, [])
            deleteDuplicates()
            waitForRun()
            compare(Bridge.namesIn(folder).filter(n => n.endsWith(".part")).length, 1)
        }

        function test_reviewBeforeActingTickedHereOpensTheReview() {
            const folder = copies()
            openSettings()
            const tick = H.findOne(page("Settings"), "reviewSwitch")
            compare(tick.checkState, Qt.Unchecked)
            tick.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            compare(tick.checkState, Qt.Checked)
            verify(Scanner.reviewBeforeActing)

            Bridge.setSelectedFolders([folder + "/Inbox", folder + "/Archive"])
            const trashedBefore = Bridge.trashedCount()
            deleteDuplicates()
            tryVerify(() => Review.hasPlan && !Scanner.isScanning, 20000)
            verify(page("Scan & Organize").visible)
            compare(Bridge.trashedCount(), trashedBefore)
            compare(Bridge.namesIn(folder + "/Archive"), ["report.bin"])
        }

        function test_whatIsKeptSurvivesARestartNormalFoldersDoNot() {
            const folder = copies()
            Bridge.setSelectedFolders([folder + "/Inbox", folder + "/Archive"])
            openSettings()
            mouseClick(H.findOne(folderRow("Archive"), "roleReference"))
            Settings.addExcluded("node_modules")
            mouseClick(H.findOne(page("Settings"), "reviewSwitch"))
            verify(Settings.reviewBeforeActing)

            Bridge.restartSettings()
            compare(Scanner.selectedURLs.length, 0)
            compare(Settings.folders.length, 1)
            compare(Settings.folders[0].name, "Archive")
            verify(Settings.folders[0].reference)
            verify(!Settings.folders[0].chosen)
            compare(H.findOne(folderRow("Archive"), "folderKeeping").text,
                    "Kept across starts; not chosen this start")
            compare(Settings.excluded, ["node_modules"])
            compare(H.findOne(page("Settings"), "reviewSwitch").checkState, Qt.Checked)
            verify(!H.findOne(page("Settings"), "settingsNoFolders").visible)

            // Made normal, it lasts no longer than this start.
            mouseClick(H.findOne(folderRow("Archive"), "roleNormal"))
            Bridge.restartSettings()
            compare(Settings.folders.length, 0)
            verify(H.findOne(page("Settings"), "settingsNoFolders").visible)
            compare(Settings.saveError, "")
        }

        function test_theControlsAreReachedByTabInReadingOrder() {
            const folder = copies()
            Bridge.setSelectedFolders([folder + "/Inbox"])
            openSettings()
            H.findOne(page("Settings"), "settingsChooseFolders").forceActiveFocus(Qt.TabFocusReason)
            const order = []
            for (let i = 0; i < 6; ++i) {
                order.push(root.Window.activeFocusItem.objectName)
                keyClick(Qt.Key_Tab)
            }
            // Exclude is skipped while the field is empty.
            compare(order, ["settingsChooseFolders", "roleNormal", "roleReference", "removeFolder",
                            "settingsPatternField", "reviewSwitch"])
            // Space on the reference role sets it.
            H.findOne(folderRow("Inbox"), "roleReference").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            verify(Settings.folders[0].reference)
        }
    }
}
