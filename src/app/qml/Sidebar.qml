// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// The sidebar column: the product title, one row per section, and the file-access card at the
// bottom. It never scrolls: a short window packs the rows closer so every entry and the card fit.
Rectangle {
    id: sidebar

    property var sections: []
    property string selected
    // Below this height the rows get less room around them.
    readonly property bool compact: height < 860
    signal sectionClicked(string title)

    function step(by) {
        const index = sections.findIndex(s => s.title === selected) + by
        if (index < 0 || index >= sections.length)
            return
        sectionClicked(sections[index].title)
        const row = sectionRows.itemAt(index)
        if (row)
            row.forceActiveFocus(Qt.TabFocusReason)
    }

    color: NuvatoTheme.sidebar
    clip: true

    ColumnLayout {
        id: column
        objectName: "sidebarColumn"
        anchors.fill: parent
        anchors.margins: 16
        spacing: sidebar.compact ? 4 : 12

        RowLayout {
            Layout.topMargin: sidebar.compact ? 2 : 10
            Layout.bottomMargin: sidebar.compact ? 8 : 10
            spacing: 12

            NuvatoLogoView {
                size: 42
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                ElidedText {
                    Layout.fillWidth: true
                    text: "Nuvato Organize"
                    font.pixelSize: SystemStyle.headline
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.Heading
                }
                ElidedText {
                    Layout.fillWidth: true
                    text: "Smart. Clean. Organized."
                    font.pixelSize: SystemStyle.caption
                    color: SystemStyle.secondaryText
                }
            }
        }

        Repeater {
            id: sectionRows
            model: sidebar.sections

            delegate: SidebarSectionButton {
                required property var modelData
                Layout.fillWidth: true
                objectName: "section:" + modelData.title
                title: modelData.title
                symbol: modelData.icon
                compact: sidebar.compact
                highlighted: modelData.title === sidebar.selected
                onClicked: sidebar.sectionClicked(modelData.title)
                // The arrow keys walk the sections, opening each page as the highlight moves.
                Keys.onUpPressed: sidebar.step(-1)
                Keys.onDownPressed: sidebar.step(1)
            }
        }

        Item {
            Layout.fillHeight: true
            Layout.minimumHeight: 4
        }

        FileAccessCard {
            objectName: "fileAccessCard"
            Layout.fillWidth: true
            compact: sidebar.compact
        }
    }
}
