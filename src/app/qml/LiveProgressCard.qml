// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// Shown while an operation runs: its phase, the live counts and a bar. The runners report no
// share done between their start and their end, so the bar moves without a measure (and no
// percentage is shown) until a real share comes in.
GlassCard {
    id: card
    objectName: "liveProgressCard"

    property bool quitPending: false
    readonly property string phaseText: Scanner.currentPhase === "" ? "Processing..."
                                                                    : Scanner.currentPhase
    // 0.05 is where every runner starts; only a value past it measures anything.
    readonly property bool measured: Scanner.progress > 0.05 && Scanner.progress < 1
    readonly property string percentageText: Math.trunc(Scanner.progress * 100) + "%"
    // The controller's own line, the one the command line prints too.
    readonly property string countersText: Scanner.liveProgressText

    spacing: 10
    Accessible.role: Accessible.ProgressBar
    Accessible.name: card.phaseText + " " + card.countersText
                     + (card.measured ? ", " + card.percentageText : "")

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        SymbolImage {
            symbol: "hourglass"
            size: 15
        }
        ElidedText {
            objectName: "livePhase"
            Layout.fillWidth: true
            text: card.phaseText
            font.pixelSize: SystemStyle.subheadline
            font.bold: true
            Accessible.ignored: true
        }
        Text {
            objectName: "livePercentage"
            visible: card.measured
            text: card.percentageText
            font.pixelSize: SystemStyle.caption
            font.bold: true
            color: NuvatoTheme.cyan
            Accessible.ignored: true
        }
    }
    NuvatoProgressBar {
        objectName: "liveProgressBar"
        Layout.fillWidth: true
        from: 0
        to: 1.0
        value: Scanner.progress
        indeterminate: !card.measured
        tint: NuvatoTheme.cyan
        Accessible.ignored: true
    }
    ElidedText {
        objectName: "liveCounters"
        Layout.fillWidth: true
        visible: Scanner.isScanning
        text: card.countersText
        font.pixelSize: SystemStyle.caption
        color: SystemStyle.secondaryText
        Accessible.ignored: true
    }
    Text {
        objectName: "quitPendingNote"
        Layout.fillWidth: true
        visible: card.quitPending
        text: "Nuvato Organize quits when this operation ends."
        font.pixelSize: SystemStyle.caption
        color: NuvatoTheme.amber
        wrapMode: Text.WordWrap
    }
}
