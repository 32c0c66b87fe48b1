// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Nuvato.Organize

// "Engine Controls": the controller's operations, in its order. Every button is disabled while an
// operation runs, and a click starts its action at once, with no confirmation step, unless
// "Review before acting" is on: then it opens the action's preview on the Review page, as each
// tile's Preview control always does. The folder-based actions ask for a folder only when none is
// chosen; Arrange needs none (and has no preview). Where six tiles do not fit side by side with
// their whole texts, they wrap into equal rows.
GlassCard {
    id: toolbar
    objectName: "actionToolbar"

    spacing: 14

    // The tile the keyboard or pointer last gave focus to, and how. A tile loses its focus while
    // the operation it started runs (every tile is disabled then); when the run ends, the focus
    // comes back to it the way it came (with its ring, if from the keyboard), unless the user has
    // put it elsewhere meanwhile.
    property Item lastFocusedTile: null
    property int lastFocusReason: Qt.OtherFocusReason
    property int reasonBeforeRun: Qt.OtherFocusReason

    Connections {
        target: Scanner
        function onIsScanningChanged() {
            if (Scanner.isScanning) {
                toolbar.reasonBeforeRun = toolbar.lastFocusReason
                return
            }
            const tile = toolbar.lastFocusedTile
            const window = toolbar.Window.window
            if (!tile || !window)
                return
            const current = window.activeFocusItem
            if (current !== null && current !== window.contentItem && current !== tile)
                return
            // Re-enabled, the tile may get its focus back by itself, but as if from nowhere, which
            // would hide the ring.
            const reason = toolbar.reasonBeforeRun
            Qt.callLater(() => {
                tile.forceActiveFocus(reason)
                tile.focusReason = reason
            })
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        Text {
            text: "Engine Controls"
            font.pixelSize: SystemStyle.headline
            font.weight: Font.DemiBold
            color: SystemStyle.primaryText
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item {
            Layout.fillWidth: true
        }
        Row {
            objectName: "processingIndicator"
            visible: Scanner.isScanning
            spacing: 6

            SpinningIndicator {
                anchors.verticalCenter: parent.verticalCenter
                running: Scanner.isScanning
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Processing..."
                font.pixelSize: SystemStyle.caption
                color: SystemStyle.secondaryText
            }
        }
    }

    AdaptiveGrid {
        objectName: "actionGrid"
        Layout.fillWidth: true
        // Wide enough for the longest title and subtitle, never less than 175.
        minimumColumnWidth: {
            let widest = 175
            for (let i = 0; i < tiles.count; ++i) {
                const tile = tiles.itemAt(i)
                if (tile)
                    widest = Math.max(widest, Math.ceil(tile.implicitWidth))
            }
            return widest
        }
        evenRows: true
        columnSpacing: 12
        rowSpacing: 12

        Repeater {
            id: tiles
            model: Scanner.operations

            delegate: PlainButton {
                id: button
                required property var modelData
                objectName: "action:" + modelData.title
                text: modelData.title
                description: modelData.subtitle
                highlightRadius: 12
                enabled: !Scanner.isScanning
                // The reason may change before or after the focus itself, and changes once more as a
                // disabled tile loses it: only an enabled tile's reason counts.
                onActiveFocusChanged: {
                    if (activeFocus && enabled) {
                        toolbar.lastFocusedTile = button
                        toolbar.lastFocusReason = button.focusReason
                    }
                }
                onFocusReasonChanged: {
                    if (activeFocus && enabled)
                        toolbar.lastFocusReason = button.focusReason
                }
                function preview() {
                    const name = button.modelData.name
                    Desktop.runActionWithFolder(urls => {
                        Scanner.startPreview(name, urls)
                        Review.requestReview()
                    })
                }

                onClicked: {
                    const name = button.modelData.name
                    if (Scanner.reviewBeforeActing && button.modelData.canPreview) {
                        button.preview()
                    } else if (button.modelData.needsFolders) {
                        Desktop.runActionWithFolder(urls => Scanner.startOperation(name, urls))
                    } else {
                        Scanner.startOperation(name, [])
                    }
                }

                contentItem: ActionButtonContent {
                    title: button.modelData.title
                    subtitle: button.modelData.subtitle
                    symbol: button.modelData.symbol
                    tint: NuvatoTheme[button.modelData.tint]
                    canPreview: button.modelData.canPreview
                    previewEnabled: button.enabled
                    onPreviewClicked: button.preview()
                }
            }
        }
    }
}
