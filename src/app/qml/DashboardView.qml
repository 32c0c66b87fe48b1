pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic

// The one view of the window: the sidebar beside the scrolling dashboard. The sidebar's sections
// are navigation labels only: choosing one moves the highlight and nothing else. Page Up and Down,
// Home, End and the arrow keys scroll the dashboard wherever the keyboard focus is.
Item {
    id: dashboard

    // The highlighted section's title; every launch starts at "Dashboard".
    property string selected: "Dashboard"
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
        { title: "Schedule", icon: "calendar" },
        { title: "Settings", icon: "gearshape.fill" }
    ]

    Keys.onPressed: event => {
        if (event.modifiers & ~Qt.KeypadModifier)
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

        DetailColumn {
            id: detail
            objectName: "detailColumn"
            SplitView.fillWidth: true
            quitPending: dashboard.quitPending
        }
    }
}
