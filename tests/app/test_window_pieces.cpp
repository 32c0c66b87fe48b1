// SPDX-License-Identifier: GPL-3.0-or-later
// The window's C++ pieces on their own: the multi-folder dialog, the symbol icons, the head-of-list
// model, the command line, what the access card says of the sandbox and the pictures' thumbnails.

#include "app/dialog_folder_picker.h"
#include "app/file_access.h"
#include "app/first_rows_model.h"
#include "app/symbol_image_provider.h"
#include "app/symbol_table.h"
#include "app/thumbnail_provider.h"
#include "app/window_options.h"
#include "controller/path_urls.h"
#include "support/isolated_home.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace nuvato::app;

namespace {

// The PNG chunk checksum (CRC-32, as zlib computes it).
quint32 crc32(const QByteArray& bytes) {
    // The register starts with all bits set and is inverted at the end, as PNG requires; empty
    // input therefore gives 0.
    quint32 crc = 0xFFFFFFFFU;
    for (const char byte : bytes) {
        // The cast matters where char is signed: a byte of 0xE9 would otherwise widen to
        // 0xFFFFFFE9 and change the upper bits of the register as well.
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            // Subtracting the lowest bit from zero gives a mask of all ones or all zeros, so the
            // polynomial is applied exactly when the bit shifted out was 1. A register of 1
            // becomes 0xEDB88320, a register of 2 becomes 1.
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
        }
    }
    return ~crc;
}

} // namespace

// Each test builds the piece it needs and shares no fields with the others. What could depend on
// the machine is passed in or set up by the test: the sandbox facts, the lookup of installed
// programs, the launcher and the cache folder. Tables hold the cases where one function is tried
// with many inputs.
class WindowPiecesTest : public QObject {
    Q_OBJECT

private:
    // The dialog the picker opened, once it is up.
    static QFileDialog* openDialog() {
        // The picker does not hand out its dialog, so it is searched for among the application's
        // top-level windows. The first visible file dialog is taken, which means a test should
        // have one open at a time; null comes back when none appears before the wait runs out.
        QFileDialog* dialog = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* candidate = qobject_cast<QFileDialog*>(widget);
                    candidate != nullptr && candidate->isVisible()) {
                    dialog = candidate;
                    return true;
                }
            }
            return false;
        });
        return shown ? dialog : nullptr;
    }

private slots:
    void initTestCase() { nuvato::test::isolateProcessHome(); }

    void dialogPickerChoosesSeveralFolders() {
        QTemporaryDir root;
        QDir(root.path()).mkdir(QStringLiteral("Reports"));
        QDir(root.path()).mkdir(QStringLiteral("Bills"));
        DialogFolderPicker picker;
        // Two levels of optional keep three states apart: outer empty means the callback has not
        // run, inner empty means the user cancelled, and a list means folders were chosen.
        std::optional<std::optional<QList<QUrl>>> result;
        picker.chooseFolders(QStringLiteral("Choose Folder"),
                             [&](const std::optional<QList<QUrl>>& urls) { result = urls; });
        QFileDialog* dialog = openDialog();
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
        QCOMPARE(dialog->labelText(QFileDialog::Accept), QStringLiteral("Choose Folder"));
        // Qt's directory mode selects a single folder by default; the picker has to switch the
        // dialog's views to extended selection for several to be possible.
        for (auto* view : dialog->findChildren<QAbstractItemView*>()) {
            QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);
        }
        // The directory comes first, because the names selected next are relative to it. Several
        // names are given in the dialog's own form, each in quotes and separated by a space.
        dialog->setDirectory(root.path());
        dialog->selectFile(QStringLiteral("\"Reports\" \"Bills\""));
        // QFileDialog::accept is protected, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->has_value());
        QCOMPARE(result->value().size(), 2);
        QStringList paths;
        for (const QUrl& url : result->value()) {
            paths.append(url.toLocalFile());
        }
        // The order in which the dialog returns the folders is not part of the check; sorted,
        // Bills comes before Reports.
        paths.sort();
        QCOMPARE(paths, QStringList({QDir(root.path()).filePath(QStringLiteral("Bills")),
                                     QDir(root.path()).filePath(QStringLiteral("Reports"))}));
    }

    void dialogPickerCancelled() {
        DialogFolderPicker picker;
        std::optional<std::optional<QList<QUrl>>> result;
        picker.chooseFolders(QStringLiteral("Select Folder"),
                             [&](const std::optional<QList<QUrl>>& urls) { result = urls; });
        QFileDialog* dialog = openDialog();
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->labelText(QFileDialog::Accept), QStringLiteral("Select Folder"));
        dialog->reject();
        // Cancelling must still call back, with an empty choice. A caller waiting for an answer
        // would otherwise wait for good.
        QTRY_VERIFY(result.has_value());
        QVERIFY(!result->has_value());
    }

    void everySymbolHasAnIconThatDraws() {
        for (const SymbolIcon& entry : symbolTable()) {
            // Red is asked for so that the loop below can tell the symbol's own pixels from the
            // background and from an icon drawn in another colour.
            const QImage image = renderSymbol(QString::fromLatin1(entry.symbol), Qt::red, {24, 24});
            QVERIFY2(!image.isNull(), entry.symbol);
            bool drawn = false;
            for (int y = 0; y < image.height() && !drawn; ++y) {
                for (int x = 0; x < image.width() && !drawn; ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    // One mostly opaque, clearly red pixel is enough. Faint pixels at smoothed
                    // edges do not count, and both loops stop at the first hit because their
                    // conditions test the flag.
                    drawn = pixel.alpha() > 128 && pixel.red() > 200 && pixel.green() < 60;
                }
            }
            QVERIFY2(drawn, entry.symbol);
        }
        // An unknown name gives a null image rather than a blank one, so a caller can notice it.
        QVERIFY(renderSymbol(u"no.such.symbol", Qt::red, {24, 24}).isNull());
    }

    void firstRowsFollowTheHeadOfTheSource() {
        QStandardItemModel source;
        for (int i = 0; i < 5; ++i) {
            source.appendRow(new QStandardItem(QString::number(i)));
        }
        FirstRowsModel head;
        // Attached before the source and the limit are set, so that the model's signals are
        // checked through those changes too. In this mode an inconsistency counts as a test
        // failure.
        QAbstractItemModelTester tester(&head,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        head.setSourceModel(&source);
        head.setLimit(3);
        // Reads the rows through rowCount and index, as a view would, so the model's size and its
        // data are checked together.
        auto texts = [&] {
            QStringList out;
            for (int row = 0; row < head.rowCount(); ++row) {
                out.append(head.index(row, 0).data().toString());
            }
            return out;
        };
        QCOMPARE(texts(), QStringList({"0", "1", "2"}));
        QCOMPARE(head.count(), 3);
        // A new entry at the front pushes the last of the head out.
        source.insertRow(0, new QStandardItem(QStringLiteral("new")));
        QCOMPARE(texts(), QStringList({"new", "0", "1"}));
        // The source now holds new, 0, 1, 2, 3, 4. Removing four rows leaves 3 and 4, which were
        // beyond the head before: the model has to bring up later rows and then report 2, fewer
        // than its limit of 3.
        source.removeRows(0, 4);
        QCOMPARE(texts(), QStringList({"3", "4"}));
        QCOMPARE(head.count(), 2);
    }

    // Rows marked invalid leave the later columns empty, since the test returns before it reads
    // them. The size 1512 by 982 is what the parser gives when no size option is present.
    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("screenshot");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("folders");
        QTest::addRow("nothing") << QStringList() << true << ""
                                 << "" << QSize(1512, 982) << 0;
        // The second path is there for the check on cleaned paths: it must come out absolute and
        // without its ".." step.
        QTest::addRow("folders") << QStringList({"/a", "/b/../c"}) << true << ""
                                 << "" << QSize(1512, 982) << 2;
        QTest::addRow("screenshot after a run")
            << QStringList({"--screenshot", "out.png", "--run", "delete-duplicates", "--size",
                            "900x650", "/a"})
            << true << "out.png"
            << "delete-duplicates" << QSize(900, 650) << 1;
        // A run is accepted only together with a screenshot, although the operation itself is a
        // known one.
        QTest::addRow("run without screenshot")
            << QStringList({"--run", "group", "/a"}) << false << ""
            << "" << QSize() << 0;
        QTest::addRow("unknown operation")
            << QStringList({"--screenshot", "o.png", "--run", "tidy"}) << false << ""
            << "" << QSize() << 0;
        QTest::addRow("bad size") << QStringList({"--screenshot", "o.png", "--size", "big"})
                                  << false << ""
                                  << "" << QSize() << 0;
        QTest::addRow("unknown option") << QStringList({"--fast"}) << false << ""
                                        << "" << QSize() << 0;
    }

    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, valid);
        QString error;
        // The parser reports failure in two ways that must agree: an empty optional and a message
        // in error.
        const auto options = parseWindowOptions(arguments, &error);
        QCOMPARE(options.has_value(), valid);
        // Returning here also keeps the checks below from reading an empty optional.
        if (!valid) {
            QVERIFY(!error.isEmpty());
            return;
        }
        QFETCH(QString, screenshot);
        QFETCH(QString, operation);
        QFETCH(QSize, size);
        QFETCH(int, folders);
        QCOMPARE(options->screenshotPath, screenshot);
        QCOMPARE(options->operation, operation);
        QCOMPARE(options->size, size);
        QCOMPARE(options->folders.size(), folders);
        for (const QString& folder : options->folders) {
            QVERIFY(QDir::isAbsolutePath(folder));
            QVERIFY(!folder.contains(QStringLiteral("..")));
        }
        // The name alone proves little; it must also lead to an operation that exists. Without a
        // run option the name is empty and there is nothing to look up.
        if (!operation.isEmpty()) {
            QVERIFY(chosenOperation(*options) != nullptr);
        }
    }

    void previewOnTheCommandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("page");
        // The options shared by the valid rows. Each row adds its own, and the rows without a
        // screenshot leave this list out.
        const QStringList shot = {"--screenshot", "o.png"};
        QTest::addRow("opens the Review page")
            << shot + QStringList{"--preview", "delete-duplicates", "/a"} << true
            << "Scan & Organize";
        // The page option wins over the page a preview opens by itself, even though it comes first
        // on the command line here.
        QTest::addRow("or the page named, in either order")
            << shot + QStringList{"--page", "duplicates", "--preview", "merge"} << true
            << "Duplicates";
        // The operation is known but offers no preview, so the combination is refused while
        // parsing and not later, when the window is up.
        QTest::addRow("an operation without a preview")
            << shot + QStringList{"--preview", "arrange"} << false << "";
        // Both options name an operation to work with, so they exclude each other even when they
        // name the same one.
        QTest::addRow("with a run")
            << shot + QStringList{"--run", "group", "--preview", "group"} << false << "";
        QTest::addRow("without a screenshot")
            << QStringList{"--preview", "group", "/a"} << false << "";
    }

    void previewOnTheCommandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, valid);
        QFETCH(QString, page);
        QString error;
        const auto options = parseWindowOptions(arguments, &error);
        QCOMPARE(options.has_value(), valid);
        if (!valid) {
            QVERIFY(!error.isEmpty());
            return;
        }
        QVERIFY(options->preview);
        QCOMPARE(options->page, page);
        const nuvato::Operation* operation = chosenOperation(*options);
        // An operation that can be previewed must carry its preview; finding the operation alone
        // is not enough.
        QVERIFY(operation != nullptr && operation->preview != nullptr);
    }

    void rulesNameOnTheCommandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("name");
        const QStringList shot = {"--screenshot", "o.png"};
        QTest::addRow("opens the Rules page")
            << shot + QStringList{"--rules-name", "Invoice 2024-03 (2).pdf"} << true << "Rules"
            << "Invoice 2024-03 (2).pdf";
        QTest::addRow("or the page named, in either order")
            << shot + QStringList{"--page", "settings", "--rules-name", "a.txt"} << true
            << "Settings"
            << "a.txt";
        // The argument after the option is taken as its value even when it starts with dashes. The
        // page therefore stays Rules, and "--page" is the file name.
        QTest::addRow("a name that looks like an option")
            << shot + QStringList{"--rules-name", "--page"} << true << "Rules"
            << "--page";
        // A preview decides the page when both are given, but the name is kept all the same.
        QTest::addRow("with a preview, the Review page")
            << shot + QStringList{"--rules-name", "a.txt", "--preview", "group"} << true
            << "Scan & Organize"
            << "a.txt";
        // A missing value and an empty one are both errors, so a valid result from this option has
        // a name to show.
        QTest::addRow("no name") << shot + QStringList{"--rules-name"} << false << ""
                                 << "";
        QTest::addRow("an empty name") << shot + QStringList{"--rules-name", ""} << false << ""
                                       << "";
        QTest::addRow("without a screenshot") << QStringList{"--rules-name", "a.txt"} << false << ""
                                              << "";
    }

    void rulesNameOnTheCommandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, valid);
        QString error;
        const auto options = parseWindowOptions(arguments, &error);
        QCOMPARE(options.has_value(), valid);
        if (!valid) {
            QVERIFY(!error.isEmpty());
            return;
        }
        QFETCH(QString, page);
        QFETCH(QString, name);
        QCOMPARE(options->page, page);
        QCOMPARE(options->rulesName, name);
        // The name must be used up by its option and not be left over as a folder to open.
        QVERIFY(options->folders.isEmpty());
    }

    // The desktop's cached thumbnail where it matches the file, else the picture scaled down; a
    // name that is not valid UTF-8 is read as well.
    void thumbnails() {
        QTemporaryDir root;
        // Points the lookup of cached thumbnails into the temporary folder. The variable belongs
        // to the whole process, so it is unset again at the end of the test.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(root.filePath(QStringLiteral("cache"))));
        // The name is difficult on purpose: the byte E9 alone is not valid UTF-8, and the space
        // and "#" must be escaped in a URL, where a bare "#" would start the fragment.
        const nuvato::Path picture =
            nuvato::Path(QFile::encodeName(root.path()).toStdString()) / "caf\xe9 #1.png";
        // QTemporaryDir removes what it holds by names read as text, which this one is not.
        const auto removePicture = qScopeGuard([&picture] { ::unlink(picture.c_str()); });
        // Twice as wide as high, so the scaled size shows whether the proportions are kept: a
        // limit of 128 gives 128 by 64.
        QImage wide(800, 400, QImage::Format_RGB32);
        wide.fill(Qt::blue);
        {
            // Written by its bytes: QImage::save would take the name as text.
            QFile out;
            // The descriptor is opened from the raw bytes and then handed to QFile, which closes
            // it at the end of this block. The file is complete before its time is read below.
            const int fd = ::open(picture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            QVERIFY(fd >= 0 && out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
            QVERIFY(wide.save(&out, "PNG"));
        }
        const QUrl url = nuvato::urlFromPath(picture);
        // The same fully encoded text serves as the request and, hashed, as the name of the cached
        // file. Encoded differently, it would give another hash and the cached picture would not
        // be found.
        const QString id = url.toString(QUrl::FullyEncoded);

        QImage scaled = thumbnailOf(id, 128);
        QCOMPARE(scaled.size(), QSize(128, 64));
        QCOMPARE(scaled.pixelColor(10, 10), QColor(Qt::blue));

        // The desktop's thumbnail of the file as it is now wins; one of an older version does not.
        struct stat status {};
        // The modification time decides whether a cached thumbnail still belongs to the file, so
        // it is read from the file itself.
        QCOMPARE(::stat(picture.c_str(), &status), 0);
        // The place where desktops share thumbnails: the "normal" folder, with the MD5 of the
        // file's URL in hex as the name.
        const QString cached =
            root.filePath(QStringLiteral("cache/thumbnails/normal/")) +
            QString::fromLatin1(
                QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Md5).toHex()) +
            QStringLiteral(".png");
        QVERIFY(QDir().mkpath(QFileInfo(cached).path()));
        // As the desktop writes it: a tEXt chunk "Thumb::MTime" right after the header (Qt's own
        // writer cannot make a key with colons).
        const auto writeCached = [&](qint64 mtime) {
            // Red, while the picture is blue, so one pixel tells which of the two an answer came
            // from.
            QImage red(100, 50, QImage::Format_RGB32);
            red.fill(Qt::red);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            red.save(&buffer, "PNG");
            // Chunk type, key, a zero byte and the value as text. The type is included because the
            // checksum covers it; the length field is not covered.
            const QByteArray body =
                "tEXtThumb::MTime" + QByteArray(1, '\0') + QByteArray::number(mtime);
            QByteArray chunk;
            QDataStream stream(&chunk, QIODevice::WriteOnly);
            // A chunk's length counts its data without the four bytes of the type. For a time of
            // ten digits the body has 4 + 12 + 1 + 10 = 27 bytes, so 23 is written, in the
            // big-endian order that is both QDataStream's default and PNG's.
            stream << quint32(body.size() - 4);
            // Added to the array directly, because streaming a QByteArray would put a length of
            // its own in front.
            chunk += body;
            // A second stream in append mode places the checksum after the body, where the first
            // stream's position would not be.
            QDataStream crc(&chunk, QIODevice::Append);
            crc << crc32(body);
            // The signature takes 8 bytes and the header chunk 25: length 4, type 4, data 13 and
            // checksum 4. The new chunk therefore starts at byte 33.
            png.insert(8 + 25, chunk);
            QFile file(cached);
            return file.open(QIODevice::WriteOnly) && file.write(png) == png.size();
        };
        QVERIFY(writeCached(status.st_mtim.tv_sec));
        QCOMPARE(thumbnailOf(id, 128).pixelColor(10, 10), QColor(Qt::red));
        // A time 60 seconds off marks the thumbnail as made from another version of the file, so
        // the blue picture is scaled again although the red one is still in the cache.
        QVERIFY(writeCached(status.st_mtim.tv_sec - 60));
        QCOMPARE(thumbnailOf(id, 128).pixelColor(10, 10), QColor(Qt::blue));

        // Not a picture, not there, not a file: no thumbnail.
        QFile text(root.filePath(QStringLiteral("notes.png")));
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a picture") > 0);
        text.close();
        // The name ends in .png but the content is text, so the extension alone must not produce a
        // thumbnail.
        QVERIFY(thumbnailOf(QUrl::fromLocalFile(text.fileName()).toString(QUrl::FullyEncoded), 128)
                    .isNull());
        QVERIFY(thumbnailOf(QStringLiteral("file:///nowhere/x.png"), 128).isNull());
        QVERIFY(thumbnailOf(QUrl::fromLocalFile(root.path()).toString(), 128).isNull());
        qunsetenv("XDG_CACHE_HOME");
    }

    // The sandbox is carried as an int, as the roles are in the window tests, and cast back or
    // compared as an int.
    void sandboxFromTheProcessFacts_data() {
        QTest::addColumn<bool>("flatpakInfo");
        QTest::addColumn<QString>("snapName");
        QTest::addColumn<int>("sandbox");
        QTest::addRow("unconfined") << false << "" << int(Sandbox::none);
        QTest::addRow("Flatpak") << true << "" << int(Sandbox::flatpak);
        QTest::addRow("Snap") << false << "nuvato-organize" << int(Sandbox::snap);
        // A Flatpak's own environment may name a snap it was started from; the file decides.
        QTest::addRow("Flatpak started from a Snap") << true << "x" << int(Sandbox::flatpak);
    }

    void sandboxFromTheProcessFacts() {
        QFETCH(bool, flatpakInfo);
        QFETCH(QString, snapName);
        QFETCH(int, sandbox);
        // The Flatpak id stays empty in all rows: the existence of the info file is enough to
        // decide, and it outweighs a snap name.
        QCOMPARE(int(sandboxOf(
                     {.flatpakInfoExists = flatpakInfo, .flatpakId = {}, .snapName = snapName})),
                 sandbox);
    }

    void permissionSettingsWhereTheDesktopHasThem_data() {
        QTest::addColumn<int>("sandbox");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        const QString id = QStringLiteral("io.github.nuvato.Organize");
        // The GNOME settings are installed in this row, yet an unconfined program gets no command,
        // because it has no permissions to change.
        QTest::addRow("unconfined needs none")
            << int(Sandbox::none) << QStringList{"gnome-control-center"} << "" << QStringList();
        // Both desktops' programs are installed here and GNOME's is chosen, which fixes the order
        // of preference.
        QTest::addRow("GNOME's Apps page")
            << int(Sandbox::flatpak) << QStringList{"gnome-control-center", "systemsettings"}
            << "/usr/bin/gnome-control-center" << QStringList{"applications", id};
        QTest::addRow("KDE's Flatpak permissions")
            << int(Sandbox::flatpak) << QStringList{"systemsettings"} << "/usr/bin/systemsettings"
            << QStringList{"kcm_flatpak", id};
        QTest::addRow("KDE has none for a Snap")
            << int(Sandbox::snap) << QStringList{"systemsettings"} << "" << QStringList();
        QTest::addRow("nothing installed")
            << int(Sandbox::flatpak) << QStringList() << "" << QStringList();
    }

    void permissionSettingsWhereTheDesktopHasThem() {
        QFETCH(int, sandbox);
        QFETCH(QStringList, installed);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        // The lookup of programs is passed in, so the result does not depend on what the test
        // machine has installed. A name that is not in the row's list gives an empty path.
        const SettingsCommand command = permissionSettingsCommand(
            Sandbox(sandbox), QStringLiteral("io.github.nuvato.Organize"),
            [&](const QString& name) {
                return installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
            });
        QCOMPARE(command.program, program);
        QCOMPARE(command.arguments, arguments);
    }

    // The card's button opens the settings only where there are some; otherwise it tells the
    // steps.
    void fileAccessOpensSettingsOrSaysTheSteps() {
        // The launcher passed in counts its calls instead of starting a program, so the test can
        // tell a launch from a call that did nothing.
        int launches = 0;
        // A command with a program and no arguments is enough for the button to be offered.
        FileAccess access(Sandbox::flatpak, QStringLiteral("io.github.nuvato.Organize"),
                          {QStringLiteral("/usr/bin/gnome-control-center"), {}},
                          [&](const SettingsCommand&) { ++launches; });
        QVERIFY(access.limited());
        QVERIFY(access.canOpenSettings());
        QVERIFY(access.steps().isEmpty());
        access.openSettings();
        QCOMPARE(launches, 1);
        // The sandbox stays the same and only the command goes away, so the change from button to
        // written steps is due to the missing command.
        access.setSandbox(Sandbox::flatpak, {});
        QVERIFY(!access.canOpenSettings());
        QVERIFY(access.steps().contains(
            QStringLiteral("flatpak override --user --filesystem=home io.github.nuvato.Organize")));
        // Without a command the call must do nothing: the count stays at 1 from the launch above.
        access.openSettings();
        QCOMPARE(launches, 1);
        // Outside a sandbox there is no command either, but nothing is limited, so the steps must
        // be empty as well.
        access.setSandbox(Sandbox::none, {});
        QVERIFY(!access.limited());
        QCOMPARE(access.title(), QStringLiteral("Full file access"));
        QVERIFY(access.steps().isEmpty());
    }
};

// The dialogs are widgets and need a QApplication, which this macro creates when the test is built
// with Qt Widgets.
QTEST_MAIN(WindowPiecesTest)

#include "test_window_pieces.moc"
