// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtTest
import Nuvato.Organize
import Nuvato.Test
import "helpers.js" as H

Item {
    id: root
    width: 1512
    height: 1400

    Component {
        id: dashboardComponent
        DashboardView {
            width: root.width
            height: root.height
        }
    }

    TestCase {
        name: "TargetFolderBar"
        when: windowShown

        property var dashboard
        property int requestsBefore: 0

        function pickerRequests() {
            return Bridge.pickerRequests - requestsBefore
        }

        function init() {
            failOnWarning(H.qmlFaults)
            Bridge.reset()
            requestsBefore = Bridge.pickerRequests
            dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
        }

        function button() {
            return H.findOne(dashboard, "targetFolderButton")
        }

        function test_nothingChosen() {
            compare(button().text, "Select Folder")
            verify(button().enabled)
            verify(H.findOne(dashboard, "targetFolderHint").visible)
            compare(H.findOne(dashboard, "targetFolderHint").text,
                    "No folder selected yet. Click any action below to choose a folder.")
            verify(!H.findOne(dashboard, "folderChips").visible)
        }

        function chips() {
            return H.findAll(dashboard, "folderChip")
        }

        function test_aChipForEveryChosenFolder() {
            Bridge.setSelectedFolders(["/srv/a/Reports", "/srv/a/Bills", "/home/u/Downloads"])
            compare(button().text, "Change Folder")
            verify(!H.findOne(dashboard, "targetFolderHint").visible)
            const all = chips()
            compare(all.map(c => H.findOne(c, "chipName").text), ["Reports", "Bills", "Downloads"])
            compare(all.map(c => c.path), ["/srv/a/Reports", "/srv/a/Bills", "/home/u/Downloads"])
            // The whole path is there for the pointer and for a screen reader.
            for (const chip of all)
                verify(chip.Accessible.name.endsWith(", " + chip.path), chip.Accessible.name)
            // Normal folders show no role; a reference folder says so, to a screen reader too.
            compare(H.findVisible(dashboard, "chipRole").length, 0)
            Scanner.chosenFolders.setReference(1, true)
            compare(H.findVisible(dashboard, "chipRole").map(t => t.text), ["Reference"])
            compare(chips()[1].Accessible.name, "Bills, Reference, /srv/a/Bills")
            Scanner.chosenFolders.setReference(1, false)
            compare(H.findVisible(dashboard, "chipRole").length, 0)
            // The chips line up in reading order.
            waitForRendering(dashboard)
            for (let i = 1; i < all.length; ++i) {
                const a = all[i - 1].mapToItem(null, 0, 0)
                const b = all[i].mapToItem(null, 0, 0)
                verify(b.y > a.y || (b.y === a.y && b.x > a.x))
            }
        }

        function test_removingAChipTakesOnlyThatFolderOut() {
            Bridge.setSelectedFolders(["/srv/a/Reports", "/srv/a/Bills", "/home/u/Downloads"])
            mouseClick(H.findOne(chips()[1], "removeFolder"))
            compare(Scanner.selectedPaths, ["/srv/a/Reports", "/home/u/Downloads"])
            compare(chips().length, 2)
            compare(Bridge.pickerRequests - requestsBefore, 0)
            verify(!Scanner.isScanning)
        }

        function test_chipsCannotBeRemovedWhileAnOperationRuns() {
            Bridge.setSelectedFolders(["/srv/a/Reports", "/srv/a/Bills"])
            Bridge.setScanning(true, 0.05, "Scanning...")
            const remove = H.findOne(chips()[0], "removeFolder")
            verify(!remove.enabled)
            mouseClick(remove)
            compare(Scanner.selectedPaths, ["/srv/a/Reports", "/srv/a/Bills"])
        }

        function test_disabledWhileAnOperationRuns() {
            Bridge.setScanning(true, 0.05, "Scanning...")
            verify(!button().enabled)
            mouseClick(button())
            compare(pickerRequests(), 0)
            Bridge.setScanning(false, 1.0, "")
            verify(button().enabled)
        }

        function test_confirmedChoiceStoresFoldersAndStartsNothing() {
            const first = Bridge.makeFolder(["a.txt"])
            const second = Bridge.makeFolder(["b.txt"])
            const entries = Scanner.activity.count
            mouseClick(button())
            compare(pickerRequests(), 1)
            compare(Bridge.pickerConfirmText, "Select Folder")
            Bridge.respondToPicker(true, [first, second])
            compare(Scanner.selectedPaths, [first, second])
            compare(button().text, "Change Folder")
            wait(50)
            verify(!Scanner.isScanning)
            compare(Scanner.activity.count, entries)
            compare(Bridge.namesIn(first), ["a.txt"])
        }

        function test_cancelledChoiceChangesNothing() {
            Bridge.setSelectedFolders(["/srv/kept"])
            mouseClick(button())
            Bridge.respondToPicker(false)
            compare(Scanner.selectedPaths, ["/srv/kept"])
            compare(chips().map(c => c.path), ["/srv/kept"])
        }
    }
}
