import QtQuick
import QtQuick.Layouts

// The framed card that holds the dashboard's blocks: the content inset by 18 points on the card
// fill, a 1-point border, corners of radius 16, clipped. No shadow, no blur.
Rectangle {
    id: card

    default property alias content: inset.data
    property alias spacing: inset.spacing

    implicitWidth: inset.implicitWidth + 36
    implicitHeight: inset.implicitHeight + 36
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
        anchors.margins: 18
        spacing: 0
    }
}
