// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T

// The plain button style: its label is all that is drawn, with a faint light under the pointer and
// the focus ring when the keyboard reaches it. Return, Enter and Space press it. Set the label as
// contentItem; `description` is what a screen reader says after the name.
T.Button {
    id: control

    property real highlightRadius: 10
    property string description

    hoverEnabled: true
    padding: 0
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    opacity: enabled ? 1 : 0.4

    Accessible.role: Accessible.Button
    Accessible.name: control.text
    Accessible.description: control.description
    Accessible.onPressAction: control.clicked()
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    background: Rectangle {
        radius: control.highlightRadius
        color: control.down ? Qt.rgba(1, 1, 1, 0.07)
                            : control.hovered ? Qt.rgba(1, 1, 1, 0.035) : "transparent"

        FocusRing {
            visible: control.visualFocus
            controlRadius: control.highlightRadius
        }
    }
}
