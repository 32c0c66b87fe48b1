// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// One category of the chart's legend: its colour and symbol, name, files and bytes, and its share
// of the measure shown. Pressing it lists the category's files.
PlainButton {
    id: row

    required property var modelData
    required property real measureTotal
    required property string measure
    property bool chosen: false
    property bool compact: false

    readonly property real share: measureTotal > 0 ? modelData[measure] / measureTotal : 0
    readonly property string shareText: (share * 100).toFixed(share > 0 && share < 0.1 ? 1 : 0) + "%"

    objectName: "legend:" + modelData.name
    highlightRadius: 8
    text: modelData.name
    Accessible.name: modelData.name + ", " + Scanner.countText(modelData.files)
                     + (modelData.files === 1 ? " file, " : " files, ")
                     + Scanner.byteCountText(modelData.bytes) + ", " + shareText
    description: "Lists the category's files"
    topPadding: compact ? 2 : 4
    bottomPadding: compact ? 2 : 4

    background: Rectangle {
        radius: 8
        color: row.chosen ? Qt.rgba(NuvatoTheme.primary.r, NuvatoTheme.primary.g,
                                    NuvatoTheme.primary.b, 0.3)
                          : row.hovered ? Qt.rgba(1, 1, 1, 0.04) : "transparent"
        FocusRing {
            visible: row.visualFocus
            controlRadius: 8
        }
    }

    contentItem: RowLayout {
        spacing: 10

        Rectangle {
            implicitWidth: 12
            implicitHeight: 12
            radius: 3
            color: NuvatoTheme.categoryColor(row.modelData.name)
        }
        SymbolImage {
            symbol: row.modelData.icon
            size: 14
            color: NuvatoTheme.categoryColor(row.modelData.name)
        }
        Text {
            Layout.fillWidth: true
            text: row.modelData.name
            font.pixelSize: SystemStyle.subheadline
            color: SystemStyle.primaryText
            Accessible.ignored: true
        }
        Text {
            objectName: "legendFiles"
            Layout.minimumWidth: 70
            horizontalAlignment: Text.AlignRight
            text: Scanner.countText(row.modelData.files) + (row.modelData.files === 1 ? " file"
                                                                                     : " files")
            font.pixelSize: SystemStyle.caption
            color: SystemStyle.secondaryText
            Accessible.ignored: true
        }
        Text {
            objectName: "legendBytes"
            Layout.minimumWidth: 72
            horizontalAlignment: Text.AlignRight
            text: Scanner.byteCountText(row.modelData.bytes)
            font.pixelSize: SystemStyle.caption
            font.family: SystemStyle.monospaceFamily
            color: SystemStyle.primaryText
            Accessible.ignored: true
        }
        Text {
            objectName: "legendShare"
            Layout.minimumWidth: 44
            horizontalAlignment: Text.AlignRight
            text: row.shareText
            font.pixelSize: SystemStyle.caption
            color: SystemStyle.secondaryText
            Accessible.ignored: true
        }
    }
}
