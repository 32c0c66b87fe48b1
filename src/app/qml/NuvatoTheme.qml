pragma Singleton
import QtQuick

// The palette of the window: eleven colours, fixed for the life of the program.
QtObject {
    readonly property color background: Qt.rgba(0.035, 0.055, 0.075, 1)
    readonly property color sidebar: Qt.rgba(0.06, 0.08, 0.11, 1)
    readonly property color card: Qt.rgba(1, 1, 1, 0.055)
    readonly property color border: Qt.rgba(1, 1, 1, 0.1)
    readonly property color primary: Qt.rgba(0.18, 0.38, 1, 1)
    readonly property color blue: Qt.rgba(0.18, 0.42, 1, 1)
    readonly property color green: Qt.rgba(0.15, 0.72, 0.36, 1)
    readonly property color red: Qt.rgba(0.95, 0.27, 0.31, 1)
    readonly property color amber: Qt.rgba(0.95, 0.62, 0.08, 1)
    readonly property color purple: Qt.rgba(0.68, 0.36, 0.98, 1)
    readonly property color cyan: Qt.rgba(0.12, 0.78, 0.92, 1)
}
