// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts
import QtTest
import Nuvato.Organize
import Nuvato.Test
import "helpers.js" as H

Item {
    id: root
    width: 1200
    height: 800

    Component {
        id: windowComponent
        Main {}
    }
    Component {
        id: cardComponent
        GlassCard {
            width: 300
            Rectangle {
                objectName: "cardContent"
                Layout.fillWidth: true
                implicitHeight: 40
            }
        }
    }
    Component {
        id: gridComponent
        AdaptiveGrid {
            minimumColumnWidth: 150
            columnSpacing: 12
            rowSpacing: 12
            Repeater {
                model: 8
                Rectangle {
                    objectName: "cell"
                    height: 30
                }
            }
        }
    }

    TestCase {
        name: "Shell"
        when: windowShown

        function init() {
            failOnWarning(H.qmlFaults)
        }

        // The design size, capped to 90% of the screen's available area; the minimum never
        // larger than the screen. (The test's screen is smaller than the design size.)
        function test_windowSizes() {
            const window = createTemporaryObject(windowComponent, null)
            const screenWidth = window.Screen.desktopAvailableWidth
            const screenHeight = window.Screen.desktopAvailableHeight
            verify(screenWidth > 0 && screenHeight > 0)
            compare(window.width, Math.min(1512, Math.floor(screenWidth * 0.9)))
            compare(window.height, Math.min(982, Math.floor(screenHeight * 0.9)))
            compare(window.minimumWidth, Math.min(900, screenWidth))
            compare(window.minimumHeight, Math.min(650, screenHeight))
            verify(window.width <= screenWidth && window.height <= screenHeight)
            compare(window.title, "Nuvato Organize")
        }

        function test_cardInsetsItsContentBy18() {
            const card = createTemporaryObject(cardComponent, root)
            const content = H.findOne(card, "cardContent")
            const corner = content.mapToItem(card, 0, 0)
            compare(corner.x, 18)
            compare(corner.y, 18)
            compare(content.width, 300 - 36)
            compare(card.height, 40 + 36)
            compare(card.radius, 16)
            compare(card.border.width, 1)
            verify(card.clip)
        }

        function test_asManyColumnsOfAtLeastTheMinimumAsFit_data() {
            return [{ tag: "one column below the minimum", width: 100, columns: 1 },
                    { tag: "exactly one", width: 150, columns: 1 },
                    { tag: "just short of two", width: 311, columns: 1 },
                    { tag: "exactly two", width: 312, columns: 2 },
                    { tag: "eight fit", width: 1400, columns: 8 },
                    { tag: "six of 158 in 1000", width: 1000, columns: 6 }]
        }

        function test_asManyColumnsOfAtLeastTheMinimumAsFit(data) {
            const grid = createTemporaryObject(gridComponent, root, { width: data.width })
            compare(grid.columns, data.columns)
            const cells = H.findAll(grid, "cell")
            compare(cells.length, 8)
            for (const cell of cells)
                compare(cell.width, data.width < 150 ? data.width : grid.cellWidth)
            if (data.width >= 150)
                verify(grid.cellWidth >= 150)
            wait(0)
            const rows = new Set(cells.map(c => c.y)).size
            compare(rows, Math.ceil(8 / data.columns))
        }
    }
}
