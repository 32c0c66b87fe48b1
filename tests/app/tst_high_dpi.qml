// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Window
import QtTest
import Nuvato.Organize
import Nuvato.Test
import "helpers.js" as H

// Run at a scale factor of 2 (see app_tests.cmake): every symbol keeps its declared size in the
// layout, so rows keep their height relative to the text, and its picture is drawn at twice that
// many pixels, so it stays sharp.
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
        name: "HighDpi"
        when: windowShown

        // Every symbol below `item`: the items that declare a symbol name and a size.
        function symbolsIn(item) {
            const found = []
            function walk(node) {
                if (!node)
                    return
                if (node.symbol !== undefined && node.pixelExtent !== undefined && node.visible)
                    found.push(node)
                for (let i = 0; i < node.children.length; ++i)
                    walk(node.children[i])
            }
            walk(item)
            return found
        }

        function test_symbolsKeepTheirDeclaredSizeAndDrawAtTheScreensDensity() {
            failOnWarning(H.qmlFaults)
            Bridge.reset()
            Bridge.setSelectedFolders(["/srv/a/Reports"])
            Bridge.setFiles([{ name: "report.pdf", category: "Documents", size: 10 }])
            Bridge.setMetrics({ operationName: "Merge", elapsedSeconds: 1 })
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
            compare(dashboard.Screen.devicePixelRatio, 2)

            const symbols = symbolsIn(dashboard)
            // Sidebar, folder bar and chip, actions, report and badges, stat cards, explorer, feed.
            verify(symbols.length > 35, symbols.length)
            for (const symbol of symbols) {
                const where = symbol.symbol + " at " + symbol.size
                compare(symbol.width, symbol.size, where)
                compare(symbol.height, symbol.size, where)
                const picture = H.findOne(symbol, "symbolPicture")
                compare(picture.sourceSize.width, Math.ceil(symbol.size * 2), where)
                compare(picture.paintedWidth, symbol.size, where)
            }
            // The rows around them keep the height they have at scale 1.
            const row = H.findOne(dashboard, "section:Settings")
            verify(row.height < 40, row.height)
            const badge = H.findOne(dashboard, "badge:Warnings")
            verify(badge.height < 50, badge.height)
            const stat = H.findOne(dashboard, "stat:Total Files")
            verify(stat.height < 120, stat.height)
        }

        function test_theLogoDrawsAtTheScreensDensityToo() {
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
            for (const picture of H.findAll(dashboard, "logoPicture")) {
                compare(picture.sourceSize.width, Math.ceil(picture.width * 2))
                verify(picture.width === 42 || picture.width === 52, picture.width)
            }
        }
    }
}
