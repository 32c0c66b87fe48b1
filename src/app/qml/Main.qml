import QtQuick
import QtQuick.Controls.Basic

// The one window: the dashboard on the dark look, with the system's own decorations.
ApplicationWindow {
    id: window

    width: 1512
    height: 982
    minimumWidth: 900
    minimumHeight: 650
    visible: true
    title: "Nuvato Organize"
    color: NuvatoTheme.background
    font.family: SystemStyle.fontFamily
    font.pixelSize: SystemStyle.body

    DashboardView {
        anchors.fill: parent
    }
}
