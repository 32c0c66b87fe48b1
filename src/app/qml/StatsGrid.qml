// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Nuvato.Organize

// The four counters of the dashboard, under a line that says which operation and folders they
// come from.
Column {
    id: stats

    // Read by name: the controller gives the counters as a map.
    readonly property var counters: Scanner.stats

    spacing: 8

    ElidedText {
        objectName: "statsCaption"
        width: stats.width
        visible: text !== ""
        text: Desktop.resultsCaption
        font.pixelSize: SystemStyle.caption
        color: SystemStyle.secondaryText
        Accessible.name: "Figures of " + Desktop.resultsCaption
    }

    AdaptiveGrid {
        id: grid
        objectName: "statsGrid"
        width: stats.width
        minimumColumnWidth: 200
        evenRows: true
        columnSpacing: 16
        rowSpacing: 16

        StatCard {
            title: "Total Files"
            value: Scanner.countText(stats.counters.totalFiles)
            detail: "Across workspace"
            symbol: "doc.fill"
            tint: NuvatoTheme.blue
        }
        StatCard {
            title: "Total Size"
            value: Scanner.byteCountText(stats.counters.totalBytes)
            detail: "Scanned items"
            symbol: "externaldrive.fill"
            tint: NuvatoTheme.green
        }
        StatCard {
            title: "Duplicates Found"
            value: Scanner.countText(stats.counters.duplicateFiles)
            detail: "Ready for cleanup"
            symbol: "square.on.square"
            tint: NuvatoTheme.red
        }
        StatCard {
            title: "Idle Files"
            value: Scanner.countText(stats.counters.idleFiles)
            detail: "Not used in 6+ months"
            symbol: "clock.fill"
            tint: NuvatoTheme.amber
        }
    }
}
