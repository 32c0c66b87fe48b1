// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/settings_store.h"

#include "controller/file_scanner.h"
#include "controller/path_urls.h"
#include "core/safe_placement.h"

#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>

namespace nuvato {
namespace {

// Folders are kept as file URLs, so a name that is not valid UTF-8 comes back byte for byte.
const QString referencesKey = QStringLiteral("folders/references");
const QString excludedKey = QStringLiteral("folders/excluded");
const QString reviewKey = QStringLiteral("actions/reviewBeforeActing");

// Gives the standardized form in which folders are compared here, so two spellings of one folder
// match. A URL without a usable path yields nothing, and the callers then leave everything as it
// is.
std::optional<Path> pathOf(const QUrl& url) {
    const auto path = pathFromUrl(url);
    if (!path || path->empty()) {
        return std::nullopt;
    }
    return standardizedPath(*path);
}

} // namespace

QString SettingsStore::defaultFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/nuvato-organize/settings.conf");
}

SettingsStore::SettingsStore(FileScanner& scanner, QString file, QObject* parent)
    : QObject(parent), scanner_(scanner), file_(std::move(file)) {
    // The order matters: the file is applied first, then the two snapshots are taken, and only
    // then are the signals connected. The values read at the start thus become the baseline and
    // are not announced as changes.
    reload();
    folders_ = folderList();
    excluded_ = scanner_.excludedList();
    // The page makes its rows anew at each change: only a real one is told.
    const auto followFolders = [this] {
        QVariantList folders = folderList();
        if (folders != folders_) {
            folders_ = std::move(folders);
            emit foldersChanged();
        }
    };
    // The list is built from both the chosen folders and the kept references, so changes to either
    // must lead here. When one action raises several of these signals, the later ones find an
    // equal list and stay silent.
    connect(&scanner_, &FileScanner::selectedURLsChanged, this, followFolders);
    connect(scanner_.chosenFoldersModel(), &ChosenFoldersModel::foldersChanged, this,
            followFolders);
    connect(&scanner_, &FileScanner::keptReferencesChanged, this, followFolders);
    connect(&scanner_, &FileScanner::excludedChanged, this, [this] {
        QStringList excluded = scanner_.excludedList();
        if (excluded != excluded_) {
            excluded_ = std::move(excluded);
            emit excludedChanged();
        }
    });
    connect(&scanner_, &FileScanner::reviewBeforeActingChanged, this,
            &SettingsStore::reviewBeforeActingChanged);
}

void SettingsStore::reload() {
    // A missing file or key reads as empty lists and false, so a first start needs no special
    // case.
    const QSettings settings(file_, QSettings::IniFormat);
    std::vector<Path> references;
    for (const QString& text : settings.value(referencesKey).toStringList()) {
        // An entry that gives no path is skipped, and the next save then writes the list without
        // it.
        if (const auto path = pathFromUrl(QUrl(text))) {
            references.push_back(*path);
        }
    }
    scanner_.setKeptReferences(std::move(references));
    scanner_.setExcludedList(settings.value(excludedKey).toStringList());
    scanner_.setReviewBeforeActing(settings.value(reviewKey, false).toBool());
}

void SettingsStore::save() {
    // Writes all three values as the scanner holds them now, so a caller must hand its change to
    // the scanner first.
    QSettings settings(file_, QSettings::IniFormat);
    QStringList references;
    for (const Path& folder : scanner_.keptReferences()) {
        references.append(urlFromPath(folder).toString(QUrl::FullyEncoded));
    }
    settings.setValue(referencesKey, references);
    settings.setValue(excludedKey, scanner_.excludedList());
    settings.setValue(reviewKey, scanner_.reviewBeforeActing());
    // Writes to disk at once, so that status() below tells how this write went. Without it the
    // data could still be pending until the destructor, too late to report.
    settings.sync();
    // The change holds for this start all the same; the page says it will not last.
    const QString error = settings.status() == QSettings::NoError
                              ? QString()
                              : QStringLiteral("Could not save the settings to %1").arg(file_);
    // A save that works after a failed one empties the text and so clears the message; the same
    // failure twice is told once.
    if (error != saveError_) {
        saveError_ = error;
        emit saveErrorChanged();
    }
}

QVariantList SettingsStore::folders() const {
    return folders_;
}

QStringList SettingsStore::excluded() const {
    return excluded_;
}

// Chosen folders come first, then the kept references that are not chosen. With /a and /b chosen
// and /b and /c kept, the rows are /a (chosen), /b (chosen and reference) and /c (reference only).
QVariantList SettingsStore::folderList() const {
    QVariantList list;
    const std::vector<Path>& kept = scanner_.keptReferences();
    auto isKept = [&kept](const Path& folder) {
        return std::find(kept.begin(), kept.end(), standardizedPath(folder)) != kept.end();
    };
    auto entry = [](const Path& folder, bool reference, bool chosen) {
        return QVariantMap{{QStringLiteral("path"), displayPath(folder)},
                           {QStringLiteral("url"), urlFromPath(folder)},
                           {QStringLiteral("name"), displayPath(folder.filename())},
                           {QStringLiteral("reference"), reference},
                           {QStringLiteral("chosen"), chosen}};
    };
    std::vector<Path> shown;
    for (const ChosenFolder& folder : scanner_.chosenFoldersModel()->folders()) {
        list.append(
            entry(folder.path, folder.role == FolderRole::reference || isKept(folder.path), true));
        shown.push_back(standardizedPath(folder.path));
    }
    for (const Path& folder : kept) {
        // Kept folders are compared as they stand against standardized paths, so the kept list has
        // to hold that form for a folder to appear once.
        if (std::find(shown.begin(), shown.end(), folder) == shown.end()) {
            list.append(entry(folder, true, false));
        }
    }
    return list;
}

bool SettingsStore::reviewBeforeActing() const {
    return scanner_.reviewBeforeActing();
}

void SettingsStore::setReviewBeforeActing(bool review) {
    // Setting the value it already has writes nothing to the file.
    if (review != scanner_.reviewBeforeActing()) {
        scanner_.setReviewBeforeActing(review);
        save();
    }
}

// Changes both places that hold the role, the kept list and any chosen row of the folder, so that
// they agree. It does nothing while an operation runs.
void SettingsStore::setReference(const QUrl& url, bool reference) {
    const auto folder = pathOf(url);
    if (!folder || scanner_.isScanning()) {
        return;
    }
    std::vector<Path> kept = scanner_.keptReferences();
    // Erased in both cases: a folder marked again is then held once, at the end, and one made
    // normal simply is not put back.
    std::erase(kept, *folder);
    if (reference) {
        kept.push_back(*folder);
    }
    ChosenFoldersModel& chosen = *scanner_.chosenFoldersModel();
    for (int row = 0; row < chosen.count(); ++row) {
        if (standardizedPath(chosen.folders()[static_cast<std::size_t>(row)].path) == *folder) {
            chosen.setReference(row, reference);
        }
    }
    // The scanner gets the new list before save(), which reads it from there.
    scanner_.setKeptReferences(std::move(kept));
    save();
}

void SettingsStore::removeFolder(const QUrl& url) {
    const auto folder = pathOf(url);
    if (!folder || scanner_.isScanning()) {
        return;
    }
    std::vector<Path> kept = scanner_.keptReferences();
    std::erase(kept, *folder);
    ChosenFoldersModel& chosen = *scanner_.chosenFoldersModel();
    // Goes from the last row to the first, because a removal shifts the rows after it. With three
    // rows it visits 2, 1 and 0; with none the body never runs.
    for (int row = chosen.count(); row-- > 0;) {
        if (standardizedPath(chosen.folders()[static_cast<std::size_t>(row)].path) == *folder) {
            chosen.remove(row);
        }
    }
    scanner_.setKeptReferences(std::move(kept));
    save();
}

void SettingsStore::addExcluded(const QString& exclusion) {
    const QString text = exclusion.trimmed();
    QStringList list = scanner_.excludedList();
    // The comparison is exact and case-sensitive, after trimming: " *.part " repeats "*.part",
    // while "*.PART" counts as new.
    if (text.isEmpty() || list.contains(text)) {
        return;
    }
    list.append(text);
    scanner_.setExcludedList(list);
    save();
}

void SettingsStore::removeExcluded(const QString& exclusion) {
    QStringList list = scanner_.excludedList();
    // The text must match an entry exactly, as it is not trimmed here. When nothing matched, the
    // file is not written.
    if (list.removeAll(exclusion) == 0) {
        return;
    }
    scanner_.setExcludedList(list);
    save();
}

} // namespace nuvato
