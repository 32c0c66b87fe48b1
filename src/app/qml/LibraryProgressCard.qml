// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// The walk of the chosen folders under way: what it has found so far, over a moving bar.
GlassCard {
    objectName: "libraryProgress"
    spacing: 10
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "Looking through the chosen folders, " + Library.progressText

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        SymbolImage {
            symbol: "hourglass"
            size: 15
        }
        ElidedText {
            objectName: "libraryProgressText"
            Layout.fillWidth: true
            text: "Looking through the chosen folders · " + Library.progressText
            font.pixelSize: SystemStyle.subheadline
            font.bold: true
            Accessible.ignored: true
        }
    }
    NuvatoProgressBar {
        Layout.fillWidth: true
        indeterminate: true
        tint: NuvatoTheme.cyan
    }
}
