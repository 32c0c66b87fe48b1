// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Nuvato.Organize

// A ring of the nine categories, each slice in its category's colour and as wide as its share of
// the measure (bytes or files), with the total in the middle. Clicking a slice chooses its
// category.
Item {
    id: chart

    // Library.categories: name, icon, files, bytes, in the dashboard's order.
    required property var categories
    // "bytes" or "files".
    property string measure: "bytes"
    property string chosen

    readonly property real total: categories.reduce((sum, c) => sum + c[measure], 0)
    // The slices with their angles, from the top, clockwise; categories with nothing take none.
    readonly property var slices: {
        const out = []
        let start = -90
        for (const c of categories) {
            const value = c[measure]
            const sweep = total > 0 ? 360 * value / total : 0
            out.push({ name: c.name, value: value, start: start, sweep: sweep })
            start += sweep
        }
        return out
    }
    readonly property real outer: Math.min(width, height) / 2 - 4
    readonly property real inner: outer * 0.62

    signal sliceClicked(string name)

    implicitWidth: 240
    implicitHeight: 240
    Accessible.role: Accessible.Chart
    Accessible.name: "Categories by " + measure + ", " + centreText.text

    // The category under a point of the chart, or "".
    function categoryAt(x, y) {
        const dx = x - width / 2
        const dy = y - height / 2
        const distance = Math.sqrt(dx * dx + dy * dy)
        if (distance < inner || distance > outer)
            return ""
        let angle = Math.atan2(dy, dx) * 180 / Math.PI
        if (angle < -90)
            angle += 360
        for (const s of slices) {
            if (s.sweep > 0 && angle >= s.start && angle < s.start + s.sweep)
                return s.name
        }
        return ""
    }

    Rectangle {
        objectName: "chartEmptyRing"
        visible: chart.total === 0
        anchors.centerIn: parent
        width: 2 * chart.outer
        height: width
        radius: width / 2
        color: "transparent"
        border.width: chart.outer - chart.inner
        border.color: Qt.rgba(1, 1, 1, 0.06)
    }

    Repeater {
        model: chart.slices

        delegate: Shape {
            id: slice

            required property var modelData
            readonly property string name: modelData.name
            readonly property real value: modelData.value
            readonly property real sweep: modelData.sweep
            readonly property real start: modelData.start
            readonly property bool isChosen: chart.chosen === name
            // A chosen slice stands out a little.
            readonly property real grow: isChosen ? 4 : 0
            readonly property real cx: chart.width / 2
            readonly property real cy: chart.height / 2

            objectName: "slice:" + name
            anchors.fill: parent
            visible: sweep > 0
            antialiasing: true
            Accessible.ignored: true

            ShapePath {
                fillColor: NuvatoTheme.categoryColor(slice.name)
                strokeColor: NuvatoTheme.background
                strokeWidth: slice.sweep < 359.9 ? 2 : 0
                startX: slice.cx + (chart.outer + slice.grow) * Math.cos(slice.start * Math.PI / 180)
                startY: slice.cy + (chart.outer + slice.grow) * Math.sin(slice.start * Math.PI / 180)

                PathAngleArc {
                    centerX: slice.cx
                    centerY: slice.cy
                    radiusX: chart.outer + slice.grow
                    radiusY: chart.outer + slice.grow
                    startAngle: slice.start
                    sweepAngle: slice.sweep
                    // One outline: each piece goes on from where the last one ended.
                    moveToStart: false
                }
                PathLine {
                    x: slice.cx + chart.inner * Math.cos((slice.start + slice.sweep) * Math.PI / 180)
                    y: slice.cy + chart.inner * Math.sin((slice.start + slice.sweep) * Math.PI / 180)
                }
                PathAngleArc {
                    centerX: slice.cx
                    centerY: slice.cy
                    radiusX: chart.inner
                    radiusY: chart.inner
                    startAngle: slice.start + slice.sweep
                    sweepAngle: -slice.sweep
                    moveToStart: false
                }
            }
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 2
        Text {
            id: centreText
            objectName: "chartTotal"
            anchors.horizontalCenter: parent.horizontalCenter
            text: chart.measure === "bytes" ? Scanner.byteCountText(chart.total)
                                            : Scanner.countText(chart.total)
            font.pixelSize: SystemStyle.title2
            font.weight: Font.Bold
            color: SystemStyle.primaryText
            Accessible.ignored: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: chart.measure === "bytes" ? "in all" : (chart.total === 1 ? "file" : "files")
            font.pixelSize: SystemStyle.caption
            color: SystemStyle.secondaryText
            Accessible.ignored: true
        }
    }

    TapHandler {
        onTapped: point => {
            const name = chart.categoryAt(point.position.x, point.position.y)
            if (name !== "")
                chart.sliceClicked(name)
        }
    }
}
