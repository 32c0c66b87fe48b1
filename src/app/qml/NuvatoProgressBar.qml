// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T

// A bar of value over total, in one tint; without a measure (indeterminate), a short stretch of
// the tint sweeps across it.
T.ProgressBar {
    id: control

    property color tint: NuvatoTheme.cyan

    implicitWidth: 200
    implicitHeight: 6

    background: Rectangle {
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.1)
    }
    contentItem: Item {
        clip: true

        Rectangle {
            objectName: "progressFill"
            visible: !control.indeterminate
            width: control.visualPosition * parent.width
            height: parent.height
            radius: height / 2
            color: control.tint
        }
        Rectangle {
            objectName: "progressSweep"
            visible: control.indeterminate
            width: Math.max(24, parent.width * 0.28)
            height: parent.height
            radius: height / 2
            color: control.tint

            XAnimator on x {
                from: -control.width * 0.28
                to: control.width
                duration: 1400
                loops: Animation.Infinite
                running: control.indeterminate && control.visible
            }
        }
    }
}
