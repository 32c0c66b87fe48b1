// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T

// The bordered button of the window: a framed label with an optional leading symbol. The small
// control size has less padding and the caption font. Return, Enter and Space press it.
T.Button {
    id: control

    property string symbol
    property bool small: false
    property string description

    hoverEnabled: true
    topPadding: small ? 4 : 7
    bottomPadding: small ? 4 : 7
    leftPadding: small ? 9 : 13
    rightPadding: small ? 9 : 13
    font.family: SystemStyle.fontFamily
    font.pixelSize: small ? SystemStyle.caption : SystemStyle.body
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    opacity: enabled ? 1 : 0.4

    Accessible.role: Accessible.Button
    Accessible.name: control.text
    Accessible.description: control.description
    Accessible.onPressAction: control.clicked()
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    contentItem: Row {
        spacing: control.small ? 5 : 7

        SymbolImage {
            visible: control.symbol !== ""
            anchors.verticalCenter: parent.verticalCenter
            symbol: control.symbol
            size: Math.round(control.font.pixelSize * 1.15)
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: SystemStyle.primaryText
            Accessible.ignored: true
        }
    }

    background: Rectangle {
        radius: control.small ? 6 : 8
        color: control.down ? Qt.rgba(1, 1, 1, 0.17)
                            : control.hovered ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(1, 1, 1, 0.08)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.14)

        FocusRing {
            visible: control.visualFocus
            controlRadius: control.small ? 6 : 8
        }
    }
}
