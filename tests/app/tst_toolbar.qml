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
        id: sizedDashboardComponent
        DashboardView {
            height: root.height
        }
    }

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
            // Nothing is measured between a runner's start and its end: the bar moves without a
            // measure and no percentage stands still at 5%.
            verify(H.findOne(dashboard, "liveProgressBar").indeterminate)
            verify(H.findOne(dashboard, "progressSweep").visible)
            verify(!H.findOne(dashboard, "livePercentage").visible)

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

        function test_percentageOnlyWhereMeasured_data() {
            return [{ tag: "0", progress: 0, measured: false },
                    { tag: "the runners' start, 0.05", progress: 0.05, measured: false },
                    { tag: "0.5", progress: 0.5, measured: true, text: "50%" },
                    { tag: "0.999", progress: 0.999, measured: true, text: "99%" }]
        }

        function test_percentageOnlyWhereMeasured(data) {
            Bridge.setScanning(true, data.progress, "Scanning...")
            const bar = H.findOne(dashboard, "liveProgressBar")
            compare(bar.indeterminate, !data.measured)
            compare(H.findOne(dashboard, "livePercentage").visible, data.measured)
            if (data.measured) {
                compare(H.findOne(dashboard, "livePercentage").text, data.text)
                compare(bar.value, data.progress)
            }
        }

        function test_liveCountersOnlyWhileRunning() {
            Bridge.setScanning(true, 0.05, "Deleting duplicates...")
            Bridge.setLiveCounters(12480, 1200000000, "hashing")
            const line = H.findOne(dashboard, "liveCounters")
            verify(line.visible)
            compare(line.text, Scanner.liveProgressText)
            verify(line.text.startsWith("12,480 items examined"), line.text)
            Bridge.setScanning(false, 1.0, "")
            verify(!line.visible)
        }

        function test_wholeTextsFromAWidthOf1100_data() {
            return [{ tag: "1512", width: 1512 }, { tag: "1100", width: 1100 },
                    { tag: "900", width: 900 }]
        }

        // From 1100 on no title or subtitle is cut: the tiles wrap into rows of equal tiles
        // instead, as many in every row.
        function test_wholeTextsFromAWidthOf1100(data) {
            const sized = createTemporaryObject(sizedDashboardComponent, root, { width: data.width })
            waitForRendering(sized)
            const grid = H.findOne(sized, "actionGrid")
            verify(6 % grid.columns === 0, grid.columns + " columns")
            for (const name of ["actionTitle", "actionSubtitle"])
                for (const text of H.findAll(sized, name))
                    verify(!text.truncated, text.text + " at " + data.width)
            const tops = new Set(titles.map(t => H.findOne(sized, "action:" + t).mapToItem(null, 0, 0).y))
            compare(tops.size, 6 / grid.columns)
        }
    }
}
