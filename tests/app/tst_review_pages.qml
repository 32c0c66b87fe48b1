// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtTest
import Nuvato.Organize
import Nuvato.Test
import "helpers.js" as H

// The Review and Duplicates pages on a small tree of duplicates: reached by click and keyboard, a
// preview of Delete Duplicates shows its groups, keeping another copy changes the plan's steps,
// and Apply trashes exactly the ticked ones; after a plain run the Duplicates page shows that
// run's groups, with nothing left to choose.
Item {
    id: root
    width: 1512
    height: 982

    Component {
        id: dashboardComponent
        DashboardView {
            width: root.width
            height: root.height
        }
    }

    TestCase {
        name: "ReviewPages"
        when: windowShown

        property var dashboard

        function init() {
            failOnWarning(H.qmlFaults)
            Bridge.reset()
            Bridge.useOwnJournalFolder()
            dashboard = createTemporaryObject(dashboardComponent, root)
            waitForRendering(dashboard)
        }

        // Three copies of one text, two of another, one file alone.
        function duplicates() {
            return Bridge.makeFilesWithContents({
                "Inbox/report.txt": "quarterly figures", "Inbox/report copy.txt": "quarterly figures",
                "Backup/report.txt": "quarterly figures",
                "Inbox/photo.bin": "holiday", "Backup/photo.bin": "holiday",
                "Inbox/alone.txt": "only one"
            })
        }

        function page(title) {
            return H.findOne(dashboard, "page:" + title)
        }

        function rows(list, name) {
            wait(30) // lets the list place its rows
            return H.rowsOf(list, name)
        }

        // Previews Delete Duplicates from its tile's Preview control, on `folder`.
        function previewDuplicates(folder) {
            const tile = H.findOne(dashboard, "action:Delete Duplicates")
            mouseClick(H.findOne(tile, "actionPreview"))
            Bridge.respondToPicker(true, [folder])
            tryVerify(() => Review.hasPlan && !Scanner.isScanning, 20000)
        }

        function test_pagesOpenByClickAndByKeyboard() {
            mouseClick(H.findOne(dashboard, "section:Scan & Organize"))
            verify(page("Scan & Organize").visible)
            verify(H.findOne(page("Scan & Organize"), "reviewEmpty").visible)
            mouseClick(H.findOne(dashboard, "section:Duplicates"))
            verify(page("Duplicates").visible)
            verify(H.findOne(page("Duplicates"), "duplicatesEmpty").visible)

            const first = H.findOne(dashboard, "section:Dashboard")
            first.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            verify(H.findOne(dashboard, "detailColumn").visible)
            keyClick(Qt.Key_Down)
            verify(page("Scan & Organize").visible)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            verify(page("Duplicates").visible)
            // Its controls are reached by Tab and pressed by Return.
            let find = null
            for (let i = 0; i < 30 && !find; ++i) {
                keyClick(Qt.Key_Tab)
                if (root.Window.activeFocusItem.objectName === "duplicatesFind")
                    find = root.Window.activeFocusItem
            }
            verify(find !== null, "Find Duplicates is in the tab chain")
            keyClick(Qt.Key_Return)
            tryVerify(() => Bridge.pickerOpen)
        }

        function test_aPreviewShowsTheGroupsAndApplyTrashesExactlyTheTickedCopies() {
            const folder = duplicates()
            const trashedBefore = Bridge.trashedCount()
            previewDuplicates(folder)
            // The Preview control leads to the Review page, and nothing changed on disk.
            verify(page("Scan & Organize").visible)
            compare(Bridge.trashedCount(), trashedBefore)
            compare(Review.operation, "delete-duplicates")
            compare(Review.sectionCount, 2)
            const list = H.findOne(page("Scan & Organize"), "reviewList")
            const headings = rows(list, "reviewSectionTitle")
            compare(headings.length, 2)
            verify(headings.every(h => h.text.startsWith("duplicate of ")))
            compare(rows(list, "reviewKeptMark").length, 2)
            compare(Review.checkedItemCount, 3)

            // The keyboard walks the rows: Space on a copy that goes leaves it out, and ticks it
            // again (the heading comes first, then the kept copy).
            list.forceActiveFocus(Qt.TabFocusReason)
            list.currentIndex = 0
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            const first = Review.checkedItemCount
            keyClick(Qt.Key_Space)
            verify(Review.checkedItemCount !== first, "Space ticks the current row")
            keyClick(Qt.Key_Space)
            compare(Review.checkedItemCount, first)
            // Return on a heading folds its group.
            list.currentIndex = 0
            const rowsOpen = list.count
            keyClick(Qt.Key_Return)
            verify(list.count < rowsOpen)
            keyClick(Qt.Key_Return)
            compare(list.count, rowsOpen)

            // Leave one copy of the first group out, then apply.
            const ticks = rows(list, "reviewStepTick").filter(t => t.checkState === Qt.Checked)
            compare(ticks.length, 3)
            mouseClick(ticks[0])
            compare(Review.checkedItemCount, 2)
            const apply = H.findOne(page("Scan & Organize"), "reviewApply")
            mouseClick(apply)
            tryVerify(() => Review.applied && !Scanner.isScanning, 20000)
            compare(Bridge.trashedCount(), trashedBefore + 2)
            const left = Bridge.namesIn(folder + "/Inbox").length + Bridge.namesIn(folder + "/Backup").length
            compare(left, 6 - 2)
            verify(!apply.enabled, "an applied plan is applied once")
        }

        function test_keepingAnotherCopyChangesTheStepsOfItsGroup() {
            const folder = duplicates()
            previewDuplicates(folder)
            mouseClick(H.findOne(dashboard, "section:Duplicates"))
            const duplicatesPage = page("Duplicates")
            verify(duplicatesPage.visible)
            const groups = rows(duplicatesPage, "duplicateGroup")
            compare(groups.length, 2)
            // The group that frees the most comes first: three copies of the report.
            compare(H.findOne(groups[0], "duplicateGroupTitle").text, "report.txt")
            const members = () => H.rowsOf(groups[0], "duplicateMember")
            const kept = () => members().filter(m => H.findOne(m, "memberKeptMark").visible)
            compare(members().length, 3)
            compare(kept().length, 1)

            // Keep another copy: it is marked kept, and the one kept before goes instead.
            const chosen = members().find(m => !H.findOne(m, "memberKeptMark").visible)
            const chosenPath = chosen.entry.path
            const keptBefore = kept()[0].entry.path
            mouseClick(H.findOne(chosen, "memberKeep"))
            tryVerify(() => kept().length === 1 && kept()[0].entry.path === chosenPath)
            const row = path => members().find(m => m.entry.path === path)
            compare(H.findOne(row(keptBefore), "memberTick").checkState, Qt.Checked)
            compare(H.findOne(row(chosenPath), "memberTick").checkState, Qt.Unchecked)
            compare(Review.checkedItemCount, 3)

            const before = Bridge.trashedCount()
            mouseClick(H.findOne(duplicatesPage, "duplicatesReview"))
            verify(page("Scan & Organize").visible)
            mouseClick(H.findOne(page("Scan & Organize"), "reviewApply"))
            tryVerify(() => Review.applied && !Scanner.isScanning, 20000)
            compare(Bridge.trashedCount(), before + 3)
            const stays = path => Bridge.namesIn(path.substring(0, path.lastIndexOf("/")))
                                        .includes(path.substring(path.lastIndexOf("/") + 1))
            verify(stays(chosenPath), "the copy chosen to keep stays")
            verify(!stays(keptBefore), "the copy kept before went to the Trash")
        }

        function test_aPlainRunShowsItsGroupsWithTheRemovedCopiesInTheTrash() {
            const folder = duplicates()
            Scanner.selectedURLs = ["file://" + folder]
            const trashedBefore = Bridge.trashedCount()
            mouseClick(H.findOne(dashboard, "action:Delete Duplicates"))
            tryVerify(() => DuplicateGroups.fromRun && !DuplicateGroups.loading
                            && !Scanner.isScanning, 20000)
            compare(Bridge.trashedCount(), trashedBefore + 3)

            mouseClick(H.findOne(dashboard, "section:Duplicates"))
            const duplicatesPage = page("Duplicates")
            verify(H.findOne(duplicatesPage, "duplicatesRunNote").visible)
            verify(!H.findOne(duplicatesPage, "duplicatesReview").visible, "no plan to apply")
            verify(H.findOne(duplicatesPage, "duplicatesSummary").text.endsWith(" freed"))
            const groups = rows(duplicatesPage, "duplicateGroup")
            compare(groups.length, 2)
            compare(H.findOne(groups[0], "duplicateGroupTitle").text, "report.txt")
            const members = H.rowsOf(groups[0], "duplicateMember")
            compare(members.length, 3)
            const kept = members.filter(m => H.findOne(m, "memberKeptMark").visible)
            compare(kept.length, 1)
            const removed = members.filter(m => H.findOne(m, "memberInTrash").visible)
            compare(removed.length, 2)
            verify(removed.every(m => m.Accessible.name.includes("in the Trash")))

            // Keep and the tick say why they cannot be used.
            for (const m of members) {
                verify(!H.findOne(m, "memberTick").enabled)
                const keep = H.findOne(m, "memberKeep")
                verify(!keep.visible || !keep.enabled)
            }
            const keep = H.findOne(removed[0], "memberKeep")
            verify(keep.description.includes("History"), keep.description)
            mouseMove(keep)
            tryVerify(() => removed[0].keepTip.visible, 3000)
            compare(removed[0].keepTip.text, keep.description)
            mouseClick(keep)
            compare(DuplicateGroups.count, 2)
            compare(Bridge.trashedCount(), trashedBefore + 3)

            // The kept copy is where it was, and Show in Folder finds it there; a removed one is
            // found in the Trash.
            const keptEntry = kept[0].entry
            verify(H.findOne(kept[0], "memberShow").enabled)
            compare(keptEntry.url.toString(), "file://" + keptEntry.path)
            verify(Bridge.namesIn(keptEntry.folder).includes(keptEntry.name))
            verify(removed[0].entry.url.toString().includes("/Trash/files/"),
                   removed[0].entry.url.toString())

            // A new preview replaces them with groups to choose from.
            mouseClick(H.findOne(duplicatesPage, "duplicatesFind"))
            tryVerify(() => !DuplicateGroups.fromRun && !Scanner.isScanning, 20000)
            verify(!H.findOne(duplicatesPage, "duplicatesRunNote").visible)
        }

        function test_reviewBeforeActingOpensThePreviewInsteadOfRunning() {
            const folder = duplicates()
            Scanner.selectedURLs = ["file://" + folder]
            Scanner.reviewBeforeActing = true
            const before = Bridge.trashedCount()
            mouseClick(H.findOne(dashboard, "action:Delete Duplicates"))
            tryVerify(() => Review.hasPlan && !Scanner.isScanning, 20000)
            verify(page("Scan & Organize").visible)
            compare(Bridge.trashedCount(), before)

            // Off again, a click runs at once.
            Scanner.reviewBeforeActing = false
            mouseClick(H.findOne(dashboard, "section:Dashboard"))
            mouseClick(H.findOne(dashboard, "action:Delete Duplicates"))
            tryVerify(() => Scanner.hasLatestMetrics && !Scanner.isScanning, 20000)
            tryVerify(() => Bridge.trashedCount() === before + 3)
            verify(H.findOne(dashboard, "detailColumn").visible)
        }
    }
}
