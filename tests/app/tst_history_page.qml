// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtTest
import Nuvato.Organize
import Nuvato.Test
import "helpers.js" as H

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

    TestCase {
        name: "HistoryPage"
        when: windowShown

        function init() {
            failOnWarning(H.qmlFaults)
            Bridge.reset()
            Bridge.useOwnJournalFolder()
        }

        function historyRows(page) {
            wait(30) // lets the list place new rows
            return H.rowsOf(page, "historyRow")
        }

        function test_runIsListedAndItsUndoRestoresTheTree() {
            const folder = Bridge.makeFolder(["report.pdf", "photo.jpg"])
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)

            mouseClick(H.findOne(dashboard, "section:History"))
            const page = H.findOne(dashboard, "page:History")
            verify(page.visible)
            tryVerify(() => !History.loading)
            verify(H.findOne(page, "historyEmpty").visible)

            mouseClick(H.findOne(dashboard, "section:Dashboard"))
            mouseClick(H.findOne(dashboard, "action:Scan & Organize"))
            Bridge.respondToPicker(true, [folder])
            tryVerify(() => Scanner.hasLatestMetrics && !Scanner.isScanning, 20000)
            compare(Bridge.namesIn(folder), ["Nuvato Organized"])

            mouseClick(H.findOne(dashboard, "section:History"))
            tryVerify(() => History.count === 1 && !History.loading, 5000)
            let rows = historyRows(page)
            compare(rows.length, 1)
            compare(H.findOne(rows[0], "historyTitle").text, "Scan & Organize")
            compare(H.findOne(rows[0], "historyState").text, "complete")
            verify(!H.findOne(page, "historyEmpty").visible)

            mouseClick(H.findOne(rows[0], "historyUndo"))
            tryVerify(() => !Scanner.isScanning && History.count === 2 && !History.loading, 20000)
            compare(Bridge.namesIn(folder).sort(), ["photo.jpg", "report.pdf"])

            rows = historyRows(page)
            compare(rows.map(r => H.findOne(r, "historyTitle").text)[1], "Scan & Organize")
            compare(H.findOne(rows[1], "historyState").text, "undone")
            verify(!H.findOne(rows[1], "historyUndo").visible, "an undone operation offers no Undo")
            verify(!H.findOne(rows[0], "historyUndo").visible, "an undo is not undone itself")
        }
    }
}
