// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T

// The window's tool tip: the whole text, on the dark look.
T.ToolTip {
    id: control

    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 4
    implicitWidth: Math.min(implicitContentWidth + leftPadding + rightPadding, 520)
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    margins: 6
    padding: 6
    leftPadding: 9
    rightPadding: 9
    delay: 500
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
                 | T.Popup.CloseOnReleaseOutsideParent

    contentItem: Text {
        text: control.text
        // Often a path or a name from the disk: never markup.
        textFormat: Text.PlainText
        font.family: SystemStyle.fontFamily
        font.pixelSize: SystemStyle.caption
        color: SystemStyle.primaryText
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        radius: 6
        color: NuvatoTheme.toolTip
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.18)
    }
}
