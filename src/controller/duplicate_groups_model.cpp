// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/duplicate_groups_model.h"

#include "controller/path_urls.h"

#include <QDateTime>
#include <QVariantMap>
#include <algorithm>

namespace nuvato {
namespace {

bool isDuplicateReason(const std::string& reason) {
    return reason.starts_with("duplicate of ");
}

} // namespace

DuplicateGroupsModel::DuplicateGroupsModel(PlanModel& plan, QObject* parent)
    : QAbstractListModel(parent), plan_(plan) {
    connect(&plan_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&plan_, &QAbstractItemModel::modelReset, this, [this] {
        rebuild();
        endResetModel();
        emit countChanged();
        emit reclaimableBytesChanged();
    });
    connect(&plan_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                    stepChanged(row);
                }
            });
    connect(&plan_, &PlanModel::checkedCountChanged, this,
            &DuplicateGroupsModel::reclaimableBytesChanged);
    rebuild();
}

bool DuplicateGroupsModel::isImageName(const QString& name) {
    static const QStringList suffixes = {QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                         QStringLiteral("png"), QStringLiteral("gif"),
                                         QStringLiteral("bmp"), QStringLiteral("webp"),
                                         QStringLiteral("tif"), QStringLiteral("tiff"),
                                         QStringLiteral("svg"), QStringLiteral("ico")};
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 && suffixes.contains(name.mid(dot + 1).toLower());
}

void DuplicateGroupsModel::rebuild() {
    groups_.clear();
    rowOfGroup_.clear();
    const std::vector<Step>& steps = plan_.plan().steps;
    std::unordered_map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        if (!plan_.isGroupMember(i) || !isDuplicateReason(step.note.reason) ||
            seen.contains(step.note.group)) {
            continue;
        }
        seen.emplace(step.note.group, groups_.size());
        Group group{.key = step.note.group, .members = *plan_.groupMembers(step.note.group)};
        for (const std::size_t member : group.members) {
            group.planned += steps[member].checked ? steps[member].size : 0;
        }
        if (group.members.size() >= 2) {
            groups_.push_back(std::move(group));
        }
    }
    // The most space first; equal ones in plan order.
    std::stable_sort(groups_.begin(), groups_.end(),
                     [](const Group& a, const Group& b) { return a.planned > b.planned; });
    for (std::size_t row = 0; row < groups_.size(); ++row) {
        rowOfGroup_.emplace(groups_[row].key, static_cast<int>(row));
    }
}

void DuplicateGroupsModel::stepChanged(int planRow) {
    if (planRow < 0 || planRow >= plan_.count()) {
        return;
    }
    const Step& step = plan_.plan().steps[plan_.stepOfRow(planRow)];
    const auto found = rowOfGroup_.find(step.note.group);
    if (found != rowOfGroup_.end()) {
        const QModelIndex changed = index(found->second);
        emit dataChanged(changed, changed, {ReclaimableRole, MembersRole, TitleRole});
    }
}

qint64 DuplicateGroupsModel::reclaimable(const Group& group) const {
    qint64 bytes = 0;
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

QVariantList DuplicateGroupsModel::members(const Group& group) const {
    const std::optional<std::size_t> kept = plan_.keptMember(group.key);
    QVariantList list;
    list.reserve(static_cast<qsizetype>(group.members.size()));
    for (std::size_t i = 0; i < group.members.size(); ++i) {
        const Step& step = plan_.plan().steps[group.members[i]];
        const QString name = displayPath(step.source.filename());
        list.append(QVariantMap{
            {QStringLiteral("index"), static_cast<int>(i)},
            {QStringLiteral("name"), name},
            {QStringLiteral("folder"), displayPath(step.source.parent_path())},
            {QStringLiteral("path"), displayPath(step.source)},
            {QStringLiteral("url"), urlFromPath(step.source)},
            // For "image://thumbnail/": the URL's bytes, every one that needs it percent-encoded.
            {QStringLiteral("thumbnail"), urlFromPath(step.source).toString(QUrl::FullyEncoded)},
            {QStringLiteral("size"), static_cast<double>(step.size)},
            {QStringLiteral("modified"),
             step.sourceIdentity ? QDateTime::fromMSecsSinceEpoch(
                                       step.sourceIdentity->modifiedNanoseconds / 1'000'000)
                                 : QDateTime()},
            {QStringLiteral("checked"), step.checked},
            {QStringLiteral("kept"), kept == group.members[i]},
            {QStringLiteral("image"), isImageName(name)},
        });
    }
    return list;
}

int DuplicateGroupsModel::rowCount(const QModelIndex& parent) const {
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
        const std::size_t shown = plan_.keptMember(group.key).value_or(group.members.front());
        return displayPath(steps[shown].source.filename());
    }
    case MemberCountRole:
        return static_cast<int>(group.members.size());
    case MemberSizeRole:
        return static_cast<double>(steps[group.members.front()].size);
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

const std::size_t* DuplicateGroupsModel::memberStep(int row, int member) const {
    if (row < 0 || row >= count()) {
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
    return step != nullptr && plan_.keepStep(*step);
}

bool DuplicateGroupsModel::setMemberChecked(int row, int member, bool checked) {
    const std::size_t* step = memberStep(row, member);
    return step != nullptr && plan_.setStepChecked(*step, checked);
}

} // namespace nuvato
