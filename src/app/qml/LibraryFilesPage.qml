// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// Large Files and Idle Files: the files of the chosen folders, at every depth, that pass one of
// Scan & Organize's two tests, from the walk the page starts when it opens.
Rectangle {
    id: page

    required property string title
    // The line under the title: which files are listed.
    required property string description
    required property var model
    property string emptyText

    color: NuvatoTheme.background
    Accessible.role: Accessible.Pane
    Accessible.name: title

    function look() {
        if (visible)
            Library.ensureScanned()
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
                text: page.title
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
            objectName: "libraryDescription"
            Layout.fillWidth: true
            text: page.description
            font.pixelSize: SystemStyle.body
            color: SystemStyle.secondaryText
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        LibraryStatus {
            Layout.fillWidth: true
        }

        LibraryFileList {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: Library.ready && Library.hasFolders
            model: page.model
            listName: page.title
            emptyText: page.emptyText
        }
        Item {
            Layout.fillHeight: true
            visible: !(Library.ready && Library.hasFolders)
        }
    }
}
