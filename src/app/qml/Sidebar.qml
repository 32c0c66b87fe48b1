import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The sidebar column: the product title, one row per section, and the Full Disk Access reminder at
// the bottom. Where it fits, it does not scroll; a window shorter than the column (the minimum
// height is) can scroll it, so the reminder's button stays reachable.
Rectangle {
    id: sidebar

    property var sections: []
    property string selected
    signal sectionClicked(string title)

    color: NuvatoTheme.sidebar
    clip: true

    Flickable {
        id: scroller
        objectName: "sidebarScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 32)
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds

        ScrollBar.vertical: NuvatoScrollBar {}

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: scroller.width - 32
            height: scroller.contentHeight - 32
            spacing: 12

            RowLayout {
                Layout.topMargin: 10
                Layout.bottomMargin: 10
                spacing: 12

                NuvatoLogoView {
                    size: 42
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Text {
                        Layout.fillWidth: true
                        text: "Nuvato Organize"
                        font.pixelSize: SystemStyle.headline
                        font.weight: Font.DemiBold
                        color: SystemStyle.primaryText
                        elide: Text.ElideRight
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "Smart. Clean. Organized."
                        font.pixelSize: SystemStyle.caption
                        color: SystemStyle.secondaryText
                        elide: Text.ElideRight
                    }
                }
            }

            Repeater {
                model: sidebar.sections

                delegate: SidebarSectionButton {
                    required property var modelData
                    Layout.fillWidth: true
                    objectName: "section:" + modelData.title
                    title: modelData.title
                    symbol: modelData.icon
                    highlighted: modelData.title === sidebar.selected
                    onClicked: sidebar.sectionClicked(modelData.title)
                }
            }

            Item {
                Layout.fillHeight: true
            }

            FullDiskAccessCard {
                Layout.fillWidth: true
            }
        }
    }
}
