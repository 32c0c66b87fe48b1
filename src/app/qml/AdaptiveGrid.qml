import QtQuick

// A grid of adaptive columns: as many columns of at least minimumColumnWidth as fit, sharing the
// width equally; each child is made one cell wide and centred in its row.
Grid {
    id: grid

    property real minimumColumnWidth: 150
    readonly property real cellWidth: (width - (columns - 1) * columnSpacing) / columns

    columns: Math.max(1, Math.floor((width + columnSpacing) / (minimumColumnWidth + columnSpacing)))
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
