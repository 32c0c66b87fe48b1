// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/duplicate_groups_model.h"

#include "controller/file_scanner.h"
#include "controller/path_urls.h"

#include <QDateTime>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <map>

namespace nuvato {
namespace {

// Builds the rows of the duplicates list from one of two sources: the steps of the current plan,
// or the journal of a finished run. A plan reset rebuilds the groups from its steps, and ticks
// made here go to the plan, whose change signals then refresh the rows. When a run ends, its
// journal is read on another thread and showRun replaces the groups with what it records. fromRun_
// tells which source is shown, and every method that reads group members must respect it, because
// a group fills either its step indices or its run members. Both sources recognize a duplicate by
// the prefix of the step's reason.
bool isDuplicateReason(const std::string& reason) {
    return reason.starts_with("duplicate of ");
}

// An undo has a journal of its own that names the run it reverses; a filled undoOf keeps it from
// being taken for a run that removed something.
bool removesDuplicates(const OperationHeader& header) {
    return header.undoOf.empty() &&
           (header.operation == "delete-duplicates" || header.operation == "merge");
}

// Integer division drops what is below a millisecond: 1,500,999,999 ns becomes 1500 ms. A missing
// time gives an invalid QDateTime, not the epoch.
QDateTime timeOf(std::optional<std::int64_t> nanoseconds) {
    return nanoseconds ? QDateTime::fromMSecsSinceEpoch(*nanoseconds / 1'000'000) : QDateTime();
}

// One member as the page shows it: `shown` is where it was planned or found, `now` where a
// click on Open or Show in Folder finds it.
QVariantMap memberEntry(int index, const Path& shown, const Path& now, std::int64_t size,
                        const QDateTime& modified, bool checked, bool kept, bool removed) {
    const QString name = displayPath(shown.filename());
    return QVariantMap{
        {QStringLiteral("index"), index},
        {QStringLiteral("name"), name},
        {QStringLiteral("folder"), displayPath(shown.parent_path())},
        {QStringLiteral("path"), displayPath(shown)},
        {QStringLiteral("url"), urlFromPath(now)},
        // For "image://thumbnail/": the URL's bytes, every one that needs it percent-encoded.
        {QStringLiteral("thumbnail"), urlFromPath(now).toString(QUrl::FullyEncoded)},
        {QStringLiteral("size"), static_cast<double>(size)},
        {QStringLiteral("modified"), modified},
        {QStringLiteral("checked"), checked},
        {QStringLiteral("kept"), kept},
        {QStringLiteral("image"), DuplicateGroupsModel::isImageName(name)},
        {QStringLiteral("removed"), removed},
    };
}

// Two runs as the history tells them (undone or not): the one that just ended and the one shown.
struct RunsRead {
    std::optional<HistoryEntry> latest;
    std::optional<HistoryEntry> shown;
};

// A run's journal names the kept copy of each group but not its size and time: they are read
// from the disk, where the kept copy stays.
void completeKeptItems(HistoryEntry& run, FileSystem& disk) {
    // Several removed copies often share one kept item. The map makes the disk answer once per
    // path, and a failed read is remembered too, as an empty value.
    std::map<Path, std::optional<ItemIdentity>> seen;
    for (JournalStep& journaled : run.journal.steps) {
        Step& step = journaled.intent.step;
        // Skips steps that already carry the identity and steps that name no kept item, so nothing
        // is read for them.
        if (step.keptIdentity || step.note.keptItem.empty()) {
            continue;
        }
        auto [at, added] = seen.try_emplace(step.note.keptItem);
        if (added) {
            ItemIdentity identity;
            // A result that tests false means success here; only then is the identity filled in
            // and stored.
            if (!disk.identity(step.note.keptItem, identity)) {
                at->second = identity;
            }
        }
        // Stays empty when the kept item could not be read; showRun then uses the removed copy's
        // size and shows no time.
        step.keptIdentity = at->second;
    }
}

// Goes through the summaries and loads steps just for the ids asked for, since withSteps is the
// costlier part. An id that matches no summary leaves its half of the result empty.
RunsRead readRuns(const Path& folder, FileSystem& disk, const std::string& latest,
                  const std::string& shown) {
    RunsRead out;
    for (const HistorySummary& summary : readHistorySummaries(folder)) {
        // An empty id means "not asked for", so it must not match a summary.
        const bool isLatest = !latest.empty() && summary.id() == latest;
        const bool isShown = !shown.empty() && summary.id() == shown;
        if (!isLatest && !isShown) {
            continue;
        }
        auto entry = withSteps(summary);
        // One summary can be both runs, so the first use copies the entry and the second may move
        // it.
        if (isLatest) {
            out.latest = entry;
        }
        if (isShown) {
            out.shown = std::move(entry);
        }
    }
    // Runs that removed no duplicates are never shown from here, so the disk is not asked about
    // their kept items.
    for (std::optional<HistoryEntry>* run : {&out.latest, &out.shown}) {
        if (*run && removesDuplicates((*run)->journal.header)) {
            completeKeptItems(**run, disk);
        }
    }
    return out;
}

} // namespace

// Delegates first, so the plan's connections and the first rebuild are in place before runs are
// followed. Both signals lead to followRuns because it needs a finished scan and a new undoable
// id, and either may be the last to arrive.
DuplicateGroupsModel::DuplicateGroupsModel(PlanModel& plan, FileScanner& scanner, QObject* parent)
    : DuplicateGroupsModel(plan, parent) {
    scanner_ = &scanner;
    connect(scanner_, &FileScanner::undoableChanged, this, &DuplicateGroupsModel::followRuns);
    connect(scanner_, &FileScanner::isScanningChanged, this, &DuplicateGroupsModel::followRuns);
}

DuplicateGroupsModel::DuplicateGroupsModel(PlanModel& plan, QObject* parent)
    : QAbstractListModel(parent), plan_(plan) {
    // The plan's reset is mirrored: this model's reset opens before the plan changes and closes
    // after the groups are rebuilt. Group members are indices into the plan's steps, so views must
    // not read rows in between.
    connect(&plan_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&plan_, &QAbstractItemModel::modelReset, this, [this] {
        // A new preview (or none): its groups replace a run's.
        ++previews_;
        // Remembered before the flag is cleared, so sourceChanged is emitted just when the list
        // really goes from a run to a preview. The flag must be cleared before endResetModel, as
        // views may read data() at once and it picks its source by that flag.
        const bool wasRun = fromRun_;
        fromRun_ = false;
        rebuild();
        endResetModel();
        emit countChanged();
        emit reclaimableBytesChanged();
        if (wasRun) {
            emit sourceChanged();
        }
    });
    connect(&plan_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                    stepChanged(row);
                }
            });
    connect(&plan_, &PlanModel::checkedCountChanged, this,
            &DuplicateGroupsModel::reclaimableBytesChanged);
    // The plan may already hold steps when this model is made, and no reset signal would announce
    // them.
    rebuild();
}

bool DuplicateGroupsModel::isImageName(const QString& name) {
    static const QStringList suffixes = {QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                         QStringLiteral("png"), QStringLiteral("gif"),
                                         QStringLiteral("bmp"), QStringLiteral("webp"),
                                         QStringLiteral("tif"), QStringLiteral("tiff"),
                                         QStringLiteral("svg"), QStringLiteral("ico")};
    // The dot must not be the first character: "photo.JPG" has its dot at 5 and gives "jpg", a
    // picture, while ".png" has it at 0 and a name without a dot gives -1; both are refused.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 && suffixes.contains(name.mid(dot + 1).toLower());
}

// Takes each group once, at the first of its steps that qualifies, then asks the plan for all its
// members. Callers wrap it in a model reset, except the constructor, where no view is attached
// yet.
void DuplicateGroupsModel::rebuild() {
    groups_.clear();
    rowOfGroup_.clear();
    const std::vector<Step>& steps = plan_.plan().steps;
    std::unordered_map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        // isGroupMember is tested before groupMembers is dereferenced below, so the order of these
        // steps matters.
        if (!plan_.isGroupMember(i) || !isDuplicateReason(step.note.reason) ||
            seen.contains(step.note.group)) {
            continue;
        }
        seen.emplace(step.note.group, groups_.size());
        Group group{.key = step.note.group,
                    .members = *plan_.groupMembers(step.note.group),
                    .planned = 0,
                    .run = {}};
        for (const std::size_t member : group.members) {
            // Fixes the sort key at the ticks of this moment. With three 10 MB copies, two of them
            // ticked, planned is 20 MB.
            group.planned += steps[member].checked ? steps[member].size : 0;
        }
        // A group of one offers no choice between copies, so it gets no row.
        if (group.members.size() >= 2) {
            groups_.push_back(std::move(group));
        }
    }
    order();
}

// Sorts by planned, not by the live reclaimable sum, so rows do not jump while the user ticks
// members.
void DuplicateGroupsModel::order() {
    rowOfGroup_.clear();
    // The most space first; equal ones in plan (or journal) order.
    std::stable_sort(groups_.begin(), groups_.end(),
                     [](const Group& a, const Group& b) { return a.planned > b.planned; });
    // Rows are known only after the sort, so the lookup from group key to row is filled last.
    // stepChanged depends on it.
    for (std::size_t row = 0; row < groups_.size(); ++row) {
        rowOfGroup_.emplace(groups_[row].key, static_cast<int>(row));
    }
}

void DuplicateGroupsModel::stepChanged(int planRow) {
    // While a run is shown the plan's ticks have no bearing on the rows, even if a plan step has
    // the same group key.
    if (fromRun_ || planRow < 0 || planRow >= plan_.count()) {
        return;
    }
    // Rows of the plan and indices of its steps are different numberings; stepOfRow translates
    // before the steps are read.
    const Step& step = plan_.plan().steps[plan_.stepOfRow(planRow)];
    const auto found = rowOfGroup_.find(step.note.group);
    // A step outside the listed groups finds no row and needs no refresh.
    if (found != rowOfGroup_.end()) {
        const QModelIndex changed = index(found->second);
        // The whole group row is refreshed, with just the roles a tick can change: the title
        // follows the kept member, while count and member size stay the same.
        emit dataChanged(changed, changed, {ReclaimableRole, MembersRole, TitleRole});
    }
}

// A group has either run members or plan steps, so one of the two loops adds nothing. For a run,
// removed members count; for a plan, ticked ones do: 10 MB ticked, 10 MB ticked and 10 MB kept
// give 20 MB.
qint64 DuplicateGroupsModel::reclaimable(const Group& group) const {
    qint64 bytes = 0;
    for (const RunMember& member : group.run) {
        bytes += member.removed ? member.size : 0;
    }
    for (const std::size_t member : group.members) {
        const Step& step = plan_.plan().steps[member];
        bytes += step.checked ? step.size : 0;
    }
    return bytes;
}

qint64 DuplicateGroupsModel::reclaimableBytes() const {
    qint64 bytes = 0;
    for (const Group& group : groups_) {
        bytes += reclaimable(group);
    }
    return bytes;
}

QVariantList DuplicateGroupsModel::runMembers(const Group& group) const {
    QVariantList list;
    list.reserve(static_cast<qsizetype>(group.run.size()));
    for (std::size_t i = 0; i < group.run.size(); ++i) {
        const RunMember& member = group.run[i];
        // A run has no ticks, so a removed member is passed as checked as well as removed. After
        // an undo both are false.
        list.append(memberEntry(static_cast<int>(i), member.source, member.now, member.size,
                                timeOf(member.modifiedNanoseconds), member.removed, member.kept,
                                member.removed));
    }
    return list;
}

QVariantList DuplicateGroupsModel::members(const Group& group) const {
    if (fromRun_) {
        return runMembers(group);
    }
    // Empty when the plan names no kept member; the comparison below is then false for each member
    // and none is marked.
    const std::optional<std::size_t> kept = plan_.keptMember(group.key);
    QVariantList list;
    list.reserve(static_cast<qsizetype>(group.members.size()));
    for (std::size_t i = 0; i < group.members.size(); ++i) {
        const Step& step = plan_.plan().steps[group.members[i]];
        // The index handed out is the position within the group, the number that keep and
        // setMemberChecked expect back. A planned item has not moved, so both paths are its
        // source.
        list.append(memberEntry(static_cast<int>(i), step.source, step.source, step.size,
                                timeOf(step.sourceIdentity
                                           ? std::optional(step.sourceIdentity->modifiedNanoseconds)
                                           : std::nullopt),
                                step.checked, kept == group.members[i], false));
    }
    return list;
}

int DuplicateGroupsModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: an item has no children, so a valid parent gives 0.
    return parent.isValid() ? 0 : count();
}

QVariant DuplicateGroupsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) {
        return {};
    }
    const Group& group = groups_[static_cast<std::size_t>(index.row())];
    const std::vector<Step>& steps = plan_.plan().steps;
    switch (role) {
    case GroupRole:
        return QString::fromStdString(group.key);
    case Qt::DisplayRole:
    case TitleRole: {
        if (fromRun_) {
            // front() and back() need no empty check: showRun creates a group just before adding a
            // removed member to it. The front is the kept item when the journal names one,
            // otherwise the first removed copy.
            return displayPath(group.run.front().source.filename());
        }
        // Without a kept member the group takes the name of its first member.
        const std::size_t shown = plan_.keptMember(group.key).value_or(group.members.front());
        return displayPath(steps[shown].source.filename());
    }
    case MemberCountRole:
        return static_cast<int>(fromRun_ ? group.run.size() : group.members.size());
    case MemberSizeRole:
        // The last run member is a step of the journal, whose size was recorded there; the kept
        // item's size may come from the disk as it is now.
        return static_cast<double>(fromRun_ ? group.run.back().size
                                            : steps[group.members.front()].size);
    case ReclaimableRole:
        return static_cast<double>(reclaimable(group));
    case MembersRole:
        return members(group);
    default:
        return {};
    }
}

QHash<int, QByteArray> DuplicateGroupsModel::roleNames() const {
    return {{GroupRole, "group"},
            {TitleRole, "title"},
            {MemberCountRole, "memberCount"},
            {MemberSizeRole, "memberSize"},
            {ReclaimableRole, "reclaimable"},
            {MembersRole, "members"}};
}

// Turns a page position into a step of the plan, or null when a run is shown or either number is
// out of range. The pointer leads into groups_ and lasts until the groups are next replaced.
const std::size_t* DuplicateGroupsModel::memberStep(int row, int member) const {
    if (fromRun_ || row < 0 || row >= count()) {
        return nullptr;
    }
    const Group& group = groups_[static_cast<std::size_t>(row)];
    if (member < 0 || member >= static_cast<int>(group.members.size())) {
        return nullptr;
    }
    return &group.members[static_cast<std::size_t>(member)];
}

bool DuplicateGroupsModel::keep(int row, int member) {
    const std::size_t* step = memberStep(row, member);
    // Nothing is updated here: the plan's dataChanged comes back through stepChanged and refreshes
    // the row.
    return step != nullptr && plan_.keepStep(*step);
}

bool DuplicateGroupsModel::setMemberChecked(int row, int member, bool checked) {
    const std::size_t* step = memberStep(row, member);
    return step != nullptr && plan_.setStepChecked(*step, checked);
}

void DuplicateGroupsModel::followRuns() {
    // While an operation runs its journal is still being written; isScanningChanged calls this
    // again at the end.
    if (scanner_ == nullptr || scanner_->isScanning()) {
        return;
    }
    // The run that just ended, and the run shown: an undo may have taken it back since.
    const std::string latest =
        scanner_->undoableOperation() != runId_ ? scanner_->undoableOperation() : std::string();
    // The shown run is read again even when no new one exists, so that its undone state is
    // refreshed. runId_ outlives a preview, so a run that a preview replaced is not brought back
    // by its own id.
    const std::string shown = fromRun_ ? runId_ : std::string();
    if (latest.empty() && shown.empty()) {
        return;
    }
    // One read at a time. A request made during a read starts nothing here; finish() below tells
    // whether to read once more.
    if (!reading_.start()) {
        return;
    }
    emit loadingChanged();
    // Taken before the read starts and compared after it, so a preview made meanwhile wins. The
    // ids and the folder are captured by value, as the worker must not touch this model; the file
    // system is captured by reference and must outlive the read.
    const std::uint64_t previews = previews_;
    (void)QtConcurrent::run([folder = scanner_->journalFolderInUse(),
                             &disk = scanner_->fileSystem(), latest, shown] {
        return readRuns(folder, disk, latest, shown);
    }).then(this, [this, previews](RunsRead runs) {
        // Not after a newer preview.
        if (previews == previews_) {
            // A newly ended run goes before a refresh of the shown one. If the new one removed no
            // duplicates, the shown run is refreshed instead.
            if (runs.latest && removesDuplicates(runs.latest->journal.header)) {
                showRun(*runs.latest);
            } else if (runs.shown && fromRun_) {
                showRun(*runs.shown);
            }
        }
        // finish() comes before the signal because loading() reads reading_, and before the repeat
        // because followRuns must be able to start again.
        const bool again = reading_.finish();
        emit loadingChanged();
        if (again) {
            followRuns();
        }
    });
}

// Rebuilds the groups from the journal's steps inside one model reset. The flag, id, title, time
// and undone state are set first, since the member entries below depend on runUndone_ and views
// read the rest afterwards.
void DuplicateGroupsModel::showRun(const HistoryEntry& run) {
    beginResetModel();
    groups_.clear();
    fromRun_ = true;
    runId_ = run.id();
    const OperationHeader& header = run.journal.header;
    runTitle_ = QString::fromStdString(header.title.empty() ? header.operation : header.title);
    runTime_ =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(header.startedNanoseconds / 1'000'000))
            .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    runUndone_ = run.state == OperationState::undone;
    std::unordered_map<std::string, std::size_t> groupAt;
    for (const JournalStep& journaled : run.journal.steps) {
        const Step& step = journaled.intent.step;
        // Other steps of a run, such as the moves of a merge, are not duplicates and get no member
        // here.
        if (step.action != StepAction::moveToTrash || !isDuplicateReason(step.note.reason)) {
            continue;
        }
        // Groups are found by index, not by pointer, because push_back may move them. The indices
        // hold until order() sorts, which therefore comes after the loop.
        const auto [at, added] = groupAt.try_emplace(step.note.group, groups_.size());
        if (added) {
            Group group{.key = step.note.group, .members = {}, .planned = 0, .run = {}};
            // The kept item is added once, with the group's first step, which puts it ahead of the
            // removed copies.
            if (!step.note.keptItem.empty()) {
                group.run.push_back(RunMember{
                    .source = step.note.keptItem,
                    .now = step.note.keptItem,
                    .size = step.keptIdentity ? step.keptIdentity->size : step.size,
                    .modifiedNanoseconds =
                        step.keptIdentity ? std::optional(step.keptIdentity->modifiedNanoseconds)
                                          : std::nullopt,
                    .kept = true,
                    .removed = false,
                });
            }
            groups_.push_back(std::move(group));
        }
        // A step that failed or never finished left its item where it was; an undone run put
        // every item back.
        const bool removed = journaled.outcome && journaled.outcome->done && !runUndone_;
        Path now = step.source;
        if (removed) {
            // The outcome's destination goes before the planned one, as it records where the item
            // really went; the planned one serves when the outcome names none.
            now = journaled.outcome->destination.empty() ? step.destination
                                                         : journaled.outcome->destination;
        }
        Group& group = groups_[at->second];
        group.run.push_back(RunMember{
            .source = step.source,
            .now = std::move(now),
            .size = step.size,
            .modifiedNanoseconds = step.sourceIdentity
                                       ? std::optional(step.sourceIdentity->modifiedNanoseconds)
                                       : std::nullopt,
            .kept = false,
            .removed = removed,
        });
        // Counts failed and undone steps too, so planned is what the run meant to free and the
        // order of groups stays the same after an undo. reclaimable() counts just what was
        // removed.
        group.planned += step.size;
    }
    order();
    endResetModel();
    emit countChanged();
    emit reclaimableBytesChanged();
    emit sourceChanged();
}

} // namespace nuvato
