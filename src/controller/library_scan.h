// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controller/library_files_model.h"
#include "controller/progress_sampler.h"
#include "core/folder_roles.h"
#include "core/library_walk.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVariantList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace nuvato {

class FileScanner;

// The chosen folders' files at every depth, from one read-only walk that the Large Files, Idle
// Files and Categories pages share. The walk runs on a pool thread of its own, never on the
// interface thread, and changes nothing, so it may run beside an operation. Its result is kept for
// the folders it was made for until they change, an operation changes the disk, or the user
// refreshes.
class LibraryScan : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)
    // A result for the folders now chosen (or for none: nothing to walk).
    Q_PROPERTY(bool ready READ ready NOTIFY resultChanged)
    Q_PROPERTY(bool hasFolders READ hasFolders NOTIFY foldersChanged)
    Q_PROPERTY(double filesFound READ filesFound NOTIFY progressChanged)
    Q_PROPERTY(double bytesFound READ bytesFound NOTIFY progressChanged)
    // "12,480 files · 31.2 GB found so far".
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)
    Q_PROPERTY(double totalFiles READ totalFiles NOTIFY resultChanged)
    Q_PROPERTY(double totalBytes READ totalBytes NOTIFY resultChanged)
    Q_PROPERTY(double warningCount READ warningCount NOTIFY resultChanged)
    // The folders the result was made for, as shown, and as one line.
    Q_PROPERTY(QStringList folders READ folderList NOTIFY resultChanged)
    Q_PROPERTY(QString foldersText READ foldersText NOTIFY resultChanged)
    // One map per category in the dashboard's order: name, icon, files, bytes.
    Q_PROPERTY(QVariantList categories READ categoryList NOTIFY resultChanged)
    Q_PROPERTY(nuvato::LibraryFilesModel* largeFiles READ largeFiles CONSTANT)
    Q_PROPERTY(nuvato::LibraryFilesModel* idleFiles READ idleFiles CONSTANT)
    // The files of chosenCategory.
    Q_PROPERTY(nuvato::LibraryFilesModel* categoryFiles READ categoryFiles CONSTANT)
    Q_PROPERTY(QString chosenCategory READ chosenCategory WRITE setChosenCategory NOTIFY
                   chosenCategoryChanged)
    Q_PROPERTY(double largeThreshold READ largeThreshold CONSTANT)
    Q_PROPERTY(double idleThreshold READ idleThreshold CONSTANT)

public:
    // The thresholds are Scan & Organize's unless a test gives smaller ones.
    explicit LibraryScan(FileScanner& scanner, QObject* parent = nullptr);
    LibraryScan(FileScanner& scanner, std::int64_t largeThreshold, double idleThreshold,
                QObject* parent = nullptr);
    // Stops a walk in progress and waits for it.
    ~LibraryScan() override;
    LibraryScan(const LibraryScan&) = delete;
    LibraryScan& operator=(const LibraryScan&) = delete;

    [[nodiscard]] bool scanning() const { return scanning_; }
    [[nodiscard]] bool ready() const;
    [[nodiscard]] bool hasFolders() const;
    [[nodiscard]] double filesFound() const { return static_cast<double>(filesFound_); }
    [[nodiscard]] double bytesFound() const { return static_cast<double>(bytesFound_); }
    [[nodiscard]] QString progressText() const;
    [[nodiscard]] double totalFiles() const;
    [[nodiscard]] double totalBytes() const;
    [[nodiscard]] double warningCount() const;
    [[nodiscard]] QStringList folderList() const;
    [[nodiscard]] QString foldersText() const { return folderList().join(QStringLiteral(", ")); }
    [[nodiscard]] QVariantList categoryList() const;
    [[nodiscard]] LibraryFilesModel* largeFiles() const { return large_; }
    [[nodiscard]] LibraryFilesModel* idleFiles() const { return idle_; }
    [[nodiscard]] LibraryFilesModel* categoryFiles() const { return category_; }
    [[nodiscard]] QString chosenCategory() const { return chosenCategory_; }
    void setChosenCategory(const QString& category);
    [[nodiscard]] double largeThreshold() const { return static_cast<double>(largeThreshold_); }
    [[nodiscard]] double idleThreshold() const { return idleThreshold_; }
    [[nodiscard]] const std::vector<LibraryItem>& items() const;

    // Walks the chosen folders unless the result for them is at hand or a walk of them runs.
    // Returns a future that completes when that result is published.
    QFuture<void> scan();
    Q_INVOKABLE void ensureScanned() { (void)scan(); }
    // Walks them again whatever is at hand.
    Q_INVOKABLE void refresh();

    // Moves the files of these rows of `model` (one of the three above) to the Trash as one
    // journaled operation. Files in reference folders are never passed on.
    Q_INVOKABLE void moveToTrash(nuvato::LibraryFilesModel* model, const QList<int>& rows);
    QFuture<void> moveRowsToTrash(LibraryFilesModel* model, const QList<int>& rows);

signals:
    void scanningChanged();
    void resultChanged();
    void foldersChanged();
    void progressChanged();
    void chosenCategoryChanged();

private:
    struct Walk;

    [[nodiscard]] OperationRoots chosenRoots() const;
    QFuture<void> startWalk(OperationRoots roots);
    void publish(const std::shared_ptr<Walk>& walk, LibraryWalkResult result);
    void fillModels();
    void fillCategoryModel();
    void removeTrashed(const std::vector<Path>& trashed);
    void onSampled(qint64 items, qint64 bytes);

    FileScanner& scanner_;
    std::int64_t largeThreshold_;
    double idleThreshold_;
    QThreadPool pool_;
    ProgressSampler sampler_;
    LibraryFilesModel* large_;
    LibraryFilesModel* idle_;
    LibraryFilesModel* category_;
    QString chosenCategory_;

    // The result at hand and the folders it is for; nothing before the first walk and after the
    // disk changed.
    std::optional<OperationRoots> resultRoots_;
    LibraryWalkResult result_;
    Timestamp resultTime_{};
    // The walk in progress, if any.
    std::shared_ptr<Walk> running_;
    bool scanning_ = false;
    // A Move to Trash of ours is running: its end changes the result by itself.
    bool trashing_ = false;
    qint64 filesFound_ = 0;
    qint64 bytesFound_ = 0;
};

} // namespace nuvato
