import QtQuick
import QtQuick.Controls.Basic

// The one view of the window: the sidebar beside the scrolling dashboard. The sidebar's sections
// are navigation labels only: choosing one moves the highlight and nothing else.
Item {
    id: dashboard

    // The highlighted section's title; every launch starts at "Dashboard".
    property string selected: "Dashboard"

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
            objectName: "detailColumn"
            SplitView.fillWidth: true
        }
    }
}
