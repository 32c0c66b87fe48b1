// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtTest
import Nuvato.Organize
import Nuvato.Test
import "helpers.js" as H

// Closing the window while an operation runs asks first; the window stays until the user chose.
Item {
    id: root
    width: 400
    height: 300

    Component {
        id: windowComponent
        Main {}
    }

    TestCase {
        name: "CloseWhileRunning"
        when: windowShown

        property var window

        function init() {
            failOnWarning(H.qmlFaults)
            Bridge.reset()
            window = createTemporaryObject(windowComponent, null)
            waitForRendering(window.contentItem)
        }

        function cleanup() {
            // Nothing here may quit the test program.
            window.quitWhenDone = false
        }

        function test_idleWindowClosesAtOnce() {
            window.close()
            verify(!window.visible)
        }

        function test_runningWindowAsksAndStaysOpen() {
            Bridge.setScanning(true, 0.05, "Deleting duplicates...")
            window.close()
            verify(window.visible)
            tryVerify(() => H.findVisible(window.Overlay.overlay, "keepWindowOpen").length === 1)
            const texts = H.visibleTexts(window.Overlay.overlay)
            verify(texts.indexOf("An operation is still running") >= 0, texts)
            verify(texts.some(t => t === "Deleting duplicates... Quit once it ends, or keep the window open?"),
                   texts)
            mouseClick(H.findOne(window.Overlay.overlay, "keepWindowOpen"))
            tryVerify(() => H.visibleTexts(window.Overlay.overlay).length === 0)
            verify(window.visible)
            verify(!window.quitWhenDone)
        }

        function test_quitWhenItEndsWaitsForTheEnd() {
            Bridge.setScanning(true, 0.05, "Grouping files...")
            window.close()
            tryVerify(() => H.findVisible(window.Overlay.overlay, "quitWhenDone").length === 1)
            mouseClick(H.findOne(window.Overlay.overlay, "quitWhenDone"))
            verify(window.quitWhenDone)
            verify(window.visible)
            verify(H.findVisible(window.contentItem, "quitPendingNote").length === 1)
        }
    }
}
