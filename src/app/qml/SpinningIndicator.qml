// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T

// The small spinning progress indicator.
T.BusyIndicator {
    id: control

    property real size: 14

    implicitWidth: size
    implicitHeight: size
    padding: 0

    contentItem: SymbolImage {
        symbol: "progress.indicator"
        size: control.size
        color: SystemStyle.secondaryText

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: control.running && control.visible
        }
    }
}
