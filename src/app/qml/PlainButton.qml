import QtQuick
import QtQuick.Templates as T

// The plain button style: its label is all that is drawn, with a faint light under the pointer.
// Set the label as contentItem.
T.Button {
    id: control

    property real highlightRadius: 10

    hoverEnabled: true
    padding: 0
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    opacity: enabled ? 1 : 0.4

    background: Rectangle {
        radius: control.highlightRadius
        color: control.down ? Qt.rgba(1, 1, 1, 0.07)
                            : control.hovered ? Qt.rgba(1, 1, 1, 0.035) : "transparent"
        border.width: control.visualFocus ? 1 : 0
        border.color: Qt.rgba(1, 1, 1, 0.35)
    }
}
