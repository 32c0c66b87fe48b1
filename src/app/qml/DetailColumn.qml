// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Nuvato.Organize

// The detail column: the dashboard's blocks from top to bottom in a vertical scroll area. A block
// that is not shown takes no space. The control the keyboard focus moves to is scrolled into view.
Rectangle {
    id: column

    property bool quitPending: false
    readonly property Item focusedItem: Window.activeFocusItem

    // "pageDown", "pageUp", "lineDown", "lineUp", "top" or "bottom".
    function scroll(kind) {
        const line = 48
        const page = Math.max(line, scroller.height - line)
        const steps = { pageDown: page, pageUp: -page, lineDown: line, lineUp: -line,
                        top: -scroller.contentHeight, bottom: scroller.contentHeight }
        scrollTo(scroller.contentY + steps[kind])
    }

    function scrollTo(y) {
        scroller.contentY = Math.max(0, Math.min(y, scroller.contentHeight - scroller.height))
    }

    function ensureVisible(item) {
        let inside = false
        for (let up = item; up; up = up.parent) {
            if (up === blocks) {
                inside = true
                break
            }
        }
        if (!inside)
            return
        const margin = 16
        const top = item.mapToItem(scroller.contentItem, 0, 0).y - margin
        const bottom = top + item.height + 2 * margin
        if (top < scroller.contentY)
            scrollTo(top)
        else if (bottom > scroller.contentY + scroller.height)
            scrollTo(bottom - scroller.height)
    }

    color: NuvatoTheme.background
    onFocusedItemChanged: {
        if (column.focusedItem)
            column.ensureVisible(column.focusedItem)
    }

    Flickable {
        id: scroller
        objectName: "detailScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: blocks.height + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: NuvatoScrollBar {}

        Column {
            id: blocks
            x: 24
            y: 24
            width: scroller.width - 48
            spacing: 20

            DashboardHeader {
                width: parent.width
            }
            TargetFolderBar {
                width: parent.width
            }
            DashboardActionToolbar {
                width: parent.width
            }
            LiveProgressCard {
                width: parent.width
                visible: Scanner.isScanning
                quitPending: column.quitPending
            }
            OperationMetricsCard {
                width: parent.width
                visible: Scanner.hasLatestMetrics
            }
            StatsGrid {
                width: parent.width
            }
            FileExplorerSection {
                width: parent.width
            }
            ActivityFeedSection {
                width: parent.width
            }
        }
    }
}
