import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// "Engine Controls": the six actions. Every button is disabled while an operation runs, and a
// click starts its action at once, with no confirmation step. The folder-based actions ask for a
// folder only when none is chosen; Arrange needs none.
GlassCard {
    id: toolbar
    objectName: "actionToolbar"

    readonly property var actions: [
        { title: "Scan & Organize", subtitle: "Sort files & apps", icon: "sparkles",
          tint: NuvatoTheme.primary, run: urls => Scanner.scanAndOrganize(urls) },
        { title: "Group", subtitle: "Type & name families", icon: "rectangle.3.group",
          tint: NuvatoTheme.cyan, run: urls => Scanner.groupFiles(urls) },
        { title: "Merge", subtitle: "Files, folders & apps", icon: "arrow.triangle.merge",
          tint: NuvatoTheme.purple, run: urls => Scanner.mergeFiles(urls) },
        { title: "Arrange", subtitle: "Sort A → Z (Dirs first)",
          icon: "arrow.up.and.down.text.horizontal", tint: NuvatoTheme.blue, run: null },
        { title: "Delete Duplicates", subtitle: "Trash exact duplicates", icon: "trash.fill",
          tint: NuvatoTheme.red, run: urls => Scanner.deleteDuplicates(urls) },
        { title: "Latest Bills", subtitle: "Keep latest per period", icon: "banknote.fill",
          tint: NuvatoTheme.green, run: urls => Scanner.organizeLatestBills(urls) }
    ]

    spacing: 14

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        Text {
            text: "Engine Controls"
            font.pixelSize: SystemStyle.headline
            font.weight: Font.DemiBold
            color: SystemStyle.primaryText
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
        Layout.fillWidth: true
        minimumColumnWidth: 175
        columnSpacing: 12
        rowSpacing: 12

        Repeater {
            model: toolbar.actions

            delegate: PlainButton {
                id: button
                required property var modelData
                objectName: "action:" + modelData.title
                text: modelData.title
                highlightRadius: 12
                enabled: !Scanner.isScanning
                onClicked: {
                    if (modelData.run === null) {
                        Scanner.arrangeDisplayedFiles()
                    } else {
                        Desktop.runActionWithFolder(modelData.run)
                    }
                }

                contentItem: ActionButtonContent {
                    title: button.modelData.title
                    subtitle: button.modelData.subtitle
                    symbol: button.modelData.icon
                    tint: button.modelData.tint
                }
            }
        }
    }
}
