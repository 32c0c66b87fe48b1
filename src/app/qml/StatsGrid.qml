import QtQuick
import Nuvato.Organize

// The four counters of the dashboard.
AdaptiveGrid {
    id: grid
    objectName: "statsGrid"

    minimumColumnWidth: 200
    columnSpacing: 16
    rowSpacing: 16

    StatCard {
        title: "Total Files"
        value: Desktop.groupedInteger(Scanner.stats.totalFiles)
        detail: "Across workspace"
        symbol: "doc.fill"
        tint: NuvatoTheme.blue
    }
    StatCard {
        title: "Total Size"
        value: Scanner.byteCountText(Scanner.stats.totalBytes)
        detail: "Scanned items"
        symbol: "externaldrive.fill"
        tint: NuvatoTheme.green
    }
    StatCard {
        title: "Duplicates Found"
        value: Desktop.groupedInteger(Scanner.stats.duplicateFiles)
        detail: "Ready for cleanup"
        symbol: "square.on.square"
        tint: NuvatoTheme.red
    }
    StatCard {
        title: "Idle Files"
        value: Desktop.groupedInteger(Scanner.stats.idleFiles)
        detail: "Not used in 6+ months"
        symbol: "clock.fill"
        tint: NuvatoTheme.amber
    }
}
