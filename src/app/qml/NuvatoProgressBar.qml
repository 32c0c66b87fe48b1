import QtQuick
import QtQuick.Templates as T

// A determinate bar of value over total, in one tint.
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
        Rectangle {
            width: control.visualPosition * parent.width
            height: parent.height
            radius: height / 2
            color: control.tint
        }
    }
}
