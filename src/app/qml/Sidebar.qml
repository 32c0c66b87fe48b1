import QtQuick
import QtQuick.Layouts

// The sidebar column: the product title, one row per section, and the Full Disk Access reminder at
// the bottom. It does not scroll.
Rectangle {
    id: sidebar

    property var sections: []
    property string selected
    signal sectionClicked(string title)

    color: NuvatoTheme.sidebar
    clip: true

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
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
