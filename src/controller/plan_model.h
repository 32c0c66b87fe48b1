#pragma once

#include "core/plan/plan.h"

#include <QAbstractListModel>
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
    [[nodiscard]] int checkedCount() const;
    [[nodiscard]] bool hasPlan() const { return !plan_.operation.empty(); }
    // The plan with the ticks as they are now.
    [[nodiscard]] const Plan& plan() const { return plan_; }

    // Ticks or unticks a row; false (and no change) when that would tick every member of its group.
    Q_INVOKABLE bool setChecked(int row, bool checked);

    // A new plan: one model reset.
    void replace(Plan plan);
    void clear();

signals:
    void countChanged();
    void checkedCountChanged();

private:
    [[nodiscard]] bool wouldTickWholeGroup(std::size_t step) const;

    Plan plan_;
    // The step shown in each row.
    std::vector<std::size_t> rows_;
};

// The label of a reason-less step's section: made folders.
inline constexpr const char* newFoldersSection = "New folders";

} // namespace nuvato
