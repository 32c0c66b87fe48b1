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

    Component {
        id: sizedDashboardComponent
        DashboardView {}
    }

    TestCase {
        name: "Sidebar"
        when: windowShown

        readonly property var titles: ["Dashboard", "Scan & Organize", "File Explorer", "Duplicates",
            "Large Files", "Idle Files", "Categories", "Rules", "History", "Settings"]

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

        // Unconfined, the program reads whatever the user's account can: one quiet tile, a green
        // dot and no button.
        function test_unconfinedAccessIsOneQuietTile() {
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
            const card = H.findOne(dashboard, "fileAccessCard")
            const texts = H.visibleTexts(card)
            compare(texts, ["Full file access",
                            "Reads and organizes every folder your account can open."])
            verify(Qt.colorEqual(H.findOne(card, "fileAccessDot").color, NuvatoTheme.green))
            compare(H.findVisible(card, "openPermissions").length, 0)
        }

        function test_sandboxedAccess_data() {
            return [{ tag: "Flatpak with a settings page", sandbox: "flatpak", canOpen: true,
                      explanation: "Runs in a Flatpak sandbox" },
                    { tag: "Flatpak without one", sandbox: "flatpak", canOpen: false,
                      explanation: "Runs in a Flatpak sandbox",
                      steps: "flatpak override --user --filesystem=home io.github.nuvato.Organize" },
                    { tag: "Snap without one", sandbox: "snap", canOpen: false,
                      explanation: "Runs as a Snap",
                      steps: "snap connect io.github.nuvato.Organize:removable-media" }]
        }

        // In a sandbox: an amber dot, why, and the way to more access.
        function test_sandboxedAccess(data) {
            Bridge.setSandbox(data.sandbox, data.canOpen)
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
            const card = H.findOne(dashboard, "fileAccessCard")
            compare(H.findOne(card, "fileAccessTitle").text, "Limited file access")
            verify(Qt.colorEqual(H.findOne(card, "fileAccessDot").color, NuvatoTheme.amber))
            verify(H.findOne(card, "fileAccessExplanation").text.startsWith(data.explanation))
            const button = H.findOne(card, "openPermissions")
            compare(button.visible, data.canOpen)
            compare(H.findOne(card, "fileAccessSteps").visible, !data.canOpen)
            if (data.canOpen) {
                const opened = Bridge.settingsOpened
                mouseClick(button)
                compare(Bridge.settingsOpened, opened + 1)
            } else {
                verify(H.findOne(card, "fileAccessSteps").text.indexOf(data.steps) >= 0,
                       H.findOne(card, "fileAccessSteps").text)
            }
        }

        function test_everyEntryAndTheCardFitWithoutScrolling_data() {
            return [{ tag: "default 1512 x 982", width: 1512, height: 982, sandbox: "" },
                    { tag: "1100 x 760", width: 1100, height: 760, sandbox: "" },
                    { tag: "minimum 900 x 650", width: 900, height: 650, sandbox: "" },
                    { tag: "minimum, sandboxed", width: 900, height: 650, sandbox: "flatpak" }]
        }

        // The sidebar has no scroll area: at every size down to the minimum, every section and the
        // whole access card lie inside it, one below the other.
        function test_everyEntryAndTheCardFitWithoutScrolling(data) {
            Bridge.setSandbox(data.sandbox, true)
            const dashboard = createTemporaryObject(sizedDashboardComponent, root,
                                                    { width: data.width, height: data.height })
            waitForRendering(dashboard)
            const sidebar = H.findOne(dashboard, "sidebar")
            let bottom = 0
            for (const title of titles) {
                const row = H.findOne(dashboard, "section:" + title)
                const top = row.mapToItem(sidebar, 0, 0).y
                verify(top >= bottom, title + " below the row before")
                bottom = top + row.height
            }
            const card = H.findOne(dashboard, "fileAccessCard")
            const cardTop = card.mapToItem(sidebar, 0, 0).y
            verify(cardTop >= bottom, "the card below the last section")
            verify(cardTop + card.height <= sidebar.height, "the card ends inside the sidebar: "
                   + (cardTop + card.height) + " of " + sidebar.height)
        }
    }
}
