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
        name: "ScanAndOrganizeFromTheWindow"
        when: windowShown

        function rowsOf(item, name) {
            wait(30) // lets the layouts place new rows
            return H.rowsOf(item, name)
        }

        function test_scanAndOrganizeARealFolder() {
            failOnWarning(H.qmlFaults)
            const folder = Bridge.makeFolder(["report.pdf", "photo.jpg", "song.mp3", "archive.zip",
                                              "Editor.app/"])
            const dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)

            mouseClick(H.findOne(dashboard, "action:Scan & Organize"))
            compare(Bridge.pickerConfirmText, "Choose Folder")
            Bridge.respondToPicker(true, [folder])
            tryVerify(() => Scanner.hasLatestMetrics && !Scanner.isScanning, 20000)

            compare(Bridge.namesIn(folder), ["Nuvato Organized"])
            const chips = H.findAll(dashboard, "folderChip")
            compare(chips.length, 1)
            compare(chips[0].path, folder)
            // What the figures show, and from where.
            const caption = H.findOne(dashboard, "statsCaption")
            verify(caption.visible)
            verify(caption.text.startsWith("Scan & Organize · " + Desktop.folderName(folder) + " · "),
                   caption.text)
            compare(H.findOne(dashboard, "explorerCaption").text, caption.text)

            verify(H.findOne(dashboard, "fileExplorer").visible)
            compare(H.findOne(dashboard, "explorerTitle").text, "Processed Files (5)")
            const names = rowsOf(dashboard, "fileRow").map(row => row.name).sort()
            compare(names, ["Editor.app", "archive.zip", "photo.jpg", "report.pdf", "song.mp3"])
            const app = rowsOf(dashboard, "fileRow").filter(row => row.name === "Editor.app")[0]
            verify(H.findOne(app, "appDirTag").visible)

            verify(H.findOne(dashboard, "metricsCard").visible)
            compare(H.findOne(dashboard, "metricsTitle").text, "Activity Report: Scan & Organize")
            compare(H.findOne(dashboard, "badge:Examined").value, "5 files")
            compare(H.findOne(dashboard, "badge:Moved/Grouped").value, "5")
            compare(H.findOne(H.findOne(dashboard, "stat:Total Files"), "statValue").text, "5")
            verify(!H.findOne(dashboard, "liveProgressCard").visible)
            for (const title of ["Scan & Organize", "Group", "Merge", "Arrange", "Delete Duplicates",
                                 "Latest Bills"])
                verify(H.findOne(dashboard, "action:" + title).enabled)
        }
    }
}
