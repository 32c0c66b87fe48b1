// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_options.h"

#include <QDir>
#include <QRegularExpression>
#include <utility>

namespace nuvato::app {

namespace {

// "scan-organize, group, merge, ..."
QString operationNames() {
    // Built from the operation catalogue, so the usage text and the --run error follow it when an
    // operation is added.
    QStringList names;
    for (const Operation& operation : operations()) {
        names.append(QString::fromUtf8(operation.commandName.data(),
                                       static_cast<qsizetype>(operation.commandName.size())));
    }
    return names.join(QStringLiteral(", "));
}

// The operations that can be previewed.
QString previewNames() {
    QStringList names;
    for (const Operation& operation : operations()) {
        // The same test decides in parseWindowOptions whether --preview accepts a name, so the
        // error text lists just the names that would have worked.
        if (operation.preview != nullptr) {
            names.append(QString::fromUtf8(operation.commandName.data(),
                                           static_cast<qsizetype>(operation.commandName.size())));
        }
    }
    return names.join(QStringLiteral(", "));
}

// The sidebar's sections by their command-line names: the title in lower case with dashes.
constexpr std::pair<const char*, const char*> pageNames[] = {
    {"dashboard", "Dashboard"},
    {"scan-organize", "Scan & Organize"},
    {"file-explorer", "File Explorer"},
    {"duplicates", "Duplicates"},
    {"large-files", "Large Files"},
    {"idle-files", "Idle Files"},
    {"categories", "Categories"},
    {"rules", "Rules"},
    {"history", "History"},
    {"settings", "Settings"},
};

// The match is exact and case-sensitive: "large-files" gives "Large Files", while "Large Files"
// itself gives nothing.
std::optional<QString> pageTitle(const QString& name) {
    for (const auto& [pageName, title] : pageNames) {
        if (name == QLatin1String(pageName)) {
            return QString::fromUtf8(title);
        }
    }
    return std::nullopt;
}

QString pageNameList() {
    QStringList names;
    for (const auto& entry : pageNames) {
        names.append(QString::fromUtf8(entry.first));
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

// parseWindowOptions stores a name only after finding it in the catalogue, so for options it
// returned, null means that no operation was asked for.
const Operation* chosenOperation(const WindowOptions& options) {
    return options.operation.isEmpty() ? nullptr : findOperation(options.operation.toStdString());
}

// Both lists go in through one arg() call, which does not search the inserted text for further
// place markers. The default size named here is written out by hand and has to agree with
// WindowOptions::size.
QString windowUsage() {
    return QStringLiteral(
               "Usage: nuvato-organize [FOLDER...]\n"
               "       nuvato-organize --screenshot OUT.png [--run OPERATION | --preview "
               "OPERATION]\n"
               "                       [--page NAME] [--rules-name NAME] [--size WIDTHxHEIGHT]\n"
               "                       [FOLDER...]\n"
               "\n"
               "Opens the Nuvato Organize window. Folders given are chosen as the target "
               "folders.\n"
               "\n"
               "  --screenshot OUT.png  draw the window offscreen into OUT.png and quit\n"
               "  --run OPERATION       first run one of %1\n"
               "                        on the folders (moves files, as in the window; removed\n"
               "                        items go to the Trash)\n"
               "  --preview OPERATION   first preview one of them on the folders (changes\n"
               "                        nothing) and show its plan on the Review page, or on\n"
               "                        the page --page names\n"
               "  --page NAME           open the sidebar's page NAME: %2\n"
               "  --rules-name NAME     type the file name NAME into the Rules page (shown\n"
               "                        unless --page names another) to see what the name\n"
               "                        rules make of it\n"
               "  --size WIDTHxHEIGHT   window size for the screenshot (default 1512x982)\n"
               "  --help                show this text\n")
        .arg(operationNames(), pageNameList());
}

// Works in two stages: the loop reads the arguments from left to right and stops at the first bad
// one, then the checks below it look at combinations, so these do not depend on the order in which
// options were given.
std::optional<WindowOptions> parseWindowOptions(const QStringList& arguments, QString* error) {
    WindowOptions options;
    // --run and --preview both write options.operation, so these flags are what remembers that
    // both were given. pageNamed likewise tells an explicit "--page dashboard" from the default
    // page, which has the same title.
    bool ran = false;
    bool previewed = false;
    bool pageNamed = false;
    // A caller that does not want the text may pass a null `error`; the result is nullopt either
    // way.
    auto fail = [error](const QString& text) -> std::optional<WindowOptions> {
        if (error != nullptr) {
            *error = text;
        }
        return std::nullopt;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Takes the next argument as it stands, even one that starts with a dash, and moves `i`
        // onto it so that the loop does not read it again as an option or a folder. At the end of
        // the line it returns nothing and leaves `i` alone.
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size()) {
                return std::nullopt;
            }
            return arguments.at(++i);
        };
        if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h")) {
            // Help is only noted and reading goes on, so a bad argument after it still makes the
            // whole line fail.
            options.help = true;
        } else if (argument == QStringLiteral("--screenshot")) {
            const auto path = value();
            if (!path || path->isEmpty()) {
                return fail(QStringLiteral("--screenshot needs a file name"));
            }
            options.screenshotPath = *path;
        } else if (argument == QStringLiteral("--run")) {
            const auto operation = value();
            // A missing value and an unknown name end in the same message, and the missing one is
            // tested first because there is nothing to look up.
            if (!operation || findOperation(operation->toStdString()) == nullptr) {
                return fail(QStringLiteral("--run needs one of %1").arg(operationNames()));
            }
            options.operation = *operation;
            ran = true;
        } else if (argument == QStringLiteral("--preview")) {
            const auto operation = value();
            const Operation* found = operation ? findOperation(operation->toStdString()) : nullptr;
            // An operation that exists but has no preview is refused here, so options.preview is
            // set only together with an operation that can be previewed.
            if (found == nullptr || found->preview == nullptr) {
                return fail(QStringLiteral("--preview needs one of %1").arg(previewNames()));
            }
            options.operation = *operation;
            options.preview = true;
            previewed = true;
        } else if (argument == QStringLiteral("--page")) {
            // A missing value becomes an empty name, which matches no entry of the table, so it
            // ends in the same error as an unknown page.
            const auto title = pageTitle(value().value_or(QString()));
            if (!title) {
                return fail(QStringLiteral("--page needs one of %1").arg(pageNameList()));
            }
            options.page = *title;
            pageNamed = true;
        } else if (argument == QStringLiteral("--rules-name")) {
            const auto name = value();
            if (!name || name->isEmpty()) {
                return fail(QStringLiteral("--rules-name needs a file name"));
            }
            options.rulesName = *name;
        } else if (argument == QStringLiteral("--size")) {
            // The pattern is anchored at both ends and takes digits only: "800x600" gives 800 by
            // 600, while "800x", "-800x600" and "800 x 600" are refused. Being static, it is built
            // once.
            static const QRegularExpression pattern(QStringLiteral("^(\\d+)x(\\d+)$"));
            const auto text = value();
            const QRegularExpressionMatch match = pattern.match(text.value_or(QString()));
            if (!match.hasMatch()) {
                return fail(QStringLiteral("--size needs WIDTHxHEIGHT, for example 1512x982"));
            }
            options.size = QSize(match.captured(1).toInt(), match.captured(2).toInt());
        } else if (argument.startsWith(u'-') && argument.size() > 1) {
            return fail(QStringLiteral("unknown option %1").arg(argument));
        } else {
            // Relative names are resolved against the folder that is current now, so a later
            // change of it does not matter: in /data, "a/../b/" becomes "/data/b". A lone "-" also
            // ends up here, as a folder name.
            options.folders.append(QDir::cleanPath(QDir::current().absoluteFilePath(argument)));
        }
    }
    // Without this check the later of the two would silently replace the operation of the earlier
    // one.
    if (ran && previewed) {
        return fail(QStringLiteral("--run and --preview cannot be combined"));
    }
    // Both flags cannot be set at this point, so `previewed` alone tells which option to name in
    // the message.
    if (!options.operation.isEmpty() && options.screenshotPath.isEmpty()) {
        return fail(QStringLiteral("%1 is for the screenshot mode; add --screenshot OUT.png")
                        .arg(previewed ? QStringLiteral("--preview") : QStringLiteral("--run")));
    }
    if (!options.rulesName.isEmpty() && options.screenshotPath.isEmpty()) {
        return fail(
            QStringLiteral("--rules-name is for the screenshot mode; add --screenshot OUT.png"));
    }
    // A page named on the command line wins over both defaults, and a preview wins over a rules
    // name. With --run alone the page stays "Dashboard". The values are titles, as in the second
    // column of pageNames, not command-line names.
    if (!pageNamed) {
        if (previewed) {
            options.page = QStringLiteral("Scan & Organize");
        } else if (!options.rulesName.isEmpty()) {
            options.page = QStringLiteral("Rules");
        }
    }
    return options;
}

} // namespace nuvato::app
