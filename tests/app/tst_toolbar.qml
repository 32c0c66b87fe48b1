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
        name: "ActionToolbarAndLiveCard"
        when: windowShown

        readonly property var titles: ["Scan & Organize", "Group", "Merge", "Arrange",
            "Delete Duplicates", "Latest Bills"]
        property var dashboard

        function init() {
            failOnWarning(H.qmlFaults)
            Bridge.reset()
            dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
        }

        function buttons() {
            return titles.map(t => H.findOne(dashboard, "action:" + t))
        }

        function test_sixActionsLeftToRightThenDown() {
            const all = buttons()
            const texts = H.visibleTexts(H.findOne(dashboard, "actionToolbar"))
            compare(texts[0], "Engine Controls")
            for (let i = 1; i < all.length; ++i) {
                const a = all[i - 1].mapToItem(null, 0, 0)
                const b = all[i].mapToItem(null, 0, 0)
                verify(b.y > a.y || (b.y === a.y && b.x > a.x), titles[i] + " after " + titles[i - 1])
            }
            for (const subtitle of ["Sort files & apps", "Type & name families",
                                    "Files, folders & apps", "Sort A → Z (Dirs first)",
                                    "Trash exact duplicates", "Keep latest per period"])
                verify(texts.indexOf(subtitle) >= 0, subtitle)
        }

        function test_idle() {
            verify(!H.findOne(dashboard, "processingIndicator").visible)
            verify(!H.findOne(dashboard, "liveProgressCard").visible)
            for (const button of buttons())
                verify(button.enabled, button.text)
        }

        function test_runningState() {
            Bridge.setScanning(true, 0.05, "")
            verify(H.findOne(dashboard, "processingIndicator").visible)
            verify(H.visibleTexts(H.findOne(dashboard, "actionToolbar")).indexOf("Processing...") >= 0)
            for (const button of buttons())
                verify(!button.enabled, button.text + " disabled")
            verify(H.findOne(dashboard, "liveProgressCard").visible)
            compare(H.findOne(dashboard, "livePhase").text, "Processing...")
            compare(H.findOne(dashboard, "livePercentage").text, "5%")

            const entries = Scanner.activity.count
            const requests = Bridge.pickerRequests
            mouseClick(H.findOne(dashboard, "action:Scan & Organize"))
            compare(Bridge.pickerRequests, requests)
            compare(Scanner.activity.count, entries)

            Bridge.setScanning(true, 0.05, "Deleting duplicates...")
            compare(H.findOne(dashboard, "livePhase").text, "Deleting duplicates...")

            Bridge.setScanning(false, 1.0, "")
            verify(!H.findOne(dashboard, "liveProgressCard").visible)
            verify(!H.findOne(dashboard, "processingIndicator").visible)
            for (const button of buttons())
                verify(button.enabled)
        }

        function test_percentage_data() {
            return [{ tag: "0", progress: 0, text: "0%" },
                    { tag: "0.999", progress: 0.999, text: "99%" },
                    { tag: "1.0", progress: 1.0, text: "100%" },
                    { tag: "0.05", progress: 0.05, text: "5%" }]
        }

        function test_percentage(data) {
            Bridge.setScanning(true, data.progress, "Scanning...")
            compare(H.findOne(dashboard, "livePercentage").text, data.text)
            compare(H.findOne(dashboard, "liveProgressBar").value, data.progress)
        }

        function test_liveCountersOnlyWhileRunning() {
            Bridge.setScanning(true, 0.05, "Deleting duplicates...")
            Bridge.setLiveCounters(12480, 1200000000, "hashing")
            const line = H.findOne(dashboard, "liveCounters")
            verify(line.visible)
            compare(line.text, "12,480 items examined · 1.2 GB read · hashing")
            Bridge.setLiveCounters(3, 0, "")
            compare(line.text, "3 items examined · 0 bytes read")
            Bridge.setScanning(false, 1.0, "")
            verify(!line.visible)
        }
    }
}
