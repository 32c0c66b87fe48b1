// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controller/plan_model.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <vector>

namespace nuvato {

class FileScanner;

// The Review page's list: the plan of the last preview, one heading row per reason (a category
// folder, a type or family folder, a duplicate group, an app's builds, a bill's revisions) with the
// rows of its steps below it while the heading is open. It reads and changes the ticks of the
// controller's PlanModel, so what the page shows is what Apply runs.
class ReviewModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(bool hasPlan READ hasPlan NOTIFY planChanged)
    // The operation of the plan, by its command-line name and its title.
    Q_PROPERTY(QString operation READ operation NOTIFY planChanged)
    Q_PROPERTY(QString operationTitle READ operationTitle NOTIFY planChanged)
    Q_PROPERTY(int stepCount READ stepCount NOTIFY planChanged)
    Q_PROPERTY(int sectionCount READ sectionCount NOTIFY planChanged)
    // Steps that move an item or send it to the Trash (not the folders made for them), and their
    // bytes.
    Q_PROPERTY(int itemCount READ itemCount NOTIFY planChanged)
    // Byte counts reach QML as its numbers (doubles), exact far beyond any disk.
    Q_PROPERTY(double itemBytes READ itemBytesAsNumber NOTIFY planChanged)
    Q_PROPERTY(int checkedCount READ checkedCount NOTIFY ticksChanged)
    Q_PROPERTY(int checkedItemCount READ checkedItemCount NOTIFY ticksChanged)
    Q_PROPERTY(double checkedBytes READ checkedBytesAsNumber NOTIFY ticksChanged)
    // The plan shown has been applied (its steps are history now); a new preview clears it.
    Q_PROPERTY(bool applied READ applied NOTIFY appliedChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "section" or "step"
        SectionRole,                 // the section's reason, on both kinds of rows
        // Section rows
        StepCountRole,
        CheckedCountRole,
        BytesRole,      // of the section's ticked steps
        CheckStateRole, // Qt::CheckState of the section's ticks
        ExpandedRole,
        IsGroupRole,           // its steps are the members of one group, one of them kept
        DestinationFolderRole, // where the section's moves go, for a folder section
        // Step rows
        ActionRole,
        NameRole,
        FolderRole,
        SourceRole,
        SourceUrlRole,
        DestinationRole,
        SizeRole,
        ModifiedRole,
        CheckedRole,
        KeptRole, // the member its group keeps now
    };
    Q_ENUM(Role)

    explicit ReviewModel(FileScanner& scanner, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] bool hasPlan() const;
    [[nodiscard]] QString operation() const;
    [[nodiscard]] QString operationTitle() const;
    [[nodiscard]] int stepCount() const { return plan_.count(); }
    [[nodiscard]] int sectionCount() const { return static_cast<int>(sections_.size()); }
    [[nodiscard]] int itemCount() const { return itemCount_; }
    [[nodiscard]] qint64 itemBytes() const { return itemBytes_; }
    [[nodiscard]] double itemBytesAsNumber() const { return static_cast<double>(itemBytes_); }
    [[nodiscard]] int checkedCount() const { return plan_.checkedCount(); }
    [[nodiscard]] int checkedItemCount() const { return checkedItemCount_; }
    [[nodiscard]] qint64 checkedBytes() const { return plan_.checkedBytes(); }
    [[nodiscard]] double checkedBytesAsNumber() const {
        return static_cast<double>(checkedBytes());
    }
    [[nodiscard]] bool applied() const { return applied_; }

    // Ticks one step; false when that would leave its group with no member kept.
    Q_INVOKABLE bool setChecked(int row, bool checked);
    // Ticks or unticks every step of a section (a group's kept member stays unticked).
    Q_INVOKABLE void setSectionChecked(int row, bool checked);
    // Makes the step of `row` the member its group keeps.
    Q_INVOKABLE bool keep(int row);
    Q_INVOKABLE void setExpanded(int row, bool expanded);
    Q_INVOKABLE void setAllExpanded(bool expanded);
    // The row of a section's heading, by its reason; -1 when there is none.
    Q_INVOKABLE int sectionRow(const QString& section) const;
    // Runs the ticked steps through the controller, each checked again just before it acts.
    Q_INVOKABLE void apply();
    // Drops the plan: nothing was done, nothing will be.
    Q_INVOKABLE void discard();
    // Asks the window to show the Review page (a Preview control, the Duplicates page).
    Q_INVOKABLE void requestReview() { emit reviewRequested(); }

signals:
    void planChanged();
    void ticksChanged();
    void appliedChanged();
    void reviewRequested();

private:
    struct Section {
        QString reason;
        int firstPlanRow = 0;
        int stepCount = 0;
        int checkedCount = 0;
        qint64 checkedBytes = 0;
        bool isGroup = true;
        bool expanded = true;
        // The heading's row in the list.
        int row = 0;
    };
    struct Row {
        int section = 0;
        int planRow = -1; // -1 for the heading
    };

    void rebuild();
    void layoutRows();
    void planTicksChanged(int firstPlanRow, int lastPlanRow);
    [[nodiscard]] const Step& stepOfPlanRow(int planRow) const;
    [[nodiscard]] int rowOfPlanRow(int planRow) const;
    void setApplied(bool applied);

    FileScanner& scanner_;
    PlanModel& plan_;
    std::vector<Section> sections_;
    std::vector<int> sectionOfPlanRow_;
    std::vector<char> ticked_;
    std::vector<Row> rows_;
    int itemCount_ = 0;
    qint64 itemBytes_ = 0;
    int checkedItemCount_ = 0;
    bool applied_ = false;
};

} // namespace nuvato
