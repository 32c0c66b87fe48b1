// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controller/plan_model.h"
#include "controller/serial_reload.h"
#include "core/journal/journal_history.h"

#include <QAbstractListModel>
#include <QVariantList>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace nuvato {

class FileScanner;

// The Duplicates page's list: the duplicate groups of the last preview or run (Delete Duplicates,
// and Merge's duplicate files and folders), the group that frees the most first. Each group lists
// its members with the one kept marked. For a preview, choosing another member to keep, or
// unticking one, changes the ticks of the controller's PlanModel, so Apply does what the page
// shows. For a run, read back from its journal, the removed members are in the Trash and there is
// nothing left to choose.
class DuplicateGroupsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The bytes the ticked members of every group free; for a run, what its removals freed.
    // A byte count reaches QML as its number (a double), exact far beyond any disk.
    Q_PROPERTY(double reclaimableBytes READ reclaimableBytesAsNumber NOTIFY reclaimableBytesChanged)
    // The groups are a finished run's, not a preview's: its title ("Delete Duplicates"), start
    // time, and whether it was undone since (then every member is back in its place).
    Q_PROPERTY(bool fromRun READ fromRun NOTIFY sourceChanged)
    Q_PROPERTY(QString runTitle READ runTitle NOTIFY sourceChanged)
    Q_PROPERTY(QString runTime READ runTime NOTIFY sourceChanged)
    Q_PROPERTY(bool runUndone READ runUndone NOTIFY sourceChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    enum Role {
        GroupRole = Qt::UserRole + 1,
        TitleRole, // the kept member's name
        MemberCountRole,
        MemberSizeRole,  // the size of one copy
        ReclaimableRole, // what the group's ticked members free
        MembersRole, // [{index, name, folder, path, url, thumbnail, size, modified, checked, kept,
                     // image, removed}]; for a run, url is where the member is now (the Trash)
    };
    Q_ENUM(Role)

    // A preview's groups only.
    explicit DuplicateGroupsModel(PlanModel& plan, QObject* parent = nullptr);
    // Also the groups of each journaled Delete Duplicates or Merge run that ends, read from its
    // journal off the interface thread, until the next preview.
    DuplicateGroupsModel(PlanModel& plan, FileScanner& scanner, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const { return static_cast<int>(groups_.size()); }
    [[nodiscard]] qint64 reclaimableBytes() const;
    [[nodiscard]] double reclaimableBytesAsNumber() const {
        return static_cast<double>(reclaimableBytes());
    }

    [[nodiscard]] bool fromRun() const { return fromRun_; }
    [[nodiscard]] QString runTitle() const { return runTitle_; }
    [[nodiscard]] QString runTime() const { return runTime_; }
    [[nodiscard]] bool runUndone() const { return runUndone_; }
    [[nodiscard]] bool loading() const { return reading_.running(); }

    // Makes member `member` of group `row` the one kept: it is unticked, the one kept so far
    // ticked. False for a run's groups.
    Q_INVOKABLE bool keep(int row, int member);
    // Ticks or unticks one member; false when that would leave the group with none kept, and for
    // a run's groups.
    Q_INVOKABLE bool setMemberChecked(int row, int member, bool checked);

    // Shows the duplicate groups a run's journal records, until the next preview.
    void showRun(const HistoryEntry& run);

    // Whether a name is one the window draws as a picture (by its extension).
    [[nodiscard]] static bool isImageName(const QString& name);

signals:
    void countChanged();
    void reclaimableBytesChanged();
    void sourceChanged();
    void loadingChanged();

private:
    // A member of a run's group: the kept item first, then those the run removed.
    struct RunMember {
        Path source;
        Path now; // where it is: the Trash's files/NAME for a removed one
        std::int64_t size = 0;
        std::optional<std::int64_t> modifiedNanoseconds;
        bool kept = false;
        bool removed = false;
    };
    struct Group {
        std::string key;
        std::vector<std::size_t> members; // steps, in plan order
        qint64 planned = 0;               // what the plan as made frees: the order of the list
        std::vector<RunMember> run;       // instead of steps, for a run
    };

    void followRuns();
    void rebuild();
    void order();
    [[nodiscard]] QVariantList runMembers(const Group& group) const;
    void stepChanged(int planRow);
    [[nodiscard]] qint64 reclaimable(const Group& group) const;
    [[nodiscard]] QVariantList members(const Group& group) const;
    [[nodiscard]] const std::size_t* memberStep(int row, int member) const;

    PlanModel& plan_;
    FileScanner* scanner_ = nullptr;
    std::vector<Group> groups_;
    std::unordered_map<std::string, int> rowOfGroup_;
    bool fromRun_ = false;
    std::string runId_;
    QString runTitle_;
    QString runTime_;
    bool runUndone_ = false;
    SerialReload reading_;
    // Counts the previews: a run read back after a newer preview is not shown.
    std::uint64_t previews_ = 0;
};

} // namespace nuvato
