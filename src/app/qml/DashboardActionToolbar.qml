pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// "Engine Controls": the controller's operations, in its order. Every button is disabled while an
// operation runs, and a click starts its action at once, with no confirmation step. The
// folder-based actions ask for a folder only when none is chosen; Arrange needs none. Where six
// tiles do not fit side by side with their whole texts, they wrap into equal rows.
GlassCard {
    id: toolbar
    objectName: "actionToolbar"

    spacing: 14

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        Text {
            text: "Engine Controls"
            font.pixelSize: SystemStyle.headline
            font.weight: Font.DemiBold
            color: SystemStyle.primaryText
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item {
            Layout.fillWidth: true
        }
        Row {
            objectName: "processingIndicator"
            visible: Scanner.isScanning
            spacing: 6

            SpinningIndicator {
                anchors.verticalCenter: parent.verticalCenter
                running: Scanner.isScanning
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Processing..."
                font.pixelSize: SystemStyle.caption
                color: SystemStyle.secondaryText
            }
        }
    }

    AdaptiveGrid {
        objectName: "actionGrid"
        Layout.fillWidth: true
        // Wide enough for the longest title and subtitle, never less than 175.
        minimumColumnWidth: {
            let widest = 175
            for (let i = 0; i < tiles.count; ++i) {
                const tile = tiles.itemAt(i)
                if (tile)
                    widest = Math.max(widest, Math.ceil(tile.implicitWidth))
            }
            return widest
        }
        evenRows: true
        columnSpacing: 12
        rowSpacing: 12

        Repeater {
            id: tiles
            model: Scanner.operations

            delegate: PlainButton {
                id: button
                required property var modelData
                objectName: "action:" + modelData.title
                text: modelData.title
                description: modelData.subtitle
                highlightRadius: 12
                enabled: !Scanner.isScanning
                onClicked: {
                    const name = button.modelData.name
                    if (button.modelData.needsFolders) {
                        Desktop.runActionWithFolder(urls => Scanner.startOperation(name, urls))
                    } else {
                        Scanner.startOperation(name, [])
                    }
                }

                contentItem: ActionButtonContent {
                    title: button.modelData.title
                    subtitle: button.modelData.subtitle
                    symbol: button.modelData.symbol
                    tint: NuvatoTheme[button.modelData.tint]
                }
            }
        }
    }
}
