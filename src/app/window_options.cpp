#include "app/window_options.h"

#include <QDir>
#include <QRegularExpression>

namespace nuvato::app {

QString runnerForOperation(const QString& operation) {
    static const QList<std::pair<QString, QString>> runners{
        {QStringLiteral("scan-organize"), QStringLiteral("scanAndOrganize")},
        {QStringLiteral("group"), QStringLiteral("groupFiles")},
        {QStringLiteral("merge"), QStringLiteral("mergeFiles")},
        {QStringLiteral("delete-duplicates"), QStringLiteral("deleteDuplicates")},
        {QStringLiteral("latest-bills"), QStringLiteral("organizeLatestBills")},
        {QStringLiteral("arrange"), QStringLiteral("arrangeDisplayedFiles")},
    };
    for (const auto& [name, runner] : runners) {
        if (name == operation) {
            return runner;
        }
    }
    return {};
}

QString windowUsage() {
    return QStringLiteral(
        "Usage: nuvato-organize [FOLDER...]\n"
        "       nuvato-organize --screenshot OUT.png [--run OPERATION] [--size WIDTHxHEIGHT] "
        "[FOLDER...]\n"
        "\n"
        "Opens the Nuvato Organize window. Folders given are chosen as the target folders.\n"
        "\n"
        "  --screenshot OUT.png  draw the window offscreen into OUT.png and quit\n"
        "  --run OPERATION       first run scan-organize, group, merge, delete-duplicates,\n"
        "                        latest-bills or arrange on the folders (moves files, as in the\n"
        "                        window; removed items go to the Trash)\n"
        "  --size WIDTHxHEIGHT   window size for the screenshot (default 1512x982)\n"
        "  --help                show this text\n");
}

std::optional<WindowOptions> parseWindowOptions(const QStringList& arguments, QString* error) {
    WindowOptions options;
    auto fail = [error](const QString& text) -> std::optional<WindowOptions> {
        if (error != nullptr) {
            *error = text;
        }
        return std::nullopt;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size()) {
                return std::nullopt;
            }
            return arguments.at(++i);
        };
        if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h")) {
            options.help = true;
        } else if (argument == QStringLiteral("--screenshot")) {
            const auto path = value();
            if (!path || path->isEmpty()) {
                return fail(QStringLiteral("--screenshot needs a file name"));
            }
            options.screenshotPath = *path;
        } else if (argument == QStringLiteral("--run")) {
            const auto operation = value();
            if (!operation || runnerForOperation(*operation).isEmpty()) {
                return fail(QStringLiteral("--run needs one of scan-organize, group, merge, "
                                           "delete-duplicates, latest-bills, arrange"));
            }
            options.operation = *operation;
        } else if (argument == QStringLiteral("--size")) {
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
            options.folders.append(QDir::cleanPath(QDir::current().absoluteFilePath(argument)));
        }
    }
    if (!options.operation.isEmpty() && options.screenshotPath.isEmpty()) {
        return fail(QStringLiteral("--run is for the screenshot mode; add --screenshot OUT.png"));
    }
    return options;
}

} // namespace nuvato::app
