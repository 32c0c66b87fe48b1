// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// Categories: where the chosen folders' bytes and files go, by the nine categories, as a chart
// with its legend and totals, from the same walk as Large Files and Idle Files. Choosing a
// category lists its files.
Rectangle {
    id: page

    // What the chart measures: "bytes" or "files".
    property string measure: "bytes"
    // A short window: a smaller chart and tighter legend, so the files of a category still fit.
    readonly property bool compact: height < 760

    color: NuvatoTheme.background
    Accessible.role: Accessible.Pane
    Accessible.name: "Categories"

    function look() {
        if (visible)
            Library.ensureScanned()
    }
    function choose(name) {
        Library.chosenCategory = Library.chosenCategory === name ? "" : name
    }

    onVisibleChanged: look()
    Component.onCompleted: look()
    Connections {
        target: Library
        function onReadyChanged() { page.look() }
        function onFoldersChanged() { page.look() }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Text {
                Layout.fillWidth: true
                text: "Categories"
                font.pixelSize: SystemStyle.largeTitle
                font.weight: Font.Bold
                color: SystemStyle.primaryText
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            BorderedButton {
                objectName: "libraryRefresh"
                visible: Library.hasFolders
                enabled: !Library.scanning
                small: true
                text: "Refresh"
                description: "Looks through the chosen folders again"
                onClicked: Library.refresh()
            }
        }
        Text {
            Layout.fillWidth: true
            text: "Every file of the chosen folders, at every depth, by the category its name "
                  + "gives. Choose a category to list its files."
            font.pixelSize: SystemStyle.body
            color: SystemStyle.secondaryText
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        LibraryStatus {
            Layout.fillWidth: true
        }

        GlassCard {
            objectName: "categoriesCard"
            Layout.fillWidth: true
            visible: Library.ready && Library.hasFolders
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    objectName: "categoriesTotals"
                    Layout.fillWidth: true
                    text: Scanner.countText(Library.totalFiles)
                          + (Library.totalFiles === 1 ? " file · " : " files · ")
                          + Scanner.byteCountText(Library.totalBytes)
                    font.pixelSize: SystemStyle.headline
                    font.weight: Font.DemiBold
                    color: SystemStyle.primaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "In all: " + text
                }
                Text {
                    text: "Measure"
                    font.pixelSize: SystemStyle.caption
                    color: SystemStyle.secondaryText
                }
                BorderedButton {
                    objectName: "measure:bytes"
                    small: true
                    symbol: page.measure === "bytes" ? "checkmark.circle.fill" : ""
                    text: "Size"
                    Accessible.name: "Chart by size" + (page.measure === "bytes" ? ", shown" : "")
                    onClicked: page.measure = "bytes"
                }
                BorderedButton {
                    objectName: "measure:files"
                    small: true
                    symbol: page.measure === "files" ? "checkmark.circle.fill" : ""
                    text: "Files"
                    Accessible.name: "Chart by number of files"
                                     + (page.measure === "files" ? ", shown" : "")
                    onClicked: page.measure = "files"
                }
            }

            // Side by side where there is room, the legend under the chart where there is not.
            GridLayout {
                Layout.fillWidth: true
                columns: width >= chart.Layout.preferredWidth + columnSpacing + 340 ? 2 : 1
                columnSpacing: 28
                rowSpacing: 12

                CategoryChart {
                    id: chart
                    objectName: "categoryChart"
                    Layout.alignment: Qt.AlignHCenter | Qt.AlignVCenter
                    Layout.preferredWidth: page.compact ? 160 : 240
                    Layout.preferredHeight: Layout.preferredWidth
                    categories: Library.categories
                    measure: page.measure
                    chosen: Library.chosenCategory
                    onSliceClicked: name => page.choose(name)
                }
                // A positioner, not a layout: the rows are made anew at every scan.
                Column {
                    objectName: "categoryLegend"
                    Layout.fillWidth: true
                    spacing: 0
                    Accessible.role: Accessible.List
                    Accessible.name: "Categories"

                    Repeater {
                        model: Library.categories
                        delegate: CategoryLegendRow {
                            width: parent ? parent.width : 0
                            measureTotal: chart.total
                            measure: page.measure
                            compact: page.compact
                            chosen: Library.chosenCategory === modelData.name
                            onClicked: page.choose(modelData.name)
                        }
                    }
                }
            }
        }

        LibraryFileList {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 120
            visible: Library.ready && Library.hasFolders && Library.chosenCategory !== ""
            model: Library.categoryFiles
            listName: Library.chosenCategory
            emptyText: "No file of the chosen folders is in " + Library.chosenCategory + "."
        }
        Item {
            Layout.fillHeight: true
            visible: !(Library.ready && Library.hasFolders && Library.chosenCategory !== "")
        }
    }
}
