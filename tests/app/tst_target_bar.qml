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
            verify(!H.findOne(dashboard, "targetFolderPath").visible)
        }

        function test_showsOnlyTheFirstOfSeveralFolders() {
            Bridge.setSelectedFolders(["/srv/a/Reports", "/srv/a/Bills"])
            compare(button().text, "Change Folder")
            const path = H.findOne(dashboard, "targetFolderPath")
            verify(path.visible)
            compare(path.text, "/srv/a/Reports")
            verify(!H.findOne(dashboard, "targetFolderHint").visible)
            verify(H.visibleTexts(dashboard).indexOf("/srv/a/Bills") < 0)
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
            compare(H.findOne(dashboard, "targetFolderPath").text, "/srv/kept")
        }
    }
}
