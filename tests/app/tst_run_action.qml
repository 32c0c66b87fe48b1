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
        name: "RunActionWithFolder"
        when: windowShown

        property var calls: []
        property int requestsBefore: 0

        function rowsOf(item, name) {
            wait(30) // lets the layouts place new rows
            return H.rowsOf(item, name)
        }

        function init() {
            failOnWarning(H.qmlFaults)
            Bridge.reset()
            calls = []
            requestsBefore = Bridge.pickerRequests
        }

        function pickerRequests() {
            return Bridge.pickerRequests - requestsBefore
        }

        function record(urls) {
            const paths = []
            for (let i = 0; i < urls.length; ++i)
                paths.push(String(urls[i]))
            calls.push(paths)
        }

        function test_withAFolderChosenStartsAtOnceWithoutAPicker() {
            Bridge.setSelectedFolders(["/srv/chosen"])
            Desktop.runActionWithFolder(urls => record(urls))
            // It returns first and starts the action from the event loop.
            compare(calls.length, 0)
            tryCompare(calls, "length", 1)
            compare(calls[0], ["file:///srv/chosen"])
            compare(pickerRequests(), 0)
        }

        function test_withNoneOpensThePicker() {
            Desktop.runActionWithFolder(urls => record(urls))
            compare(pickerRequests(), 1)
            verify(Bridge.pickerOpen)
            compare(Bridge.pickerConfirmText, "Choose Folder")
            wait(20)
            compare(calls.length, 0)
            Bridge.respondToPicker(false)
        }

        function test_cancelledPickerChangesNothing() {
            const entries = Scanner.activity.count
            Desktop.runActionWithFolder(urls => record(urls))
            Bridge.respondToPicker(false)
            wait(50)
            compare(calls.length, 0)
            compare(Scanner.selectedPaths, [])
            compare(Scanner.activity.count, entries)
            verify(!Scanner.isScanning)
        }

        function test_twoChosenFoldersAreStoredAndUsed() {
            Desktop.runActionWithFolder(urls => record(urls))
            Bridge.respondToPicker(true, ["/srv/a/Reports", "/srv/a/Bills"])
            compare(Scanner.selectedPaths, ["/srv/a/Reports", "/srv/a/Bills"])
            tryCompare(calls, "length", 1)
            compare(calls[0], ["file:///srv/a/Reports", "file:///srv/a/Bills"])
        }

        function test_toolbarActionWithNoFolderCancelled() {
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
            const entries = Scanner.activity.count
            mouseClick(H.findOne(dashboard, "action:Delete Duplicates"))
            compare(Bridge.pickerConfirmText, "Choose Folder")
            Bridge.respondToPicker(false)
            wait(50)
            verify(!Scanner.isScanning)
            verify(!Scanner.hasLatestMetrics)
            compare(Scanner.activity.count, entries)
        }

        function test_toolbarActionRunsItsRunnerOnTheChosenFolders() {
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
            const first = Bridge.makeFolder(["same.txt", "other.txt"])
            const second = Bridge.makeFolder(["same.txt"])
            mouseClick(H.findOne(dashboard, "action:Delete Duplicates"))
            Bridge.respondToPicker(true, [first, second])
            tryVerify(() => Scanner.hasLatestMetrics && !Scanner.isScanning, 20000)
            compare(Scanner.latestMetrics.operationName, "Delete Duplicates")
            compare(Scanner.selectedPaths, [first, second])
            // "same.txt" in both folders holds the same bytes: one copy goes to the Trash.
            compare(Scanner.latestMetrics.duplicatesTrashed, 1)
        }

        function test_arrangeNeedsNoFolder() {
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
            Bridge.setFiles([{ name: "b.txt", category: "Documents", size: 1 },
                             { name: "zeta", category: "Other", size: 0, isDirectory: true },
                             { name: "a.txt", category: "Documents", size: 1 }])
            mouseClick(H.findOne(dashboard, "action:Arrange"))
            compare(pickerRequests(), 0)
            const names = rowsOf(dashboard, "fileRow").map(row => row.name)
            compare(names, ["zeta", "a.txt", "b.txt"])
        }
    }
}
