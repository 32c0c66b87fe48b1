// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// The report of the last finished operation. Counts carry the locale's digit grouping.
GlassCard {
    id: card
    objectName: "metricsCard"

    readonly property var metrics: Scanner.hasLatestMetrics ? Scanner.latestMetrics : null

    function count(value) {
        return Scanner.countText(value)
    }

    spacing: 12
    Accessible.role: Accessible.Grouping
    Accessible.name: metricsTitle.text + ", " + metricsElapsed.text

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        SymbolImage {
            symbol: "bolt.fill"
            size: 17
            color: NuvatoTheme.green
        }
        ElidedText {
            id: metricsTitle
            objectName: "metricsTitle"
            Layout.fillWidth: true
            text: "Activity Report: " + (card.metrics ? card.metrics.operationName : "")
            font.pixelSize: SystemStyle.headline
            font.weight: Font.DemiBold
            color: NuvatoTheme.green
            Accessible.ignored: true
        }
        Text {
            id: metricsElapsed
            objectName: "metricsElapsed"
            text: "Completed in " + (card.metrics ? card.metrics.formattedElapsed : "")
            font.pixelSize: SystemStyle.caption
            color: SystemStyle.secondaryText
            Accessible.ignored: true
        }
    }

    AdaptiveGrid {
        Layout.fillWidth: true
        minimumColumnWidth: 150
        evenRows: true
        columnSpacing: 12
        rowSpacing: 12

        MetricBadge {
            title: "Throughput"
            value: card.metrics ? card.metrics.formattedFilesPerSec : ""
            symbol: "speedometer"
            tint: NuvatoTheme.blue
        }
        MetricBadge {
            title: "Bandwidth"
            value: card.metrics ? card.metrics.formattedThroughput : ""
            symbol: "arrow.up.and.down"
            tint: NuvatoTheme.cyan
        }
        MetricBadge {
            title: "Examined"
            value: card.metrics ? card.count(card.metrics.filesExamined) + " files" : ""
            symbol: "doc.text"
            tint: NuvatoTheme.amber
        }
        MetricBadge {
            title: "Moved/Grouped"
            value: card.metrics ? card.count(card.metrics.filesMoved) : ""
            symbol: "folder"
            tint: NuvatoTheme.purple
        }
        MetricBadge {
            title: "Duplicates Trashed"
            value: card.metrics ? card.count(card.metrics.duplicatesTrashed) : ""
            symbol: "trash"
            tint: NuvatoTheme.red
        }
        MetricBadge {
            title: "App Builds Cleaned"
            value: card.metrics ? card.count(card.metrics.appBuildsRemoved) : ""
            symbol: "app.badge"
            tint: NuvatoTheme.blue
        }
        MetricBadge {
            title: "Space Reclaimed"
            value: card.metrics ? card.metrics.formattedReclaimed : ""
            symbol: "externaldrive"
            tint: NuvatoTheme.green
        }
        MetricBadge {
            title: "Warnings"
            value: card.metrics ? card.count(card.metrics.warningCount) : ""
            symbol: "exclamationmark.triangle"
            tint: card.metrics && card.metrics.warningCount !== 0 ? NuvatoTheme.amber
                                                                  : NuvatoTheme.green
        }
    }
}
