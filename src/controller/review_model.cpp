// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/review_model.h"

#include "controller/file_scanner.h"
#include "controller/operations.h"
#include "controller/path_urls.h"
#include "core/journal/journal_record.h"
#include "core/shown_paths.h"

#include <QDateTime>
#include <QFutureWatcher>

namespace nuvato {
namespace {

// Shows the steps of a PlanModel as sections that open and close. rebuild() gathers neighbouring
// plan rows into sections and counts them; layoutRows() flattens those into rows_, the table
// through which data() and the methods taking a row find their section and step. Ticks belong to
// plan_: a change is sent there and comes back through its dataChanged signal, where
// planTicksChanged() adjusts the cached counts by the difference. Once the plan has been applied,
// the tick methods refuse changes until plan_ is reset.
bool movesAnItem(const Step& step) {
    return step.action != StepAction::createFolder;
}

QDateTime modifiedTime(const Step& step) {
    // A step without a recorded identity gives an invalid date rather than the epoch.
    if (!step.sourceIdentity) {
        return {};
    }
    return QDateTime::fromMSecsSinceEpoch(step.sourceIdentity->modifiedNanoseconds / 1'000'000);
}

} // namespace

ReviewModel::ReviewModel(FileScanner& scanner, QObject* parent)
    : QAbstractListModel(parent), scanner_(scanner), plan_(*scanner.planModel()) {
    // The plan's reset is passed on from its very start, because the cached rows refer to plan
    // rows that are about to disappear.
    connect(&plan_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&plan_, &QAbstractItemModel::modelReset, this, [this] {
        // The caches are rebuilt before the reset ends, when views begin to ask for rows again.
        // The signals follow, so their handlers read the new counts.
        rebuild();
        endResetModel();
        setApplied(false);
        emit planChanged();
        emit ticksChanged();
    });
    connect(&plan_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                planTicksChanged(topLeft.row(), bottomRight.row());
            });
    connect(&plan_, &PlanModel::checkedCountChanged, this, &ReviewModel::ticksChanged);
    // The plan may already hold steps at construction, and its earlier reset was not seen here.
    rebuild();
}

const Step& ReviewModel::stepOfPlanRow(int planRow) const {
    // A plan row is a position in PlanModel's list and not an index into steps; stepOfRow()
    // translates between the two.
    return plan_.plan().steps[plan_.stepOfRow(planRow)];
}

void ReviewModel::rebuild() {
    sections_.clear();
    sectionOfPlanRow_.assign(static_cast<std::size_t>(plan_.count()), 0);
    ticked_.assign(static_cast<std::size_t>(plan_.count()), 0);
    itemCount_ = 0;
    itemBytes_ = 0;
    checkedItemCount_ = 0;
    std::string current;
    for (int planRow = 0; planRow < plan_.count(); ++planRow) {
        const std::size_t stepIndex = plan_.stepOfRow(planRow);
        const Step& step = plan_.plan().steps[stepIndex];
        std::string section = PlanModel::sectionOf(step);
        // A section is an unbroken run of equal reasons, so a reason that returns after another
        // one opens a second section. The test for no sections matters when the first reason is
        // empty and thus equals the initial value of current.
        if (sections_.empty() || section != current) {
            current = section;
            sections_.push_back(
                Section{.reason = QString::fromStdString(section), .firstPlanRow = planRow});
        }
        Section& into = sections_.back();
        ++into.stepCount;
        // Starts out true and survives only if every step of the section is a group member.
        into.isGroup = into.isGroup && plan_.isGroupMember(stepIndex);
        if (step.checked) {
            ++into.checkedCount;
            // A ticked folder creation counts as a tick but adds no bytes.
            into.checkedBytes += movesAnItem(step) ? step.size : 0;
        }
        sectionOfPlanRow_[static_cast<std::size_t>(planRow)] =
            static_cast<int>(sections_.size() - 1);
        // Remembers the tick as counted here, so that planTicksChanged() can tell a real change
        // from a mere refresh.
        ticked_[static_cast<std::size_t>(planRow)] = step.checked ? 1 : 0;
        if (movesAnItem(step)) {
            ++itemCount_;
            itemBytes_ += step.size;
            checkedItemCount_ += step.checked ? 1 : 0;
        }
    }
    layoutRows();
}

// Emits nothing, so callers wrap it in a reset or in row insertion or removal. With a closed
// section of 3 steps followed by an open one of 2, the headings get rows 0 and 1 and the open
// steps rows 2 and 3.
void ReviewModel::layoutRows() {
    rows_.clear();
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        Section& section = sections_[s];
        section.row = static_cast<int>(rows_.size());
        rows_.push_back(Row{.section = static_cast<int>(s), .planRow = -1});
        if (section.expanded) {
            for (int i = 0; i < section.stepCount; ++i) {
                rows_.push_back(
                    Row{.section = static_cast<int>(s), .planRow = section.firstPlanRow + i});
            }
        }
    }
}

int ReviewModel::rowOfPlanRow(int planRow) const {
    const Section& section =
        sections_[static_cast<std::size_t>(sectionOfPlanRow_[static_cast<std::size_t>(planRow)])];
    // With the heading at row 5 and the section starting at plan row 10, plan row 12 is at 5 + 1 +
    // 2 = 8. A closed section has no step rows, hence -1.
    return section.expanded ? section.row + 1 + (planRow - section.firstPlanRow) : -1;
}

void ReviewModel::planTicksChanged(int firstPlanRow, int lastPlanRow) {
    // The range is clamped to the rows cached by the last rebuild().
    for (int planRow = std::max(firstPlanRow, 0);
         planRow <= lastPlanRow && planRow < static_cast<int>(ticked_.size()); ++planRow) {
        const Step& step = stepOfPlanRow(planRow);
        char& was = ticked_[static_cast<std::size_t>(planRow)];
        const int sectionIndex = sectionOfPlanRow_[static_cast<std::size_t>(planRow)];
        Section& section = sections_[static_cast<std::size_t>(sectionIndex)];
        // The plan may report rows whose tick is as before; counting those again would make the
        // totals drift.
        if ((was != 0) != step.checked) {
            const int delta = step.checked ? 1 : -1;
            was = step.checked ? 1 : 0;
            section.checkedCount += delta;
            if (movesAnItem(step)) {
                // Unticking a step of 500 bytes gives a delta of -1 and takes 500 off the section.
                section.checkedBytes += delta * step.size;
                checkedItemCount_ += delta;
            }
            // The heading has a row even while the section is closed, so it is refreshed in either
            // case.
            const QModelIndex heading = index(section.row);
            // A group's heading names the copy it keeps, which a tick may have changed.
            emit dataChanged(
                heading, heading,
                {CheckedCountRole, BytesRole, CheckStateRole, SectionRole, Qt::DisplayRole});
        }
        // The whole section: a tick in a group moves the "kept" mark to another member.
        if (section.expanded) {
            const int first = section.row + 1;
            // A group with its heading at row 5 and 3 members refreshes rows 6 to 8; any other
            // section refreshes the one step's row.
            const int last =
                section.isGroup ? section.row + section.stepCount : rowOfPlanRow(planRow);
            emit dataChanged(index(section.isGroup ? first : rowOfPlanRow(planRow)), index(last),
                             {CheckedRole, KeptRole});
        }
    }
}

int ReviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

namespace {

// A duplicate group's heading names the copy it keeps; once the user keeps another, it names that
// one. Other reasons ("older build of ...") name no member.
QString headingFor(const QString& planned, const PlanModel& plan, std::size_t firstStep) {
    const Plan& whole = plan.plan();
    const Step& first = whole.steps[firstStep];
    const auto kept = plan.keptMember(first.note.group);
    // Without a group or a kept member there is nothing to name, so the planned text stands.
    if (first.note.group.empty() || !kept) {
        return planned;
    }
    const Path& keptNow = whole.steps[*kept].source;
    if (keptNow == first.note.keptItem) {
        return planned;
    }
    // The matching prefix is reused, so a folder group keeps its folder wording while only the
    // path behind it changes. A reason with neither prefix falls through to the planned text.
    for (const char* prefix : {"duplicate folder of ", "duplicate of "}) {
        if (first.note.reason.starts_with(prefix)) {
            std::vector<Path> roots;
            for (const PlanRoot& root : whole.roots) {
                roots.push_back(root.path);
            }
            return QString::fromStdString(prefix + shownBelowRoot(keptNow, roots));
        }
    }
    return planned;
}

} // namespace

QVariant ReviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    const Section& section = sections_[static_cast<std::size_t>(row.section)];
    // This role and SectionRole are answered before the split below because headings and steps
    // both have them.
    if (role == KindRole) {
        return row.planRow < 0 ? QStringLiteral("section") : QStringLiteral("step");
    }
    if (role == SectionRole) {
        return section.isGroup
                   ? headingFor(section.reason, plan_, plan_.stepOfRow(section.firstPlanRow))
                   : section.reason;
    }
    if (row.planRow < 0) {
        switch (role) {
        case Qt::DisplayRole:
            // Goes through SectionRole so that a heading's displayed text follows a change of the
            // kept copy.
            return data(index, SectionRole);
        case StepCountRole:
            return section.stepCount;
        case CheckedCountRole:
            return section.checkedCount;
        case BytesRole:
            return section.checkedBytes;
        case CheckStateRole: {
            // A group is whole when every member but the one kept goes.
            const int whole = section.isGroup ? section.stepCount - 1 : section.stepCount;
            // In a group of 4, whole is 3: no ticks is unchecked, 2 is partial and 3 is checked.
            // Zero is tested first, so a group of one, where whole is 0, reads as unchecked.
            return section.checkedCount == 0       ? Qt::Unchecked
                   : section.checkedCount >= whole ? Qt::Checked
                                                   : Qt::PartiallyChecked;
        }
        case ExpandedRole:
            return section.expanded;
        case IsGroupRole:
            return section.isGroup;
        case DestinationFolderRole: {
            // This reads the section's last step, not its first. When that step is not a move, the
            // folder is empty text.
            const Step& first = stepOfPlanRow(section.firstPlanRow + section.stepCount - 1);
            return first.action == StepAction::move ? displayPath(first.destination.parent_path())
                                                    : QString();
        }
        default:
            return {};
        }
    }
    const std::size_t stepIndex = plan_.stepOfRow(row.planRow);
    const Step& step = plan_.plan().steps[stepIndex];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return displayPath(step.source.filename());
    case ActionRole: {
        const std::string_view name = actionName(step.action);
        return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    case FolderRole:
        return displayPath(step.source.parent_path());
    case SourceRole:
        return displayPath(step.source);
    case SourceUrlRole:
        return urlFromPath(step.source);
    case DestinationRole:
        return displayPath(step.destination);
    case SizeRole:
        return QVariant::fromValue(static_cast<qlonglong>(step.size));
    case ModifiedRole:
        return modifiedTime(step);
    case CheckedRole:
        return step.checked;
    case KeptRole:
        // All three conditions are needed. A group without a kept member gives an empty optional,
        // which equals no step index, so none of its rows is marked.
        return plan_.isGroupMember(stepIndex) && !step.checked &&
               plan_.keptMember(step.note.group) == stepIndex;
    case IsGroupRole:
        return section.isGroup;
    default:
        return {};
    }
}

QHash<int, QByteArray> ReviewModel::roleNames() const {
    return {{KindRole, "kind"},
            {SectionRole, "section"},
            {StepCountRole, "stepCount"},
            {CheckedCountRole, "checkedCount"},
            {BytesRole, "bytes"},
            {CheckStateRole, "checkState"},
            {ExpandedRole, "expanded"},
            {IsGroupRole, "isGroup"},
            {DestinationFolderRole, "destinationFolder"},
            {ActionRole, "action"},
            {NameRole, "name"},
            {FolderRole, "folder"},
            {SourceRole, "source"},
            {SourceUrlRole, "sourceUrl"},
            {DestinationRole, "destination"},
            {SizeRole, "size"},
            {ModifiedRole, "modified"},
            {CheckedRole, "checked"},
            {KeptRole, "kept"}};
}

bool ReviewModel::hasPlan() const {
    return plan_.hasPlan();
}

QString ReviewModel::operation() const {
    return QString::fromStdString(plan_.plan().operation);
}

QString ReviewModel::operationTitle() const {
    const Operation* found = findOperation(plan_.plan().operation);
    // An operation name that is not found gives an empty title.
    return found == nullptr ? QString()
                            : QString::fromUtf8(found->title.data(),
                                                static_cast<qsizetype>(found->title.size()));
}

// Headings are refused along with rows out of range. The cached counts are not touched here; they
// follow when the plan reports the change.
bool ReviewModel::setChecked(int row, bool checked) {
    if (row < 0 || row >= rowCount() || rows_[static_cast<std::size_t>(row)].planRow < 0 ||
        applied_) {
        return false;
    }
    return plan_.setChecked(rows_[static_cast<std::size_t>(row)].planRow, checked);
}

void ReviewModel::setSectionChecked(int row, bool checked) {
    if (row < 0 || row >= rowCount() || applied_) {
        return;
    }
    // Any row of the section will do, its heading or one of its steps.
    const Section& section =
        sections_[static_cast<std::size_t>(rows_[static_cast<std::size_t>(row)].section)];
    // The steps are collected before any tick changes, so the kept member skipped below cannot
    // shift halfway through.
    std::vector<std::size_t> steps;
    steps.reserve(static_cast<std::size_t>(section.stepCount));
    for (int i = 0; i < section.stepCount; ++i) {
        const std::size_t step = plan_.stepOfRow(section.firstPlanRow + i);
        // A whole group ticked keeps the member it keeps now.
        if (checked && section.isGroup &&
            plan_.keptMember(plan_.plan().steps[step].note.group) == step) {
            continue;
        }
        steps.push_back(step);
    }
    plan_.setStepsChecked(steps, checked);
}

// Refuses the same rows as setChecked(), and likewise everything once the plan is applied.
bool ReviewModel::keep(int row) {
    if (row < 0 || row >= rowCount() || rows_[static_cast<std::size_t>(row)].planRow < 0 ||
        applied_) {
        return false;
    }
    return plan_.keepStep(plan_.stepOfRow(rows_[static_cast<std::size_t>(row)].planRow));
}

// A step row works as well as the heading, since both lead to the same section.
void ReviewModel::setExpanded(int row, bool expanded) {
    if (row < 0 || row >= rowCount()) {
        return;
    }
    const int sectionIndex = rows_[static_cast<std::size_t>(row)].section;
    Section& section = sections_[static_cast<std::size_t>(sectionIndex)];
    // Announcing an insertion or removal that does not happen would leave the views out of step
    // with rowCount().
    if (section.expanded == expanded) {
        return;
    }
    // A heading at row 4 with 3 steps covers rows 5 to 7. A section is created together with its
    // first step, so this range is not empty.
    const int first = section.row + 1;
    const int last = section.row + section.stepCount;
    if (expanded) {
        beginInsertRows({}, first, last);
        // The flag and the new layout change between the begin and end calls, as views expect
        // rowCount() to change exactly there. layoutRows() also moves the heading rows of the
        // sections further down.
        section.expanded = true;
        layoutRows();
        endInsertRows();
    } else {
        beginRemoveRows({}, first, last);
        section.expanded = false;
        layoutRows();
        endRemoveRows();
    }
    // Only rows below the heading came or went, so its own row is still right.
    const QModelIndex heading = index(section.row);
    emit dataChanged(heading, heading, {ExpandedRole});
}

// One reset stands in for a separate insertion or removal per section; views drop their selection
// with it.
void ReviewModel::setAllExpanded(bool expanded) {
    beginResetModel();
    for (Section& section : sections_) {
        section.expanded = expanded;
    }
    layoutRows();
    endResetModel();
}

// Compares the planned reason, not the heading as reworded by headingFor(), so a group is still
// found by its original text after another copy is kept. The first match wins.
int ReviewModel::sectionRow(const QString& section) const {
    for (const Section& candidate : sections_) {
        if (candidate.reason == section) {
            return candidate.row;
        }
    }
    return -1;
}

// Does nothing without a plan, after the plan was applied, or while the scanner is busy.
void ReviewModel::apply() {
    if (!plan_.hasPlan() || applied_ || scanner_.isScanning()) {
        return;
    }
    auto* watcher = new QFutureWatcher<void>(this);
    // Connected before the future is set, so that a run which ends at once is not missed.
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
        // The watcher is still emitting its signal here, so its deletion waits for the event loop.
        watcher->deleteLater();
        setApplied(true);
    });
    watcher->setFuture(scanner_.applyPlan());
}

void ReviewModel::discard() {
    // While the scanner is busy the plan is left alone.
    if (!scanner_.isScanning()) {
        plan_.clear();
    }
}

void ReviewModel::setApplied(bool applied) {
    // A plan reset also comes through here, and signals only if an applied plan was showing.
    if (applied_ != applied) {
        applied_ = applied;
        emit appliedChanged();
    }
}

} // namespace nuvato
