import QtQuick
import QtQuick.Controls.Basic
import Nuvato.Organize

// The detail column: the dashboard's blocks from top to bottom in a vertical scroll area. A block
// that is not shown takes no space.
Rectangle {
    id: column

    color: NuvatoTheme.background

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
                visible: Scanner.files.count > 0
            }
            ActivityFeedSection {
                width: parent.width
            }
        }
    }
}
