// SPDX-License-Identifier: GPL-3.0-or-later
#include "quick_test_bridge.h"

#include "app/logo_source.h"
#include "core/records.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>

namespace nuvato::test {

namespace {

// Turns the plain values a QML test passes in into controller state, picker answers and files on
// disk. Most setters convert a QVariant, string or double to the C++ type and hand it straight to
// `scanner`; the picker and the settings opener report back through callbacks that emit this
// object's signals. The file helpers build on makeFolder(), which numbers folders below one
// temporary directory so that calls do not share files. reset() cancels an open picker, clears the
// controller, deletes the settings file and has the settings store read again, in that order.
std::int64_t count(const QVariantMap& map, const char* key) {
    // A missing key gives an invalid QVariant, which converts to 0, so a test need only name the
    // counts it cares about.
    return map.value(QLatin1StringView(key)).toLongLong();
}

ActivityItem::Level levelFrom(const QString& text) {
    if (text == QStringLiteral("warning")) {
        return ActivityItem::Level::warning;
    }
    if (text == QStringLiteral("info")) {
        return ActivityItem::Level::info;
    }
    // Text other than the two names above, empty or misspelt included, counts as success.
    return ActivityItem::Level::success;
}

void writePicture(const QString& path, QColor colour) {
    QImage image(64, 64, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so the fill has to cover it before it is saved.
    image.fill(colour);
    image.save(path, "PNG");
}

} // namespace

// The engine becomes the parent, so the bridge is deleted with it. The parent link is also how
// settingsStore() gets back to the engine.
QuickTestBridge::QuickTestBridge(QQmlEngine& engine) : QObject(&engine) {
    // The picker calls this both when a request arrives and when it is answered, so one signal
    // serves the request count, the open state and the confirm text.
    picker.onChange = [this] { emit pickerChanged(); };
    services = std::make_unique<app::DashboardServices>(
        scanner, picker,
        app::LogoSource(app::LogoSource::bundledResourceFolders(), [] { return QIcon(); }), engine);
    // Starts unconfined with an empty settings command. The callback only counts the call and
    // launches nothing, so a test can check that the settings were asked for without a desktop
    // process starting.
    fileAccess = std::make_unique<app::FileAccess>(
        app::Sandbox::none, QStringLiteral("io.github.nuvato.Organize"), app::SettingsCommand{},
        [this](const app::SettingsCommand&) {
            ++settingsOpened_;
            emit settingsOpenedChanged();
        });
}

void QuickTestBridge::setSandbox(const QString& sandbox, bool canOpenSettings) {
    const app::Sandbox kind = sandbox == QStringLiteral("flatpak") ? app::Sandbox::flatpak
                              : sandbox == QStringLiteral("snap")  ? app::Sandbox::snap
                                                                   : app::Sandbox::none;
    // Stays empty when the permissions cannot be opened; the sandbox kind is passed on either way.
    app::SettingsCommand settings;
    if (canOpenSettings) {
        settings = {QStringLiteral("gnome-control-center"),
                    {QStringLiteral("applications"), QStringLiteral("io.github.nuvato.Organize")}};
    }
    fileAccess->setSandbox(kind, settings);
}

void QuickTestBridge::reset() {
    // Done first because the cancelled request's callback runs inside this call; whatever it
    // changes on the controller is then overwritten below. With no open picker it does nothing and
    // emits no signal.
    picker.respond(std::nullopt);
    setSandbox({}, false);
    scanner.setStats({});
    scanner.setFiles({});
    scanner.setIsScanning(false);
    scanner.setProgress(0);
    scanner.setCurrentPhase({});
    scanner.setSelectedFolders({});
    scanner.setLatestMetrics(std::nullopt);
    scanner.setLiveCounters(0, 0, {});
    scanner.planModel()->clear();
    scanner.setReviewBeforeActing(false);
    // The file must go before restartSettings(), whose reload() would otherwise bring the stored
    // values back.
    QFile::remove(SettingsStore::defaultFile());
    restartSettings();
}

SettingsStore* QuickTestBridge::settingsStore() const {
    auto* engine = qobject_cast<QQmlEngine*>(parent());
    if (engine == nullptr) {
        return nullptr;
    }
    // A QML singleton exists once per engine, so this is the store the window's own QML uses,
    // created here if nothing has asked for it yet.
    return engine->singletonInstance<SettingsStore*>(
        qmlTypeId("Nuvato.Organize", 1, 0, "Settings"));
}

void QuickTestBridge::restartSettings() {
    // Cleared before the reload, so that values read from the file land on an empty state instead
    // of being wiped afterwards.
    scanner.setSelectedFolders({});
    scanner.setKeptReferences({});
    scanner.setExcluded({});
    scanner.setReviewBeforeActing(false);
    if (SettingsStore* store = settingsStore()) {
        store->reload();
    }
}

void QuickTestBridge::setStats(const QVariantMap& stats) {
    scanner.setStats(ScanStats{.totalFiles = count(stats, "totalFiles"),
                               .totalBytes = count(stats, "totalBytes"),
                               .duplicateFiles = count(stats, "duplicateFiles"),
                               .duplicateBytes = count(stats, "duplicateBytes"),
                               .idleFiles = count(stats, "idleFiles"),
                               .largeFiles = count(stats, "largeFiles"),
                               .typeCount = count(stats, "typeCount")});
}

void QuickTestBridge::setFiles(const QVariantList& entries) {
    std::vector<ScannedFile> files;
    for (const QVariant& entry : entries) {
        const QVariantMap fields = entry.toMap();
        const std::string name = fields.value(QStringLiteral("name")).toString().toStdString();
        // An unknown or missing category falls back to `other` instead of dropping the entry.
        const auto category =
            categoryFromRawValue(fields.value(QStringLiteral("category")).toString().toStdString())
                .value_or(NuvatoCategory::other);
        // Nothing is created on disk. "a/b.txt" becomes "/data/a/b.txt", but a name starting with
        // "/" would replace "/data" altogether, as std::filesystem joins paths.
        files.emplace_back(std::filesystem::path("/data") / name,
                           fields.value(QStringLiteral("size")).toLongLong(), distantPast(),
                           category, std::nullopt,
                           fields.value(QStringLiteral("isDirectory")).toBool());
    }
    scanner.setFiles(std::move(files));
}

void QuickTestBridge::setNumberedFiles(int count) {
    QVariantList entries;
    for (int i = 0; i < count; ++i) {
        // The number is padded to three digits and the size grows with it: 7 gives "file-007.txt"
        // with 1007 bytes. Names therefore sort in numeric order up to 999, and no two sizes are
        // equal.
        entries.append(QVariantMap{
            {QStringLiteral("name"), QStringLiteral("file-%1.txt").arg(i, 3, 10, QLatin1Char('0'))},
            {QStringLiteral("category"), QStringLiteral("Documents")},
            {QStringLiteral("size"), 1000 + i},
        });
    }
    setFiles(entries);
}

void QuickTestBridge::setScanning(bool scanning, double progress, const QString& phase) {
    scanner.setIsScanning(scanning);
    scanner.setProgress(progress);
    scanner.setCurrentPhase(phase);
}

void QuickTestBridge::setProgress(double progress) {
    scanner.setProgress(progress);
}

void QuickTestBridge::setSelectedFolders(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls.append(QUrl::fromLocalFile(path));
    }
    scanner.setSelectedUrlList(urls);
}

void QuickTestBridge::setMetrics(const QVariantMap& fields) {
    // Names missing from the map leave an empty operation name or a zero.
    OperationMetricsFields m;
    m.operationName = fields.value(QStringLiteral("operationName")).toString().toStdString();
    m.elapsedSeconds = fields.value(QStringLiteral("elapsedSeconds")).toDouble();
    m.filesExamined = count(fields, "filesExamined");
    m.foldersExamined = count(fields, "foldersExamined");
    m.filesPerSecond = fields.value(QStringLiteral("filesPerSecond")).toDouble();
    m.gbPerSecond = fields.value(QStringLiteral("gbPerSecond")).toDouble();
    m.filesMoved = count(fields, "filesMoved");
    m.duplicatesDiscovered = count(fields, "duplicatesDiscovered");
    m.duplicatesTrashed = count(fields, "duplicatesTrashed");
    m.foldersGrouped = count(fields, "foldersGrouped");
    m.appBuildsRemoved = count(fields, "appBuildsRemoved");
    m.spaceReclaimed = count(fields, "spaceReclaimed");
    m.warningCount = count(fields, "warningCount");
    scanner.setLatestMetrics(OperationMetrics(std::move(m)));
}

void QuickTestBridge::addActivity(const QString& title, const QString& detail,
                                  const QString& level) {
    scanner.addActivity(title.toStdString(), detail.toStdString(), levelFrom(level));
}

void QuickTestBridge::setLiveCounters(double items, double bytes, const QString& stage) {
    // Doubles carry QML numbers beyond the range of int, such as 3000000000 bytes; the cast drops
    // any fraction.
    scanner.setLiveCounters(static_cast<qint64>(items), static_cast<qint64>(bytes), stage);
}

void QuickTestBridge::respondToPicker(bool confirmed, const QStringList& folders) {
    if (!confirmed) {
        picker.respond(std::nullopt);
        return;
    }
    QList<QUrl> urls;
    for (const QString& folder : folders) {
        urls.append(QUrl::fromLocalFile(folder));
    }
    // Confirming without folders passes an empty list, which the receiver can tell apart from the
    // nullopt of a cancelled picker.
    picker.respond(urls);
}

void QuickTestBridge::useOwnJournalFolder() {
    const QString folder = makeFolder({});
    // The lock goes in the folder itself and the journals one level below. reset() does not touch
    // these session settings.
    scanner.sessionSettings().journal.folder = (folder + QStringLiteral("/journals")).toStdString();
    scanner.sessionSettings().lockFolder = folder.toStdString();
}

QString QuickTestBridge::makeFolder(const QStringList& names) {
    // The counter is raised first, so the names run "folder-1", "folder-2" and so on, and an
    // earlier folder is not reused.
    QString folder = folders_.filePath(QStringLiteral("folder-%1").arg(++folderCount_));
    QDir().mkpath(folder);
    // Names are handled in order and parents are not made for files: {"a/", "a/x.txt"} works,
    // while "a/x.txt" alone fails to open and is skipped.
    for (const QString& name : names) {
        const QString path = QDir(folder).filePath(name);
        if (name.endsWith(u'/')) {
            QDir().mkpath(path);
            continue;
        }
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            // The content follows from the listed name, so different names differ in content and
            // the same name in two folders makes two identical files.
            file.write(("contents of " + name).toUtf8());
        }
    }
    return folder;
}

QString QuickTestBridge::makeFilesWithContents(const QVariantMap& files) {
    QString folder = makeFolder({});
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = QDir(folder).filePath(it.key());
        // Makes the parents first, since opening a file does not. Giving two keys the same text
        // makes duplicates with different names.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(it.value().toString().toUtf8());
        }
    }
    return folder;
}

int QuickTestBridge::trashedCount() const {
    const QString files = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files");
    // A Trash folder that does not exist yet lists nothing and counts as 0. Hidden is needed for
    // dot-files to be counted.
    return static_cast<int>(
        QDir(files).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size());
}

QString QuickTestBridge::makeSizedFile(const QString& folder, const QString& name, double size,
                                       int daysOld) {
    QString path = QDir(folder).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        // Resizing comes before setting the time, because a change of size would move the
        // modification time back to now. setFileTime() also needs the file still open.
        file.resize(static_cast<qint64>(size));
        file.setFileTime(QDateTime::currentDateTime().addDays(-daysOld),
                         QFileDevice::FileModificationTime);
    }
    return path;
}

QStringList QuickTestBridge::namesIn(const QString& folder) const {
    // Sorted by name, so a test can compare the whole list; hidden entries are included.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

void QuickTestBridge::useLogoResources(bool logo, bool appIcon, bool corruptLogo,
                                       bool runningAppIcon) {
    const QString folder = makeFolder({});
    if (logo) {
        writePicture(QDir(folder).filePath(QStringLiteral("NuvatoLogo.png")), Qt::red);
    }
    // Comes after the logo is written and truncates the same file, so corruptLogo wins when both
    // are set.
    if (corruptLogo) {
        QFile file(QDir(folder).filePath(QStringLiteral("NuvatoLogo.png")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write("not a picture");
        }
    }
    if (appIcon) {
        writePicture(QDir(folder).filePath(QStringLiteral("AppIcon.png")), Qt::blue);
    }
    hasApplicationIcon_ = runningAppIcon;
    // The icon is looked up when the callback runs, so it follows the flag set above.
    services->setLogoSource(app::LogoSource({folder}, [this] { return applicationIcon(); }));
}

QIcon QuickTestBridge::applicationIcon() const {
    if (!hasApplicationIcon_) {
        return {};
    }
    QPixmap pixmap(64, 64);
    // Green here, red for the logo and blue for AppIcon.png let a test tell by colour which source
    // was used.
    pixmap.fill(Qt::green);
    return QIcon(pixmap);
}

} // namespace nuvato::test
