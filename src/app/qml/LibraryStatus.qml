// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// What the walk of the chosen folders is doing, for the pages that show its result: no folder yet
// (with a button to choose one), the walk with its live counts, or the folders the result is of
// and what could not be read.
ColumnLayout {
    id: status
    objectName: "libraryStatus"

    spacing: 10

    Text {
        objectName: "libraryNoFolder"
        Layout.fillWidth: true
        visible: !Library.hasFolders
        text: "No folder chosen yet. Choose the folders to look through: nothing in them is "
              + "changed by looking."
        font.pixelSize: SystemStyle.body
        color: SystemStyle.secondaryText
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    BorderedButton {
        objectName: "libraryChooseFolder"
        visible: !Library.hasFolders
        symbol: "folder.badge.plus"
        text: "Select Folder"
        onClicked: Desktop.chooseTargetFolder()
    }

    // Made only while the walk runs, so its moving bar costs nothing otherwise.
    Loader {
        Layout.fillWidth: true
        active: Library.scanning
        visible: active
        source: Qt.resolvedUrl("LibraryProgressCard.qml")
    }
    ElidedText {
        objectName: "libraryFolders"
        Layout.fillWidth: true
        visible: Library.ready && Library.hasFolders
        text: "In " + Library.foldersText + " · every depth, hidden items left out"
        font.pixelSize: SystemStyle.caption
        color: SystemStyle.secondaryText
        elide: Text.ElideMiddle
    }
    Text {
        objectName: "libraryWarnings"
        Layout.fillWidth: true
        visible: Library.ready && Library.warningCount > 0
        text: Scanner.countText(Library.warningCount)
              + (Library.warningCount === 1 ? " item" : " items")
              + " could not be read; what is in them is not counted."
        font.pixelSize: SystemStyle.caption
        color: NuvatoTheme.amber
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
