// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// One copy in a duplicate group: its picture (for an image) or a file symbol, its tick, name and
// folder, size and time, the kept mark or the choice to keep it instead, and Open and Show in
// Folder. After a run nothing is left to choose: the tick and Keep are disabled and say why.
Item {
    id: member
    objectName: "duplicateMember"

    // {index, name, folder, path, url, thumbnail, size, modified, checked, kept, image, removed}
    required property var entry
    property bool locked: false
    // Why the tick and Keep cannot be used, told on hover and to a screen reader; empty when
    // nothing needs telling.
    property string lockedReason: ""
    readonly property alias tickTip: tickTip
    readonly property alias keepTip: keepTip
    signal keepChosen()
    signal tickChosen(bool checked)

    // Narrow: size and time go under the name, and the buttons show their symbols only.
    readonly property bool compact: width < 860

    implicitHeight: 52
    Accessible.role: Accessible.ListItem
    Accessible.name: member.entry.name + (member.entry.kept ? ", kept"
                                          : member.entry.removed ? ", in the Trash"
                                          : member.entry.checked ? ", goes to the Trash"
                                          : ", stays") + ", "
                     + member.entry.folder + ", " + Scanner.byteCountText(member.entry.size) + ", "
                     + member.timeText

    readonly property string timeText: member.entry.modified
        ? member.entry.modified.toLocaleDateString(Qt.locale(), Locale.ShortFormat) + " "
          + Desktop.timeOfDay(member.entry.modified)
        : ""

    RowLayout {
        anchors.fill: parent
        spacing: 10

        // A disabled control takes no hover: the reason is told from around it.
        Item {
            implicitWidth: tick.implicitWidth
            implicitHeight: tick.implicitHeight

            TickBox {
                id: tick
                objectName: "memberTick"
                anchors.fill: parent
                enabled: !member.locked
                checkState: member.entry.checked ? Qt.Checked : Qt.Unchecked
                Accessible.name: "Move " + member.entry.name + " to the Trash"
                Accessible.description: member.lockedReason
                onToggledTo: checked => member.tickChosen(checked)
            }
            HoverHandler {
                id: tickHover
            }
            NuvatoToolTip {
                id: tickTip
                visible: tickHover.hovered && !tick.enabled && member.lockedReason !== ""
                text: member.lockedReason
            }
        }
        Rectangle {
            implicitWidth: 44
            implicitHeight: 44
            radius: 8
            color: Qt.rgba(1, 1, 1, 0.05)
            clip: true

            Image {
                id: thumbnail
                objectName: "memberThumbnail"
                anchors.fill: parent
                visible: status === Image.Ready && implicitWidth > 0
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                sourceSize.width: 88
                sourceSize.height: 88
                source: member.entry.image ? "image://thumbnail/" + member.entry.thumbnail : ""
                Accessible.ignored: true
            }
            SymbolImage {
                anchors.centerIn: parent
                visible: !thumbnail.visible
                symbol: member.entry.image ? "photo" : "doc.fill"
                size: 18
                color: SystemStyle.secondaryText
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 140
            spacing: 2

            ElidedText {
                objectName: "memberName"
                Layout.fillWidth: true
                text: member.entry.name
                font.pixelSize: SystemStyle.subheadline
                font.bold: member.entry.kept
                font.strikeout: member.entry.removed === true
                color: member.entry.checked || member.entry.kept ? SystemStyle.primaryText
                                                                 : SystemStyle.secondaryText
                Accessible.ignored: true
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Text {
                    objectName: "memberInTrash"
                    visible: member.entry.removed === true
                    text: "in the Trash"
                    font.pixelSize: SystemStyle.caption
                    font.bold: true
                    color: NuvatoTheme.red
                    Accessible.ignored: true
                }
                ElidedText {
                    Layout.fillWidth: true
                    text: member.entry.folder
                    elide: Text.ElideMiddle
                    font.pixelSize: SystemStyle.caption
                    font.family: SystemStyle.monospaceFamily
                    color: SystemStyle.secondaryText
                    Accessible.ignored: true
                }
                Text {
                    visible: member.compact
                    text: Scanner.byteCountText(member.entry.size) + " \u00b7 " + member.timeText
                    font.pixelSize: SystemStyle.caption
                    color: SystemStyle.secondaryText
                    Accessible.ignored: true
                }
            }
        }
        Text {
            visible: !member.compact
            text: Scanner.byteCountText(member.entry.size)
            font.pixelSize: SystemStyle.caption
            color: SystemStyle.secondaryText
            Accessible.ignored: true
        }
        Text {
            visible: !member.compact
            Layout.preferredWidth: 130
            horizontalAlignment: Text.AlignRight
            text: member.timeText
            font.pixelSize: SystemStyle.caption
            color: SystemStyle.secondaryText
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        Item {
            Layout.preferredWidth: 64
            implicitHeight: 26

            Rectangle {
                objectName: "memberKeptMark"
                visible: member.entry.kept
                anchors.centerIn: parent
                radius: 6
                implicitWidth: keptText.implicitWidth + 14
                implicitHeight: keptText.implicitHeight + 6
                color: Qt.rgba(NuvatoTheme.green.r, NuvatoTheme.green.g, NuvatoTheme.green.b, 0.2)
                Accessible.role: Accessible.StaticText
                Accessible.name: "Kept"
                Text {
                    id: keptText
                    anchors.centerIn: parent
                    text: "Kept"
                    font.pixelSize: SystemStyle.caption
                    color: NuvatoTheme.green
                    Accessible.ignored: true
                }
            }
            BorderedButton {
                id: keepButton
                objectName: "memberKeep"
                visible: !member.entry.kept
                enabled: !member.locked
                anchors.centerIn: parent
                small: true
                text: "Keep"
                Accessible.name: "Keep " + member.entry.name + " instead"
                description: member.lockedReason
                onClicked: member.keepChosen()
            }
            HoverHandler {
                id: keepHover
            }
            NuvatoToolTip {
                id: keepTip
                visible: keepHover.hovered && keepButton.visible && !keepButton.enabled
                         && member.lockedReason !== ""
                text: member.lockedReason
            }
        }
        BorderedButton {
            id: openButton
            objectName: "memberOpen"
            small: true
            symbol: member.compact ? "arrow.up.forward.app" : ""
            text: member.compact ? "" : "Open"
            Accessible.name: "Open " + member.entry.name
            onClicked: FileManager.open(member.entry.url)

            NuvatoToolTip {
                visible: member.compact && openButton.hovered
                text: "Open"
            }
        }
        BorderedButton {
            id: showButton
            objectName: "memberShow"
            small: true
            symbol: "folder"
            text: member.compact ? "" : "Show in Folder"
            Accessible.name: "Show " + member.entry.name + " in its folder"
            onClicked: FileManager.showInFolder(member.entry.url)

            NuvatoToolTip {
                visible: member.compact && showButton.hovered
                text: "Show in Folder"
            }
        }
    }
}
