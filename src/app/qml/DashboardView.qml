// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Nuvato.Organize

// The one view of the window: the sidebar beside the page of its highlighted section. On the
// dashboard, Page Up and Down, Home, End and the arrow keys scroll it wherever the keyboard focus
// is; on a sidebar row the arrow keys walk the sections.
Item {
    id: dashboard

    // The highlighted section's title; every launch starts at "Dashboard".
    property string selected: "Dashboard"
    // The name the Rules page starts with.
    property string rulesName: ""
    // The window quits once the running operation ends.
    property bool quitPending: false

    readonly property var sections: [
        { title: "Dashboard", icon: "rectangle.grid.2x2.fill" },
        { title: "Scan & Organize", icon: "magnifyingglass" },
        { title: "File Explorer", icon: "folder.fill" },
        { title: "Duplicates", icon: "square.on.square" },
        { title: "Large Files", icon: "archivebox.fill" },
        { title: "Idle Files", icon: "clock.fill" },
        { title: "Categories", icon: "folder.badge.gearshape" },
        { title: "Rules", icon: "slider.horizontal.3" },
        { title: "History", icon: "clock.fill" },
        { title: "Settings", icon: "gearshape.fill" }
    ]

    // A Preview control, or the Duplicates page, asks for the Review page.
    Connections {
        target: Review
        function onReviewRequested() { dashboard.selected = "Scan & Organize" }
    }

    Keys.onPressed: event => {
        if (event.modifiers & ~Qt.KeypadModifier || pages.currentIndex !== 0)
            return
        const scroll = {
            [Qt.Key_PageDown]: "pageDown", [Qt.Key_PageUp]: "pageUp",
            [Qt.Key_Home]: "top", [Qt.Key_End]: "bottom",
            [Qt.Key_Down]: "lineDown", [Qt.Key_Up]: "lineUp"
        }[event.key]
        if (scroll !== undefined) {
            detail.scroll(scroll)
            event.accepted = true
        }
    }

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal

        handle: Rectangle {
            implicitWidth: 1
            color: Qt.rgba(1, 1, 1, 0.07)
            // A wider grip than the visible line.
            containmentMask: Item {
                x: -4
                width: 9
                height: parent ? parent.height : 0
            }
        }

        Sidebar {
            objectName: "sidebar"
            SplitView.minimumWidth: 230
            SplitView.preferredWidth: 270
            SplitView.maximumWidth: 310
            sections: dashboard.sections
            selected: dashboard.selected
            onSectionClicked: title => dashboard.selected = title
        }

        StackLayout {
            id: pages
            objectName: "pages"
            SplitView.fillWidth: true
            currentIndex: Math.max(0, dashboard.sections.findIndex(s => s.title === dashboard.selected))

            DetailColumn {
                id: detail
                objectName: "detailColumn"
                quitPending: dashboard.quitPending
            }
            ReviewPage {
                objectName: "page:Scan & Organize"
            }
            FileExplorerPage {
                objectName: "page:File Explorer"
            }
            DuplicatesPage {
                objectName: "page:Duplicates"
            }
            LibraryFilesPage {
                objectName: "page:Large Files"
                title: "Large Files"
                description: "Files of " + Scanner.byteCountText(Library.largeThreshold)
                             + " or more, at every depth of the chosen folders, largest first."
                model: Library.largeFiles
                emptyText: "No file of the chosen folders is that large."
            }
            LibraryFilesPage {
                objectName: "page:Idle Files"
                title: "Idle Files"
                description: "Files not modified for more than "
                             + Math.round(Library.idleThreshold / 86400)
                             + " days, at every depth of the chosen folders, oldest first."
                model: Library.idleFiles
                emptyText: "Every file of the chosen folders was modified in the last "
                           + Math.round(Library.idleThreshold / 86400) + " days."
            }
            CategoriesPage {
                objectName: "page:Categories"
            }
            RulesPage {
                objectName: "page:Rules"
                name: dashboard.rulesName
            }
            HistoryPage {
                objectName: "page:History"
            }
            SettingsPage {
                objectName: "page:Settings"
            }
        }
    }
}
