import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// Shown while an operation runs: its phase, the percentage (truncated toward zero) and the bar,
// and below them the engine's live counters.
GlassCard {
    id: card
    objectName: "liveProgressCard"

    readonly property string phaseText: Scanner.currentPhase === "" ? "Processing..."
                                                                    : Scanner.currentPhase
    readonly property string percentageText: Math.trunc(Scanner.progress * 100) + "%"
    readonly property string countersText: {
        const parts = [Desktop.groupedInteger(Scanner.liveItemsExamined) + " items examined",
                       Scanner.byteCountText(Scanner.liveBytesExamined) + " read"]
        if (Scanner.liveStage !== "")
            parts.push(Scanner.liveStage)
        return parts.join(" · ")
    }

    spacing: 10

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        SymbolImage {
            symbol: "hourglass"
            size: 15
        }
        Text {
            objectName: "livePhase"
            Layout.fillWidth: true
            text: card.phaseText
            font.pixelSize: SystemStyle.subheadline
            font.bold: true
            color: SystemStyle.primaryText
            elide: Text.ElideRight
        }
        Text {
            objectName: "livePercentage"
            text: card.percentageText
            font.pixelSize: SystemStyle.caption
            font.bold: true
            color: NuvatoTheme.cyan
        }
    }
    NuvatoProgressBar {
        objectName: "liveProgressBar"
        Layout.fillWidth: true
        from: 0
        to: 1.0
        value: Scanner.progress
        tint: NuvatoTheme.cyan
    }
    Text {
        objectName: "liveCounters"
        Layout.fillWidth: true
        visible: Scanner.isScanning
        text: card.countersText
        font.pixelSize: SystemStyle.caption
        color: SystemStyle.secondaryText
        elide: Text.ElideRight
    }
}
