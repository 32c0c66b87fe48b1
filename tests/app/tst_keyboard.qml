// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtTest
import Nuvato.Organize
import Nuvato.Test
import "helpers.js" as H

// The dashboard with the keyboard alone: the order Tab visits the controls in, Return, Enter and
// Space on them, the focus ring, and the scrolling that keeps the focused control in view.
Item {
    id: root
    width: 1512
    height: 1400

    Component {
        id: dashboardComponent
        DashboardView {
            focus: true
        }
    }

    TestCase {
        name: "Keyboard"
        when: windowShown

        readonly property var sections: ["Dashboard", "Scan & Organize", "File Explorer",
            "Duplicates", "Large Files", "Idle Files", "Categories", "Rules", "History", "Settings"]
        readonly property var actions: ["Scan & Organize", "Group", "Merge", "Arrange",
            "Delete Duplicates", "Latest Bills"]
        property var dashboard

        function init() {
            failOnWarning(H.qmlFaults)
            Bridge.reset()
        }

        function open(width, height) {
            dashboard = createTemporaryObject(dashboardComponent, root,
                                              { width: width, height: height })
            dashboard.forceActiveFocus()
            waitForRendering(dashboard)
        }

        function focused() {
            return root.Window.activeFocusItem
        }

        // Tabs from the start and names each control reached, until the focus comes round again.
        function tabOrder() {
            const names = []
            for (let i = 0; i < 60; ++i) {
                keyClick(Qt.Key_Tab)
                const item = focused()
                if (names.length > 0 && item.objectName === names[0])
                    break
                names.push(item.objectName)
            }
            return names
        }

        function test_tabFollowsReadingOrder() {
            Bridge.setSelectedFolders(["/srv/a/Reports", "/srv/a/Bills"])
            Bridge.setNumberedFiles(3)
            for (let i = 0; i < 12; ++i)
                Bridge.addActivity("Entry " + i, "", "info")
            Bridge.setSandbox("flatpak", true)
            open(1512, 1400)
            const expected = sections.map(t => "section:" + t)
                .concat(["openPermissions", "removeFolder", "removeFolder", "targetFolderButton"])
                // Each action that has a preview is followed by its Preview control.
                .concat(actions.reduce((names, t) => names.concat(
                    t === "Arrange" ? ["action:" + t] : ["action:" + t, "actionPreview"]), []))
                .concat(["arrangeButton", "feedExpander"])
            compare(tabOrder(), expected)
        }

        function test_keysPressTheFocusedAction_data() {
            return [{ tag: "Return", key: Qt.Key_Return },
                    { tag: "Enter", key: Qt.Key_Enter },
                    { tag: "Space", key: Qt.Key_Space }]
        }

        function test_keysPressTheFocusedAction(data) {
            open(1512, 1400)
            const requests = Bridge.pickerRequests
            const button = H.findOne(dashboard, "action:Delete Duplicates")
            button.forceActiveFocus(Qt.TabFocusReason)
            keyClick(data.key)
            compare(Bridge.pickerRequests, requests + 1)
            compare(Bridge.pickerConfirmText, "Choose Folder")
            Bridge.respondToPicker(false)
        }

        function test_focusComesBackToTheActionWhenItsRunEnds() {
            Bridge.setSelectedFolders(["/srv/a/Reports"])
            open(1512, 1400)
            const button = H.findOne(dashboard, "action:Group")
            button.forceActiveFocus(Qt.TabFocusReason)
            Bridge.setScanning(true, 0.05, "Scanning...")
            verify(!button.activeFocus)
            Bridge.setScanning(false, 1.0, "")
            tryVerify(() => button.activeFocus)
            tryVerify(() => button.visualFocus, 1000, "with its focus ring, as the keyboard left it")

            // Focus the user moved elsewhere during the run stays there.
            Bridge.setScanning(true, 0.05, "Scanning...")
            const section = H.findOne(dashboard, "section:Rules")
            section.forceActiveFocus(Qt.TabFocusReason)
            Bridge.setScanning(false, 1.0, "")
            wait(50)
            verify(section.activeFocus)
        }

        function test_returnOnASectionMovesTheHighlight() {
            open(1512, 1400)
            H.findOne(dashboard, "section:Rules").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            compare(dashboard.selected, "Rules")
        }

        // Relative luminance and contrast as the accessibility guidelines define them.
        function luminance(c) {
            const lin = v => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
            return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b)
        }
        function over(top, bottom) {
            return Qt.rgba(top.r * top.a + bottom.r * (1 - top.a), top.g * top.a + bottom.g * (1 - top.a),
                           top.b * top.a + bottom.b * (1 - top.a), 1)
        }
        function contrast(a, b) {
            const la = luminance(a), lb = luminance(b)
            return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
        }

        function test_focusRingIsVisibleAgainstEveryBackground() {
            open(1512, 1400)
            const button = H.findOne(dashboard, "action:Group")
            button.forceActiveFocus(Qt.TabFocusReason)
            const rings = H.findAll(button, "").filter(i => i.border !== undefined
                                                         && i.border.width >= 2 && i.visible)
            compare(rings.length, 1)
            const ring = NuvatoTheme.focusRing
            const card = over(NuvatoTheme.card, NuvatoTheme.background)
            const backgrounds = [NuvatoTheme.background, NuvatoTheme.sidebar, card,
                                 over(Qt.rgba(NuvatoTheme.primary.r, NuvatoTheme.primary.g,
                                              NuvatoTheme.primary.b, 0.45), NuvatoTheme.sidebar)]
            for (const tint of [NuvatoTheme.primary, NuvatoTheme.cyan, NuvatoTheme.purple,
                                NuvatoTheme.blue, NuvatoTheme.red, NuvatoTheme.green])
                backgrounds.push(over(Qt.rgba(tint.r, tint.g, tint.b, 0.2), card))
            for (const background of backgrounds)
                verify(contrast(ring, background) >= 3, String(background) + ": "
                       + contrast(ring, background).toFixed(2))
            // Only for focus that came from the keyboard.
            mouseClick(H.findOne(dashboard, "section:Rules"))
            compare(H.findAll(button, "").filter(i => i.border !== undefined
                                                   && i.border.width >= 2 && i.visible).length, 0)
        }

        function inView(item) {
            const scroller = H.findOne(dashboard, "detailScroller")
            const top = item.mapToItem(scroller, 0, 0).y
            return top >= 0 && top + item.height <= scroller.height
        }

        // At the minimum size the dashboard is taller than the window: Tab into the lower blocks
        // scrolls them into view, and going back scrolls back up.
        function test_focusScrollsIntoViewAtTheMinimumSize() {
            Bridge.setNumberedFiles(30)
            Bridge.setMetrics({ operationName: "Group", elapsedSeconds: 0.2 })
            open(900, 650)
            const scroller = H.findOne(dashboard, "detailScroller")
            verify(scroller.contentHeight > scroller.height)
            compare(scroller.contentY, 0)
            const arrange = H.findOne(dashboard, "arrangeButton")
            verify(!inView(arrange))
            arrange.forceActiveFocus(Qt.TabFocusReason)
            tryVerify(() => inView(arrange))
            verify(scroller.contentY > 0)
            const folderButton = H.findOne(dashboard, "targetFolderButton")
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            for (let i = 0; i < 14 && focused() !== folderButton; ++i)
                keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            compare(focused(), folderButton)
            tryVerify(() => inView(folderButton))
        }

        function test_keysScrollTheDashboard() {
            Bridge.setNumberedFiles(30)
            open(900, 650)
            const scroller = H.findOne(dashboard, "detailScroller")
            const bottom = scroller.contentHeight - scroller.height
            keyClick(Qt.Key_PageDown)
            verify(scroller.contentY > 0)
            const afterPage = scroller.contentY
            keyClick(Qt.Key_Down)
            verify(scroller.contentY > afterPage)
            keyClick(Qt.Key_End)
            compare(scroller.contentY, bottom)
            keyClick(Qt.Key_Up)
            verify(scroller.contentY < bottom)
            keyClick(Qt.Key_PageUp)
            keyClick(Qt.Key_Home)
            compare(scroller.contentY, 0)
            // Also while a sidebar row has the focus.
            H.findOne(dashboard, "section:Rules").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_End)
            compare(scroller.contentY, bottom)
        }
    }
}
