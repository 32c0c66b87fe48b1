// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Nuvato.Organize

// A sortable list of files from the walk of the chosen folders, with each file's actions. The
// list is a model: only the rows in view exist, however many files it holds.
ColumnLayout {
    id: list

    required property var model
    // What the list is called, for a screen reader ("Large files").
    property string listName
    property string emptyText

    spacing: 10

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        Text {
            objectName: "libraryListSummary"
            Layout.fillWidth: true
            text: Scanner.countText(list.model.count) + (list.model.count === 1 ? " file · "
                                                                                : " files · ")
                  + Scanner.byteCountText(list.model.totalBytes)
            font.pixelSize: SystemStyle.headline
            font.weight: Font.DemiBold
            color: SystemStyle.primaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: list.listName + ": " + text
        }
        Text {
            text: "Sort by"
            font.pixelSize: SystemStyle.caption
            color: SystemStyle.secondaryText
        }
        SortButton {
            key: "size"
            text: "Size"
            model: list.model
        }
        SortButton {
            key: "time"
            text: "Modified"
            model: list.model
        }
        SortButton {
            key: "name"
            text: "Name"
            model: list.model
        }
    }

    Text {
        objectName: "libraryListEmpty"
        Layout.fillWidth: true
        visible: list.model.count === 0
        text: list.emptyText
        font.pixelSize: SystemStyle.body
        color: SystemStyle.secondaryText
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    ListView {
        id: view
        objectName: "libraryList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        visible: list.model.count > 0
        clip: true
        spacing: 6
        model: list.model
        keyNavigationEnabled: true
        activeFocusOnTab: true
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        Accessible.role: Accessible.List
        Accessible.name: list.listName

        ScrollBar.vertical: NuvatoScrollBar {}

        delegate: LibraryFileRow {
            width: view.width
            onTrashRequested: row => Library.moveToTrash(list.model, [row])
        }

        // The keyboard starts on the first row; Delete moves the row it is on to the Trash.
        onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
        Keys.onDeletePressed: {
            const item = view.currentItem as LibraryFileRow
            if (item !== null && !item.inReference)
                Library.moveToTrash(list.model, [view.currentIndex])
        }
    }

    // With no rows the list takes the room, so the page's blocks above stay together at the top.
    Item {
        Layout.fillHeight: true
        visible: !view.visible
    }
}
