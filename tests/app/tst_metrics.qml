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
        name: "MetricsCard"
        when: windowShown

        property var dashboard

        function init() {
            failOnWarning(H.qmlFaults)
            Bridge.reset()
            dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
        }

        function badge(title) {
            return H.findOne(dashboard, "badge:" + title)
        }

        function test_hiddenUntilAnOperationReports() {
            verify(!H.findOne(dashboard, "metricsCard").visible)
            Bridge.setMetrics({ operationName: "Group", elapsedSeconds: 0.1 })
            verify(H.findOne(dashboard, "metricsCard").visible)
        }

        function test_titleAndElapsed() {
            Bridge.setMetrics({ operationName: "Delete Duplicates", elapsedSeconds: 0.5 })
            compare(H.findOne(dashboard, "metricsTitle").text, "Activity Report: Delete Duplicates")
            compare(H.findOne(dashboard, "metricsElapsed").text, "Completed in 0.50s")
        }

        function test_eightBadgesInOrder() {
            Bridge.setMetrics({ operationName: "Merge", elapsedSeconds: 2, filesExamined: 10,
                                filesPerSecond: 99.6, gbPerSecond: 1.5, filesMoved: 4,
                                duplicatesTrashed: 3, appBuildsRemoved: 2,
                                spaceReclaimed: 1500000 })
            const titles = ["Throughput", "Bandwidth", "Examined", "Moved/Grouped",
                            "Duplicates Trashed", "App Builds Cleaned", "Space Reclaimed", "Warnings"]
            const values = ["100 files/s", "1.50 GB/s", "10 files", "4", "3", "2", "1.5 MB", "0"]
            for (let i = 0; i < titles.length; ++i)
                compare(badge(titles[i]).value, values[i], titles[i])
            for (let i = 1; i < titles.length; ++i) {
                const a = badge(titles[i - 1]).mapToItem(null, 0, 0)
                const b = badge(titles[i]).mapToItem(null, 0, 0)
                verify(b.y > a.y || (b.y === a.y && b.x > a.x), titles[i] + " after " + titles[i - 1])
            }
        }

        function test_warningsBadge_data() {
            return [{ tag: "none", warnings: 0, value: "0", tint: NuvatoTheme.green },
                    { tag: "three", warnings: 3, value: "3", tint: NuvatoTheme.amber }]
        }

        function test_warningsBadge(data) {
            Bridge.setMetrics({ operationName: "Merge", elapsedSeconds: 1, warningCount: data.warnings })
            compare(badge("Warnings").value, data.value)
            verify(Qt.colorEqual(badge("Warnings").tint, data.tint), String(badge("Warnings").tint))
        }

        function test_countsWithTheLocalesGrouping() {
            Bridge.setMetrics({ operationName: "Scan & Organize", elapsedSeconds: 1,
                                filesExamined: 1234567, filesMoved: 25000, duplicatesTrashed: 1000,
                                warningCount: 1200 })
            compare(badge("Examined").value, "1,234,567 files")
            compare(badge("Moved/Grouped").value, "25,000")
            compare(badge("Duplicates Trashed").value, "1,000")
            compare(badge("Warnings").value, "1,200")
        }
    }
}
