// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick

// A grid of adaptive columns: as many columns of at least minimumColumnWidth as fit, sharing the
// width equally; each child is made one cell wide and centred in its row. With evenRows, the
// column count divides the number of cells, so every row holds as many.
Grid {
    id: grid

    property real minimumColumnWidth: 150
    property bool evenRows: false
    readonly property int fitting: Math.max(1, Math.floor((width + columnSpacing)
                                                          / (minimumColumnWidth + columnSpacing)))
    readonly property int cellCount: {
        let count = 0
        for (let i = 0; i < children.length; ++i) {
            if (!(children[i] instanceof Repeater))
                ++count
        }
        return count
    }
    readonly property real cellWidth: (width - (columns - 1) * columnSpacing) / columns

    columns: {
        if (!evenRows || cellCount === 0)
            return fitting
        let columns = Math.min(fitting, cellCount)
        while (columns > 1 && cellCount % columns !== 0)
            --columns
        return columns
    }
    horizontalItemAlignment: Grid.AlignHCenter
    verticalItemAlignment: Grid.AlignVCenter

    function fitCells() {
        for (let i = 0; i < children.length; ++i) {
            children[i].width = Qt.binding(() => grid.cellWidth)
        }
    }

    onChildrenChanged: fitCells()
    Component.onCompleted: fitCells()
}
