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
        name: "ActivityFeed"
        when: windowShown

        function rowsOf(item, name) {
            wait(30) // lets the layouts place new rows
            return H.rowsOf(item, name)
        }

        function init() {
            failOnWarning(H.qmlFaults)
        }

        // Runs first (alphabetical order), while the log holds only the controller's first entry.
        function test_a_freshControllerShowsItsReadyEntry() {
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
            const rows = rowsOf(dashboard, "activityRow")
            compare(rows.length, 1)
            compare(rows[0].title, "Lightning engine ready")
            // Nothing more to show.
            verify(!H.findOne(dashboard, "feedExpander").visible)
            compare(H.findOne(rows[0], "levelSymbol").symbol, "checkmark.circle.fill")
            verify(Qt.colorEqual(H.findOne(rows[0], "levelSymbol").color, NuvatoTheme.green))
            verify(/^\d{1,2}:\d\d\s?[AP]M$/.test(H.findOne(rows[0], "activityTime").text),
                   H.findOne(rows[0], "activityTime").text)
        }

        function test_b_tenNewestOfSixty() {
            const dashboard = createTemporaryObject(dashboardComponent, root)
            for (let i = 1; i <= 60; ++i)
                Bridge.addActivity("Entry " + i, "detail " + i, i % 3 === 0 ? "warning" : "info")
            waitForRendering(dashboard)
            const rows = rowsOf(dashboard, "activityRow")
            compare(rows.length, 10)
            for (let i = 0; i < 10; ++i)
                compare(rows[i].title, "Entry " + (60 - i))

            // The whole log on request: the 50 the controller keeps, newest first, and back.
            const expander = H.findOne(dashboard, "feedExpander")
            verify(expander.visible)
            compare(expander.text, "Show All 50")
            mouseClick(expander)
            const all = rowsOf(dashboard, "activityRow")
            compare(all.length, 50)
            compare(all[0].title, "Entry 60")
            compare(all[49].title, "Entry 11")
            compare(expander.text, "Show Fewer")
            mouseClick(expander)
            compare(rowsOf(dashboard, "activityRow").length, 10)
        }

        function test_levelSymbols_data() {
            return [{ tag: "success", level: "success", symbol: "checkmark.circle.fill", colour: NuvatoTheme.green },
                    { tag: "info", level: "info", symbol: "info.circle.fill", colour: NuvatoTheme.blue },
                    { tag: "warning", level: "warning", symbol: "exclamationmark.triangle.fill",
                      colour: NuvatoTheme.amber }]
        }

        function test_levelSymbols(data) {
            const dashboard = createTemporaryObject(dashboardComponent, root)
            Bridge.addActivity("Level " + data.level, "a detail that is shown in full", data.level)
            const row = rowsOf(dashboard, "activityRow")[0]
            compare(row.title, "Level " + data.level)
            compare(H.findOne(row, "levelSymbol").symbol, data.symbol)
            verify(Qt.colorEqual(H.findOne(row, "levelSymbol").color, data.colour))
            verify(H.visibleTexts(row).indexOf("a detail that is shown in full") >= 0)
        }

        // Names and paths come from the disk; drawn as markup, "<img src=...>" in a file name
        // would be fetched and drawn.
        function test_z_markupInNamesAndPathsIsDrawnAsPlainText() {
            Bridge.setSelectedFolders(["/srv/<u>underlined"])
            Bridge.addActivity("<b>Moved</b> report.pdf", "<img src=\"x.png\"> and more", "warning")
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
            const texts = []
            function walk(item) {
                if (!item)
                    return
                if (item.textFormat !== undefined && typeof item.text === "string"
                        && item.text.indexOf("<") >= 0)
                    texts.push(item)
                for (let i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(dashboard)
            verify(texts.length >= 3, texts.map(t => t.text).join(" | "))
            for (const text of texts)
                compare(text.textFormat, Text.PlainText, text.text)
        }
    }
}
