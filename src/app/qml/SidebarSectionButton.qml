import QtQuick
import QtQuick.Layouts

// One section row of the sidebar: its symbol and title across the column's width, on the primary
// colour when it is the highlighted section.
PlainButton {
    id: control

    property string title
    property string symbol

    text: title
    highlightRadius: 10

    contentItem: Rectangle {
        implicitHeight: label.implicitHeight + 18
        implicitWidth: label.implicitWidth + 20
        radius: 10
        color: control.highlighted ? Qt.rgba(NuvatoTheme.primary.r, NuvatoTheme.primary.g,
                                              NuvatoTheme.primary.b, 0.45)
                                   : "transparent"

        RowLayout {
            id: label
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            spacing: 10

            SymbolImage {
                symbol: control.symbol
                size: 16
                color: SystemStyle.primaryText
            }
            Text {
                Layout.fillWidth: true
                text: control.title
                font.pixelSize: SystemStyle.body
                color: SystemStyle.primaryText
                elide: Text.ElideRight
            }
        }
    }
}
