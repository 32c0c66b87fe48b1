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
        id: dashboardComponent
        DashboardView {
            width: root.width
            height: root.height
        }
    }

    TestCase {
        name: "StatsGrid"
        when: windowShown

        property var dashboard

        function init() {
            failOnWarning(H.qmlFaults)
            Bridge.reset()
            dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
        }

        function value(title) {
            return H.findOne(H.findOne(dashboard, "stat:" + title), "statValue").text
        }

        function test_freshController() {
            compare(value("Total Files"), "0")
            compare(value("Total Size"), Scanner.byteCountText(0))
            compare(value("Duplicates Found"), "0")
            compare(value("Idle Files"), "0")
        }

        function test_groupedIntegersAndByteCount() {
            Bridge.setStats({ totalFiles: 2500000, totalBytes: 1500000, duplicateFiles: 1234,
                              idleFiles: 987 })
            compare(value("Total Files"), "2,500,000")
            compare(value("Total Size"), "1.5 MB")
            compare(value("Duplicates Found"), "1,234")
            compare(value("Idle Files"), "987")
        }

        function test_adaptiveColumns_data() {
            // Grid width: the window less the sidebar (270) and the column's padding (48). Five
            // would fit in the wide one; the four cards stand in one row of four instead.
            return [{ tag: "wide", width: 1512, columns: 4 },
                    { tag: "middle", width: 1100, columns: 2 },
                    { tag: "narrow", width: 900, columns: 2 }]
        }

        function test_adaptiveColumns(data) {
            dashboard.width = data.width
            const grid = H.findOne(dashboard, "statsGrid")
            tryCompare(grid, "columns", data.columns)
            verify(grid.cellWidth >= 200)
        }
    }
}
