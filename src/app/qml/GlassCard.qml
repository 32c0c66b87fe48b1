// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// The framed card that holds the dashboard's blocks: the content inset by 18 points on the card
// fill, a 1-point border, corners of radius 16, clipped. No shadow, no blur.
Rectangle {
    id: card

    default property alias content: inset.data
    property alias spacing: inset.spacing
    // Only the sidebar's card, on a short window, is inset less.
    property real padding: 18

    implicitWidth: inset.implicitWidth + 2 * padding
    implicitHeight: inset.implicitHeight + 2 * padding
    radius: 16
    color: NuvatoTheme.card
    border.color: NuvatoTheme.border
    border.width: 1
    clip: true

    ColumnLayout {
        id: inset
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: card.padding
        spacing: 0
    }
}
