// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtTest
import Nuvato.Organize
import Nuvato.Test
import "helpers.js" as H

Item {
    id: root
    width: 1512
    height: 2400

    Component {
        id: dashboardComponent
        DashboardView {
            width: root.width
            height: root.height
        }
    }

    TestCase {
        name: "FileExplorer"
        when: windowShown

        property var dashboard

        function init() {
            failOnWarning(H.qmlFaults)
            Bridge.reset()
            dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
        }

        function rows() {
            wait(30) // lets the layouts place new rows
            return H.rowsOf(dashboard, "fileRow")
        }

        function test_emptySaysWhatToDo() {
            verify(H.findOne(dashboard, "fileExplorer").visible)
            compare(rows().length, 0)
            const empty = H.findOne(dashboard, "explorerEmpty")
            verify(empty.visible)
            verify(empty.text.indexOf("run Scan & Organize or Group") >= 0, empty.text)
            verify(!H.findOne(dashboard, "arrangeButton").visible)
            Bridge.setNumberedFiles(2)
            verify(!empty.visible)
            verify(H.findOne(dashboard, "arrangeButton").visible)
        }

        function test_titleCounts_data() {
            return [{ tag: "all shown", count: 12, title: "Processed Files (12)" },
                    { tag: "exactly the limit", count: 30, title: "Processed Files (30)" },
                    { tag: "capped", count: 45, title: "Processed Files (30 of 45)" },
                    { tag: "grouped digits", count: 1200, title: "Processed Files (30 of 1,200)" }]
        }

        function test_titleCounts(data) {
            Bridge.setNumberedFiles(data.count)
            compare(H.findOne(dashboard, "explorerTitle").text, data.title)
        }

        function test_countsAllButShowsTheFirst30() {
            Bridge.setNumberedFiles(45)
            verify(H.findOne(dashboard, "fileExplorer").visible)
            const shown = rows()
            compare(shown.length, 30)
            for (let i = 0; i < 30; ++i)
                compare(shown[i].name, "file-" + String(i).padStart(3, "0") + ".txt")
        }

        function test_rowTexts() {
            Bridge.setFiles([{ name: "report.pdf", category: "Documents", size: 1500000 }])
            const texts = H.visibleTexts(rows()[0])
            compare(texts, ["report.pdf", "Documents", "1.5 MB"])
        }

        function test_appDirTagOnlyForFolders() {
            Bridge.setFiles([{ name: "Editor.app", category: "Applications", size: 4096, isDirectory: true },
                             { name: "notes.txt", category: "Documents", size: 12 }])
            const shown = rows()
            compare(shown[0].name, "Editor.app")
            verify(H.findOne(shown[0], "appDirTag").visible)
            verify(H.visibleTexts(shown[0]).indexOf("APP/DIR") === 1, "between the name and the spacer")
            verify(!H.findOne(shown[1], "appDirTag").visible)
        }

        function test_categorySymbolColours_data() {
            return [{ tag: "Images", category: "Images", colour: NuvatoTheme.cyan, symbol: "photo.fill" },
                    { tag: "Videos", category: "Videos", colour: NuvatoTheme.purple, symbol: "film.fill" },
                    { tag: "Code", category: "Code", colour: NuvatoTheme.primary,
                      symbol: "chevron.left.forwardslash.chevron.right" },
                    { tag: "Other", category: "Other", colour: SystemStyle.secondary,
                      symbol: "questionmark.folder.fill" }]
        }

        function test_categorySymbolColours(data) {
            Bridge.setFiles([{ name: "x", category: data.category, size: 1 }])
            const symbol = H.findOne(rows()[0], "categorySymbol")
            compare(symbol.symbol, data.symbol)
            verify(Qt.colorEqual(symbol.color, data.colour), String(symbol.color))
        }

        function test_arrangeStaysUsableWhileRunning() {
            Bridge.setFiles([{ name: "b.txt", category: "Documents", size: 1 },
                             { name: "a.txt", category: "Documents", size: 1 }])
            Bridge.setScanning(true, 0.05, "Scanning...")
            const button = H.findOne(dashboard, "arrangeButton")
            compare(button.text, "Arrange A → Z")
            verify(button.enabled)
            mouseClick(button)
            compare(rows().map(r => r.name), ["a.txt", "b.txt"])
        }

        // A name cut short shows itself whole under the pointer, and to a screen reader.
        function test_aCutNameShowsItselfInAToolTip() {
            const whole = "A quarterly report with a name much longer than any row of the explorer can "
                         + "hold, from the archive of last year.pdf"
            Bridge.setFiles([{ name: whole, category: "Documents", size: 10 }])
            dashboard.width = 900
            const name = H.findOne(rows()[0], "fileName")
            verify(name.truncated)
            compare(name.Accessible.name, whole)
            verify(!name.tip.visible)
            mouseMove(name, 10, name.height / 2)
            tryVerify(() => name.tip.visible, 3000)
            compare(name.tip.text, whole)
            mouseMove(dashboard, 1, 1)
            tryVerify(() => !name.tip.visible)
        }
    }
}
