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
        name: "LibraryPages"
        when: windowShown

        // 100 MiB, the shown pages' threshold.
        readonly property real large: 104857600

        function init() {
            failOnWarning(H.qmlFaults)
            Bridge.reset()
            Bridge.useOwnJournalFolder()
            // Largest first, as a fresh window shows them.
            for (let i = 0; i < 2 && (Library.largeFiles.sortKey !== "size"
                                      || !Library.largeFiles.descending); ++i)
                Library.largeFiles.sortBy("size")
        }

        // A folder with a file just large enough, one just too small, one idle and one fresh.
        function makeFixture() {
            const folder = Bridge.makeFolder([])
            Bridge.makeSizedFile(folder, "disk-image.iso", large, 0)
            Bridge.makeSizedFile(folder, "deep/er/movie.mkv", large + 5000000, 10)
            Bridge.makeSizedFile(folder, "almost.bin", large - 1, 0)
            Bridge.makeSizedFile(folder, "deep/tax-2019.pdf", 2000, 181)
            Bridge.makeSizedFile(folder, "fresh.txt", 10, 179)
            Bridge.setSelectedFolders([folder])
            return folder
        }

        function rowNames(page) {
            wait(30) // lets the list place its rows
            return H.rowsOf(page, "libraryRow").map(r => r.name)
        }

        function openPage(dashboard, title) {
            mouseClick(H.findOne(dashboard, "section:" + title))
            const page = H.findOne(dashboard, "page:" + title)
            verify(page.visible)
            tryVerify(() => Library.ready && !Library.scanning, 10000)
            waitForRendering(page) // the rows in their places before anything is clicked
            return page
        }

        function test_largeAndIdleFilesOfEveryDepth() {
            makeFixture()
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)

            let page = openPage(dashboard, "Large Files")
            compare(rowNames(page), ["movie.mkv", "disk-image.iso"])
            compare(H.findOne(page, "libraryListSummary").text, "2 files · 214.7 MB")

            mouseClick(H.findOne(page, "sort:name"))
            compare(rowNames(page), ["disk-image.iso", "movie.mkv"])

            page = openPage(dashboard, "Idle Files")
            compare(rowNames(page), ["tax-2019.pdf"])
            verify(H.findOne(page, "libraryDescription").text.indexOf("180 days") >= 0)
        }

        function test_noFolderAsksForOne() {
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
            mouseClick(H.findOne(dashboard, "section:Large Files"))
            const page = H.findOne(dashboard, "page:Large Files")
            verify(H.findOne(page, "libraryNoFolder").visible)
            mouseClick(H.findOne(page, "libraryChooseFolder"))
            compare(Bridge.pickerRequests, 1)
            Bridge.respondToPicker(true, [makeFixture()])
            tryVerify(() => Library.ready && !Library.scanning, 10000)
            compare(rowNames(page).length, 2)
        }

        function test_keyboardReachesTheListAndTrashUndoes() {
            const folder = makeFixture()
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
            mouseClick(H.findOne(dashboard, "section:Dashboard"))
            for (let i = 0; i < 4; ++i)
                keyClick(Qt.Key_Down)
            const page = H.findOne(dashboard, "page:Large Files")
            verify(page.visible)
            tryVerify(() => Library.ready && !Library.scanning, 10000)
            compare(rowNames(page), ["movie.mkv", "disk-image.iso"])

            // After the sidebar, Tab goes into the page: Refresh, the sort keys, then the list.
            const refresh = H.findOne(page, "libraryRefresh")
            for (let i = 0; i < 12 && !refresh.activeFocus; ++i)
                keyClick(Qt.Key_Tab)
            verify(refresh.activeFocus)
            const reached = []
            for (let i = 0; i < 4; ++i) {
                keyClick(Qt.Key_Tab)
                reached.push(root.Window.activeFocusItem.objectName)
            }
            // The list gives the keyboard its current row.
            compare(reached, ["sort:size", "sort:time", "sort:name", "libraryRow"])
            verify(H.findOne(page, "libraryList").activeFocus)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Delete)
            tryVerify(() => Bridge.namesIn(folder).indexOf("disk-image.iso") < 0, 10000)
            tryVerify(() => !Scanner.isScanning)
            compare(rowNames(page), ["movie.mkv"])

            Scanner.undoLastOperation()
            tryVerify(() => !Scanner.isScanning && Bridge.namesIn(folder).indexOf("disk-image.iso") >= 0,
                      10000)
            tryVerify(() => Library.ready && !Library.scanning, 10000)
            compare(rowNames(page), ["movie.mkv", "disk-image.iso"])
        }

        function test_trashButtonMovesOneFile() {
            const folder = makeFixture()
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
            const page = openPage(dashboard, "Large Files")
            const rows = H.rowsOf(page, "libraryRow")
            mouseClick(H.findOne(rows[0], "libraryTrash"))
            tryVerify(() => Bridge.namesIn(folder + "/deep/er").indexOf("movie.mkv") < 0, 10000)
            tryVerify(() => !Scanner.isScanning)
            compare(rowNames(page), ["disk-image.iso"])
        }
    }
}
