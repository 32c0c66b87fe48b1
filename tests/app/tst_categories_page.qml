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
        name: "CategoriesPage"
        when: windowShown

        readonly property var categoryNames: ["Documents", "Images", "Videos", "Audio", "Archives",
            "Code", "Applications", "Bills", "Other"]

        function init() {
            failOnWarning(H.qmlFaults)
            Bridge.reset()
            Library.chosenCategory = ""
        }

        // Files of five categories at several depths, one of them empty.
        function makeFixture() {
            const folder = Bridge.makeFolder([])
            Bridge.makeSizedFile(folder, "report.pdf", 3000, 0)
            Bridge.makeSizedFile(folder, "notes/todo.txt", 500, 0)
            Bridge.makeSizedFile(folder, "pictures/2024/beach.jpg", 250000, 0)
            Bridge.makeSizedFile(folder, "music/song.flac", 4000000, 0)
            Bridge.makeSizedFile(folder, "src/main.cpp", 1200, 0)
            Bridge.makeSizedFile(folder, "Makefile", 0, 0)
            Bridge.setSelectedFolders([folder])
            return folder
        }

        function openPage(dashboard) {
            mouseClick(H.findOne(dashboard, "section:Categories"))
            const page = H.findOne(dashboard, "page:Categories")
            verify(page.visible)
            tryVerify(() => Library.ready && !Library.scanning, 10000)
            waitForRendering(page)
            return page
        }

        function slicesOf(page) {
            return categoryNames.map(name => H.findOne(page, "slice:" + name))
        }

        function test_slicesAddUpToTheTotals() {
            makeFixture()
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
            const page = openPage(dashboard)
            compare(Library.totalFiles, 6)
            compare(Library.totalBytes, 3000 + 500 + 250000 + 4000000 + 1200)
            compare(H.findOne(page, "categoriesTotals").text, "6 files · 4.3 MB")

            for (const measure of ["bytes", "files"]) {
                mouseClick(H.findOne(page, "measure:" + measure))
                const slices = slicesOf(page)
                const total = measure === "bytes" ? Library.totalBytes : Library.totalFiles
                compare(slices.reduce((sum, s) => sum + s.value, 0), total, measure)
                fuzzyCompare(slices.reduce((sum, s) => sum + s.sweep, 0), 360, 1e-9)
                for (const s of slices)
                    compare(s.visible, s.value > 0, s.name)
                compare(H.findOne(page, "slice:Documents").value, measure === "bytes" ? 3500 : 2)
                compare(H.findOne(page, "slice:Other").value, measure === "bytes" ? 0 : 1)
            }
            compare(H.findOne(page, "chartTotal").text, "6")
        }

        function test_aCategoryListsItsFiles() {
            makeFixture()
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
            const page = openPage(dashboard)
            verify(H.findVisible(page, "libraryList").length === 0, "no list before a choice")

            mouseClick(H.findOne(page, "legend:Documents"))
            compare(Library.chosenCategory, "Documents")
            wait(30)
            compare(H.rowsOf(page, "libraryRow").map(r => r.name), ["report.pdf", "todo.txt"])

            // A click on the chart's slice of Audio, halfway through its ring.
            const chart = H.findOne(page, "categoryChart")
            const audio = H.findOne(page, "slice:Audio")
            const angle = (audio.start + audio.sweep / 2) * Math.PI / 180
            const radius = (chart.outer + chart.inner) / 2
            mouseClick(chart, chart.width / 2 + radius * Math.cos(angle),
                       chart.height / 2 + radius * Math.sin(angle))
            compare(Library.chosenCategory, "Audio")
            wait(30)
            compare(H.rowsOf(page, "libraryRow").map(r => r.name), ["song.flac"])

            // The same again puts the list away.
            mouseClick(H.findOne(page, "legend:Audio"))
            compare(Library.chosenCategory, "")
        }

        function test_theKeyboardChoosesFromTheLegend() {
            makeFixture()
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
            openPage(dashboard)
            const page = H.findOne(dashboard, "page:Categories")
            const code = H.findOne(page, "legend:Code")
            for (let i = 0; i < 30 && !code.activeFocus; ++i)
                keyClick(Qt.Key_Tab)
            verify(code.activeFocus)
            verify(code.Accessible.name.indexOf("Code, 1 file") === 0, code.Accessible.name)
            keyClick(Qt.Key_Space)
            compare(Library.chosenCategory, "Code")
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Return)
            compare(Library.chosenCategory, "Applications")
        }
    }
}
