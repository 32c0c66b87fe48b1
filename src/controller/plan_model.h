// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/plan/plan.h"

#include <QAbstractListModel>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace nuvato {

// The plan of the last preview as the window reviews it: one row per step, rows of one reason
// together (in the order each reason first appears), each with a tick the window may change.
// The kept member of a group starts unticked, and no tick may leave every member of a group
// ticked: one copy always stays.
class PlanModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int checkedCount READ checkedCount NOTIFY checkedCountChanged)
    // The bytes of the ticked steps that move an item or send it to the Trash.
    Q_PROPERTY(qint64 checkedBytes READ checkedBytes NOTIFY checkedCountChanged)
public:
    enum Role {
        NumberRole = Qt::UserRole + 1,
        ActionRole, // "createFolder", "move", "moveToTrash"
        SourceRole,
        DestinationRole,
        ReasonRole, // the section the row is shown in
        GroupRole,
        SizeRole,
        CheckedRole,
        // The member its group keeps, as the plan was made.
        KeptRole,
    };
    Q_ENUM(Role)

    explicit PlanModel(QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return static_cast<int>(rows_.size()); }
    [[nodiscard]] int checkedCount() const { return checkedCount_; }
    [[nodiscard]] qint64 checkedBytes() const { return checkedBytes_; }
    [[nodiscard]] bool hasPlan() const { return !plan_.operation.empty(); }
    // The plan with the ticks as they are now.
    [[nodiscard]] const Plan& plan() const { return plan_; }

    // Ticks or unticks a row; false (and no change) when that would tick every member of its group.
    Q_INVOKABLE bool setChecked(int row, bool checked);

    // The same by the step's place in plan().steps, and the rows and steps of each other.
    bool setStepChecked(std::size_t step, bool checked);
    // Ticks or unticks many steps with one count notification; the ticks that would leave a group
    // with no member kept are left out. Returns how many changed.
    std::size_t setStepsChecked(const std::vector<std::size_t>& steps, bool checked);
    [[nodiscard]] std::size_t stepOfRow(int row) const {
        return rows_[static_cast<std::size_t>(row)];
    }
    [[nodiscard]] int rowOfStep(std::size_t step) const { return rowOfStep_[step]; }
    // The removal steps of each group (a duplicate group, an app's builds, a bill's revisions),
    // in plan order; the group's kept member is one of them, unticked.
    [[nodiscard]] const std::vector<std::size_t>* groupMembers(const std::string& group) const;
    // Whether a step is a member of a group: a removal that keeps another member.
    [[nodiscard]] bool isGroupMember(std::size_t step) const;
    // The member its group keeps now: the first unticked one, if any.
    [[nodiscard]] std::optional<std::size_t> keptMember(const std::string& group) const;
    // Makes `step` the member its group keeps: unticks it and ticks the member kept so far, so
    // the group's other choices stay as they were.
    bool keepStep(std::size_t step);
    // The section a step is shown in: its reason, or newFoldersSection for a reason-less folder.
    [[nodiscard]] static std::string sectionOf(const Step& step);

    // A new plan: one model reset.
    void replace(Plan plan);
    void clear();

signals:
    void countChanged();
    void checkedCountChanged();

private:
    [[nodiscard]] bool wouldTickWholeGroup(std::size_t step) const;
    // Changes one tick and tells the views of its row; the counts' notification is the caller's.
    bool changeTick(std::size_t step, bool checked);
    void recount();

    Plan plan_;
    // The step shown in each row, and the row of each step.
    std::vector<std::size_t> rows_;
    std::vector<int> rowOfStep_;
    std::unordered_map<std::string, std::vector<std::size_t>> groups_;
    int checkedCount_ = 0;
    qint64 checkedBytes_ = 0;
};

// The label of a reason-less step's section: made folders.
inline constexpr const char* newFoldersSection = "New folders";

} // namespace nuvato
