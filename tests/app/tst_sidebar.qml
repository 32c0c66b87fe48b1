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

    Component {
        id: sizedDashboardComponent
        DashboardView {}
    }

    TestCase {
        name: "Sidebar"
        when: windowShown

        readonly property var titles: ["Dashboard", "Scan & Organize", "File Explorer", "Duplicates",
            "Large Files", "Idle Files", "Categories", "Rules", "Schedule", "Settings"]

        function init() {
            failOnWarning(H.qmlFaults)
            Bridge.reset()
        }

        function highlightedTitles(dashboard) {
            return titles.filter(t => H.findOne(dashboard, "section:" + t).highlighted)
        }

        function test_tenSectionsInOrderStartingAtDashboard() {
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
            const sectionRows = titles.map(t => H.findOne(dashboard, "section:" + t))
            for (let i = 1; i < sectionRows.length; ++i)
                verify(sectionRows[i].mapToItem(null, 0, 0).y > sectionRows[i - 1].mapToItem(null, 0, 0).y,
                       titles[i] + " below " + titles[i - 1])
            compare(highlightedTitles(dashboard), ["Dashboard"])
        }

        function test_clickMovesOnlyTheHighlight_data() {
            return [{ tag: "Settings", section: "Settings" },
                    { tag: "Duplicates", section: "Duplicates" },
                    { tag: "Scan & Organize", section: "Scan & Organize" }]
        }

        function test_clickMovesOnlyTheHighlight(data) {
            Bridge.setNumberedFiles(3)
            Bridge.setMetrics({ operationName: "Group", elapsedSeconds: 0.2 })
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
            const detail = H.findOne(dashboard, "detailColumn")
            const before = H.visibleTexts(detail)
            const activityBefore = H.findVisible(dashboard, "activityRow").length

            mouseClick(H.findOne(dashboard, "section:" + data.section))

            compare(highlightedTitles(dashboard), [data.section])
            compare(dashboard.selected, data.section)
            compare(H.findOne(dashboard, "detailColumn"), detail)
            compare(H.visibleTexts(detail), before)
            compare(H.findVisible(dashboard, "activityRow").length, activityBefore)
            compare(Bridge.pickerRequests, 0)
        }

        function test_fullDiskAccessButtonAsksTheDesktop() {
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
            const texts = H.visibleTexts(H.findOne(dashboard, "sidebar"))
            verify(texts.indexOf("Full Disk Access") >= 0)
            verify(texts.indexOf("Grant in System Settings to scan protected user locations.") >= 0)
            const opened = Bridge.settingsOpened
            mouseClick(H.findOne(dashboard, "openFullDiskAccess"))
            compare(Bridge.settingsOpened, opened + 1)
        }
    
        function test_scrollingAtTheDefaultAndTheMinimumHeight_data() {
            return [{ tag: "default 1512 x 982", width: 1512, height: 982, sidebarScrolls: false },
                    { tag: "minimum 900 x 650", width: 900, height: 650, sidebarScrolls: true }]
        }

        // The detail column scrolls once the dashboard is taller than the window; the sidebar only
        // when the window is shorter than its own column, which the minimum height is.
        function test_scrollingAtTheDefaultAndTheMinimumHeight(data) {
            Bridge.setNumberedFiles(30)
            Bridge.setMetrics({ operationName: "Group", elapsedSeconds: 0.2 })
            const dashboard = createTemporaryObject(sizedDashboardComponent, root,
                                                    { width: data.width, height: data.height })
            waitForRendering(dashboard)
            const detail = H.findOne(dashboard, "detailScroller")
            verify(detail.contentHeight > detail.height)
            const sidebar = H.findOne(dashboard, "sidebarScroller")
            compare(sidebar.interactive, data.sidebarScrolls)
            if (data.sidebarScrolls) {
                sidebar.contentY = sidebar.contentHeight - sidebar.height
                waitForRendering(dashboard)
                const button = H.findOne(dashboard, "openFullDiskAccess")
                const bottom = button.mapToItem(sidebar, 0, button.height).y
                verify(bottom <= sidebar.height, "the reminder's button can be scrolled into view")
            }
        }
    }
}
