// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controller/plan_model.h"

#include <QAbstractListModel>
#include <QVariantList>
#include <string>
#include <unordered_map>
#include <vector>

namespace nuvato {

// The Duplicates page's list: the duplicate groups of the last preview (Delete Duplicates, and
// Merge's duplicate files and folders), the group that frees the most first. Each group lists its
// members with the one kept marked; choosing another member to keep, or unticking one, changes the
// ticks of the controller's PlanModel, so Apply does what the page shows.
class DuplicateGroupsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The bytes the ticked members of every group free.
    // A byte count reaches QML as its number (a double), exact far beyond any disk.
    Q_PROPERTY(double reclaimableBytes READ reclaimableBytesAsNumber NOTIFY reclaimableBytesChanged)

public:
    enum Role {
        GroupRole = Qt::UserRole + 1,
        TitleRole, // the kept member's name
        MemberCountRole,
        MemberSizeRole,  // the size of one copy
        ReclaimableRole, // what the group's ticked members free
        MembersRole, // [{index, name, folder, path, url, thumbnail, size, modified, checked, kept,
                     // image}]
    };
    Q_ENUM(Role)

    explicit DuplicateGroupsModel(PlanModel& plan, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const { return static_cast<int>(groups_.size()); }
    [[nodiscard]] qint64 reclaimableBytes() const;
    [[nodiscard]] double reclaimableBytesAsNumber() const {
        return static_cast<double>(reclaimableBytes());
    }

    // Makes member `member` of group `row` the one kept: it is unticked, the one kept so far
    // ticked.
    Q_INVOKABLE bool keep(int row, int member);
    // Ticks or unticks one member; false when that would leave the group with none kept.
    Q_INVOKABLE bool setMemberChecked(int row, int member, bool checked);

    // Whether a name is one the window draws as a picture (by its extension).
    [[nodiscard]] static bool isImageName(const QString& name);

signals:
    void countChanged();
    void reclaimableBytesChanged();

private:
    struct Group {
        std::string key;
        std::vector<std::size_t> members; // steps, in plan order
        qint64 planned = 0;               // what the plan as made frees: the order of the list
    };

    void rebuild();
    void stepChanged(int planRow);
    [[nodiscard]] qint64 reclaimable(const Group& group) const;
    [[nodiscard]] QVariantList members(const Group& group) const;
    [[nodiscard]] const std::size_t* memberStep(int row, int member) const;

    PlanModel& plan_;
    std::vector<Group> groups_;
    std::unordered_map<std::string, int> rowOfGroup_;
};

} // namespace nuvato
