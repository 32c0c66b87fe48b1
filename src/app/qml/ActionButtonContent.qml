// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// The label of one action button: the tinted symbol tile, the title and the subtitle, each on one
// line, on a faint fill framed in the tint, and for an operation that has one the Preview control
// (the plan on the Review page, nothing changed). Its implicit width holds both texts whole; a
// narrower tile cuts them and shows them whole in a tool tip.
Rectangle {
    id: content

    property string title
    property string subtitle
    property string symbol
    property color tint
    property bool canPreview: false
    property bool previewEnabled: true
    signal previewClicked()

    implicitHeight: row.implicitHeight + 20
    implicitWidth: row.implicitWidth + 20
    radius: 12
    color: Qt.rgba(1, 1, 1, 0.04)
    border.width: 1
    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.3)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 10
        spacing: 12

        Rectangle {
            implicitWidth: 36
            implicitHeight: 36
            radius: 10
            color: Qt.rgba(content.tint.r, content.tint.g, content.tint.b, 0.2)

            SymbolImage {
                anchors.centerIn: parent
                symbol: content.symbol
                size: 18
                color: content.tint
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            ElidedText {
                objectName: "actionTitle"
                Layout.fillWidth: true
                text: content.title
                font.pixelSize: SystemStyle.subheadline
                font.bold: true
                Accessible.ignored: true
            }
            ElidedText {
                objectName: "actionSubtitle"
                Layout.fillWidth: true
                text: content.subtitle
                font.pixelSize: SystemStyle.caption2
                color: SystemStyle.secondaryText
                Accessible.ignored: true
            }
        }
        PlainButton {
            id: previewButton
            objectName: "actionPreview"
            visible: content.canPreview
            enabled: content.previewEnabled
            implicitWidth: 28
            implicitHeight: 28
            highlightRadius: 8
            text: "Preview " + content.title
            description: "Shows the plan on the Review page; nothing changes"
            onClicked: content.previewClicked()

            contentItem: Item {
                SymbolImage {
                    anchors.centerIn: parent
                    symbol: "eye"
                    size: 16
                    color: previewButton.hovered ? SystemStyle.primaryText : SystemStyle.secondaryText
                }
            }
            NuvatoToolTip {
                visible: previewButton.hovered
                text: "Preview"
            }
        }
    }
}
