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
        name: "FileExplorerPage"
        when: windowShown

        function init() {
            failOnWarning(H.qmlFaults)
            Bridge.reset()
            Bridge.useOwnJournalFolder()
            ProcessedFiles.filter = ""
        }

        function test_everyProcessedFileOfTheLastRun() {
            const names = []
            for (let i = 0; i < 40; ++i)
                names.push("scan-" + i + ".pdf")
            names.push("holiday.jpg")
            const folder = Bridge.makeFolder(names)
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)

            mouseClick(H.findOne(dashboard, "section:File Explorer"))
            const page = H.findOne(dashboard, "page:File Explorer")
            verify(page.visible)
            tryVerify(() => !ProcessedFiles.loading)
            verify(H.findOne(page, "explorerPageEmpty").visible)

            mouseClick(H.findOne(dashboard, "section:Dashboard"))
            mouseClick(H.findOne(dashboard, "action:Scan & Organize"))
            Bridge.respondToPicker(true, [folder])
            tryVerify(() => Scanner.hasLatestMetrics && !Scanner.isScanning, 20000)

            // Down the sidebar to File Explorer from the keyboard.
            mouseClick(H.findOne(dashboard, "section:Scan & Organize"))
            keyClick(Qt.Key_Down)
            verify(page.visible)
            tryVerify(() => ProcessedFiles.total === 41 && !ProcessedFiles.loading, 5000)
            compare(H.findOne(page, "explorerOperation").text.indexOf("Scan & Organize"), 0)
            compare(H.findOne(page, "explorerState").text, "complete")
            compare(H.findOne(page, "explorerCount").text, "41 files")
            const list = H.findOne(page, "explorerList")
            compare(list.count, 41, "every file, not the dashboard's first 30")

            // Typing filters by name.
            mouseClick(H.findOne(page, "explorerFilter"))
            for (const c of "holi")
                keyClick(c)
            compare(ProcessedFiles.count, 1)
            compare(H.findOne(page, "explorerCount").text, "1 of 41 files")
            wait(30)
            const rows = H.rowsOf(page, "processedRow")
            compare(rows.map(r => r.name), ["holiday.jpg"])
            verify(rows[0].folder.endsWith("/Nuvato Organized/Images"), rows[0].folder)

            for (const c of "xyz")
                keyClick(c)
            compare(ProcessedFiles.count, 0)
            verify(H.findOne(page, "explorerNoMatch").visible)
        }
    }
}
