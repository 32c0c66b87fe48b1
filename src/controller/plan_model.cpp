#include "controller/plan_model.h"

#include "controller/path_urls.h"

#include <map>

namespace nuvato {
namespace {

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

std::string sectionOf(const Step& step) {
    return step.note.reason.empty() && step.action == StepAction::createFolder
               ? std::string(newFoldersSection)
               : step.note.reason;
}

bool isRemoval(const Step& step) {
    return step.action == StepAction::moveToTrash && !step.note.group.empty();
}

} // namespace

PlanModel::PlanModel(QObject* parent) : QAbstractListModel(parent) {}

int PlanModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int PlanModel::checkedCount() const {
    int checked = 0;
    for (const Step& step : plan_.steps) {
        checked += step.checked ? 1 : 0;
    }
    return checked;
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
    for (std::size_t i = 0; i < plan_.steps.size(); ++i) {
        const Step& other = plan_.steps[i];
        if (i != stepIndex && isRemoval(other) && other.note.group == step.note.group &&
            !other.checked) {
            return false;
        }
    }
    return true;
}

bool PlanModel::setChecked(int row, bool checked) {
    if (row < 0 || row >= count()) {
        return false;
    }
    const std::size_t stepIndex = rows_[static_cast<std::size_t>(row)];
    Step& step = plan_.steps[stepIndex];
    if (step.checked == checked) {
        return true;
    }
    if (checked && wouldTickWholeGroup(stepIndex)) {
        return false;
    }
    step.checked = checked;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {CheckedRole});
    emit checkedCountChanged();
    return true;
}

bool PlanModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != CheckedRole || !index.isValid()) {
        return false;
    }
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
    beginResetModel();
    plan_ = std::move(plan);
    rows_.clear();
    // Sections in the order their first step acts; steps inside a section in plan order.
    std::map<std::string, std::size_t> sectionOrder;
    for (const Step& step : plan_.steps) {
        sectionOrder.try_emplace(sectionOf(step), sectionOrder.size());
    }
    std::vector<std::vector<std::size_t>> sections(sectionOrder.size());
    for (std::size_t i = 0; i < plan_.steps.size(); ++i) {
        sections[sectionOrder.at(sectionOf(plan_.steps[i]))].push_back(i);
    }
    for (const auto& section : sections) {
        rows_.insert(rows_.end(), section.begin(), section.end());
    }
    endResetModel();
    emit countChanged();
    emit checkedCountChanged();
}

void PlanModel::clear() {
    replace(Plan{.formatVersion = Plan::currentFormatVersion,
                 .operation = {},
                 .roots = {},
                 .excluded = {},
                 .created = {},
                 .steps = {}});
}

} // namespace nuvato
