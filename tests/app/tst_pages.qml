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
        name: "Pages"
        when: windowShown

        readonly property var titles: ["Dashboard", "Scan & Organize", "File Explorer", "Duplicates",
            "Large Files", "Idle Files", "Categories", "Rules", "History", "Settings"]

        function init() {
            failOnWarning(H.qmlFaults)
            Bridge.reset()
        }

        function pageOf(dashboard, title) {
            return title === "Dashboard" ? H.findOne(dashboard, "detailColumn")
                                         : H.findOne(dashboard, "page:" + title)
        }

        function shownPages(dashboard) {
            return titles.filter(t => pageOf(dashboard, t).visible)
        }

        function highlightedTitles(dashboard) {
            return titles.filter(t => H.findOne(dashboard, "section:" + t).highlighted)
        }

        function test_clickShowsTheSectionsPage_data() {
            return titles.map(t => ({ tag: t, section: t }))
        }

        function test_clickShowsTheSectionsPage(data) {
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
            compare(shownPages(dashboard), ["Dashboard"])

            mouseClick(H.findOne(dashboard, "section:" + data.section))

            compare(highlightedTitles(dashboard), [data.section])
            compare(shownPages(dashboard), [data.section])
            compare(Bridge.pickerRequests, 0)
        }

        function test_arrowKeysWalkTheSections() {
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
            mouseClick(H.findOne(dashboard, "section:Dashboard"))
            keyClick(Qt.Key_Up)
            compare(shownPages(dashboard), ["Dashboard"], "nothing above the first section")
            for (let i = 1; i < titles.length; ++i) {
                keyClick(Qt.Key_Down)
                compare(highlightedTitles(dashboard), [titles[i]])
                compare(shownPages(dashboard), [titles[i]])
                verify(H.findOne(dashboard, "section:" + titles[i]).activeFocus)
            }
            keyClick(Qt.Key_Down)
            compare(shownPages(dashboard), ["Settings"], "nothing below the last section")
            keyClick(Qt.Key_Up)
            compare(shownPages(dashboard), ["History"])
        }

        function test_returningToTheDashboardKeepsItsState() {
            Bridge.setNumberedFiles(3)
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
            const before = H.visibleTexts(H.findOne(dashboard, "detailColumn"))
            mouseClick(H.findOne(dashboard, "section:Rules"))
            mouseClick(H.findOne(dashboard, "section:Dashboard"))
            waitForRendering(dashboard)
            compare(H.visibleTexts(H.findOne(dashboard, "detailColumn")), before)
        }
    }
}
