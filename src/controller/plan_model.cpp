// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/plan_model.h"

#include "controller/path_urls.h"

#include <map>

namespace nuvato {
namespace {

// Keeps a plan's steps in their own order and shows them as rows grouped by section, with one
// table from row to step and another from step to row. A new plan enters through replace(), which
// rebuilds both tables, the removal groups and the ticked totals inside one model reset; clear()
// is the same path with an empty plan. Later tick changes pass through changeTick(), which guards
// the groups, adjusts the totals and refreshes the row. Its callers then announce the totals at
// most once per call, however many ticks they changed.
QString actionText(StepAction action) {
    switch (action) {
    case StepAction::createFolder:
        return QStringLiteral("createFolder");
    case StepAction::move:
        return QStringLiteral("move");
    case StepAction::moveToTrash:
        return QStringLiteral("moveToTrash");
    case StepAction::restoreFromTrash:
        return QStringLiteral("restoreFromTrash");
    case StepAction::removeFolder:
        return QStringLiteral("removeFolder");
    }
    return {};
}

// Decides group membership both when replace() fills groups_ and when a tick is guarded. The two
// must agree, since the guard looks the group up with at(), which throws for an unknown name.
// Trashing a step without a group is not guarded.
bool isRemoval(const Step& step) {
    return step.action == StepAction::moveToTrash && !step.note.group.empty();
}

// What a ticked step moves: folders made hold nothing yet.
qint64 bytesOf(const Step& step) {
    return step.action == StepAction::createFolder ? 0 : step.size;
}

} // namespace

std::string PlanModel::sectionOf(const Step& step) {
    // A reason wins even for a made folder. Other steps without a reason share the section with an
    // empty name.
    return step.note.reason.empty() && step.action == StepAction::createFolder
               ? std::string(newFoldersSection)
               : step.note.reason;
}

PlanModel::PlanModel(QObject* parent) : QAbstractListModel(parent) {}

int PlanModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant PlanModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) {
        return {};
    }
    const Step& step = plan_.steps[rows_[static_cast<std::size_t>(index.row())]];
    switch (role) {
    case NumberRole:
        return QVariant::fromValue(static_cast<qulonglong>(step.number));
    case ActionRole:
        return actionText(step.action);
    case SourceRole:
    case Qt::DisplayRole:
        return displayPath(step.source);
    case DestinationRole:
        return displayPath(step.destination);
    case ReasonRole:
        return QString::fromStdString(sectionOf(step));
    case GroupRole:
        return QString::fromStdString(step.note.group);
    case SizeRole:
        return QVariant::fromValue(static_cast<qlonglong>(step.size));
    case CheckedRole:
        return step.checked;
    case KeptRole:
        // Read from the plan's note, not from the ticks, so it stays put when keepStep() picks
        // another member; keptMember() follows the ticks.
        return step.action == StepAction::moveToTrash && !step.note.keptItem.empty() &&
               step.note.keptItem == step.source;
    default:
        return {};
    }
}

bool PlanModel::wouldTickWholeGroup(std::size_t stepIndex) const {
    const Step& step = plan_.steps[stepIndex];
    if (!isRemoval(step)) {
        return false;
    }
    // Looks for another member that is still unticked. In a group of steps 2, 5 and 7 with 2 and 7
    // ticked, ticking 5 is refused; a group of one can't be ticked at all.
    for (const std::size_t other : groups_.at(step.note.group)) {
        if (other != stepIndex && !plan_.steps[other].checked) {
            return false;
        }
    }
    return true;
}

bool PlanModel::changeTick(std::size_t stepIndex, bool checked) {
    Step& step = plan_.steps[stepIndex];
    // False covers both "already so" and "refused", which is why setStepChecked() tests for the
    // first case itself. Unticking needs no guard, as it can't take away a kept member.
    if (step.checked == checked || (checked && wouldTickWholeGroup(stepIndex))) {
        return false;
    }
    step.checked = checked;
    // The totals move by the difference instead of a full pass, so these two lines must follow the
    // same rules as recount().
    checkedCount_ += checked ? 1 : -1;
    checkedBytes_ += checked ? bytesOf(step) : -bytesOf(step);
    const QModelIndex changed = index(rowOfStep_[stepIndex]);
    emit dataChanged(changed, changed, {CheckedRole});
    return true;
}

bool PlanModel::setChecked(int row, bool checked) {
    if (row < 0 || row >= count()) {
        return false;
    }
    return setStepChecked(rows_[static_cast<std::size_t>(row)], checked);
}

bool PlanModel::setStepChecked(std::size_t step, bool checked) {
    if (step >= plan_.steps.size()) {
        return false;
    }
    // True means the step is in the wanted state, so a tick that is already right succeeds without
    // a signal.
    if (plan_.steps[step].checked == checked) {
        return true;
    }
    if (!changeTick(step, checked)) {
        return false;
    }
    emit checkedCountChanged();
    return true;
}

std::size_t PlanModel::setStepsChecked(const std::vector<std::size_t>& steps, bool checked) {
    std::size_t changed = 0;
    // Steps are taken in the order given, and each tick counts for the next guard. With a group of
    // steps 0 and 1 both unticked, ticking {0, 1} changes 0, refuses 1 and returns 1. Indexes past
    // the end are skipped.
    for (const std::size_t step : steps) {
        if (step < plan_.steps.size() && changeTick(step, checked)) {
            ++changed;
        }
    }
    if (changed > 0) {
        emit checkedCountChanged();
    }
    return changed;
}

// The pointer leads into groups_, so it must not be held across replace() or clear().
const std::vector<std::size_t>* PlanModel::groupMembers(const std::string& group) const {
    const auto found = groups_.find(group);
    return found == groups_.end() ? nullptr : &found->second;
}

bool PlanModel::isGroupMember(std::size_t step) const {
    return step < plan_.steps.size() && isRemoval(plan_.steps[step]);
}

std::optional<std::size_t> PlanModel::keptMember(const std::string& group) const {
    if (const std::vector<std::size_t>* members = groupMembers(group)) {
        for (const std::size_t member : *members) {
            if (!plan_.steps[member].checked) {
                return member;
            }
        }
    }
    // Reached for an unknown group, and also when a plan arrived with the whole group ticked,
    // because replace() takes the ticks as they come.
    return std::nullopt;
}

bool PlanModel::keepStep(std::size_t step) {
    if (!isGroupMember(step)) {
        return false;
    }
    // Found before any tick changes, since unticking `step` could make it the first unticked
    // member. With members 0, 1 and 2 and both 0 and 1 unticked, keeping 1 finds 0 here and ticks
    // it, leaving 1 as the kept one.
    const std::optional<std::size_t> previous = keptMember(plan_.steps[step].note.group);
    if (previous == step) {
        return true;
    }
    // Unticked first, so the old keeper's tick never leaves the group without one.
    changeTick(step, false);
    if (previous) {
        changeTick(*previous, true);
    }
    emit checkedCountChanged();
    return true;
}

bool PlanModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != CheckedRole || !index.isValid()) {
        return false;
    }
    // The dataChanged signal that Qt expects from setData() is sent by changeTick().
    return setChecked(index.row(), value.toBool());
}

Qt::ItemFlags PlanModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable
                           : Qt::NoItemFlags;
}

QHash<int, QByteArray> PlanModel::roleNames() const {
    return {{NumberRole, "number"}, {ActionRole, "action"},
            {SourceRole, "source"}, {DestinationRole, "destination"},
            {ReasonRole, "reason"}, {GroupRole, "group"},
            {SizeRole, "size"},     {CheckedRole, "checked"},
            {KeptRole, "kept"}};
}

void PlanModel::replace(Plan plan) {
    // Views must not read rows between the begin and end calls, while the tables disagree with the
    // plan. The count signals follow the end so that listeners read finished values.
    beginResetModel();
    plan_ = std::move(plan);
    rows_.clear();
    // Sections in the order their first step acts; steps inside a section in plan order.
    std::map<std::string, std::size_t> sectionOrder;
    for (const Step& step : plan_.steps) {
        // A section seen for the first time gets the next free number, and a known one keeps its
        // own. Steps in sections A, B, B, A give A=0 and B=1, so rows_ becomes 0, 3, 1, 2 and
        // rowOfStep_ becomes 0, 2, 3, 1.
        sectionOrder.try_emplace(sectionOf(step), sectionOrder.size());
    }
    std::vector<std::vector<std::size_t>> sections(sectionOrder.size());
    for (std::size_t i = 0; i < plan_.steps.size(); ++i) {
        sections[sectionOrder.at(sectionOf(plan_.steps[i]))].push_back(i);
    }
    for (const auto& section : sections) {
        rows_.insert(rows_.end(), section.begin(), section.end());
    }
    rowOfStep_.assign(plan_.steps.size(), 0);
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        rowOfStep_[rows_[row]] = static_cast<int>(row);
    }
    groups_.clear();
    for (std::size_t i = 0; i < plan_.steps.size(); ++i) {
        if (isRemoval(plan_.steps[i])) {
            groups_[plan_.steps[i].note.group].push_back(i);
        }
    }
    recount();
    endResetModel();
    emit countChanged();
    emit checkedCountChanged();
}

void PlanModel::recount() {
    checkedCount_ = 0;
    checkedBytes_ = 0;
    for (const Step& step : plan_.steps) {
        if (step.checked) {
            ++checkedCount_;
            checkedBytes_ += bytesOf(step);
        }
    }
}

void PlanModel::clear() {
    // An empty operation name is what makes hasPlan() false.
    replace(Plan{.formatVersion = Plan::currentFormatVersion,
                 .operation = {},
                 .roots = {},
                 .excluded = {},
                 .created = {},
                 .steps = {}});
}

} // namespace nuvato
