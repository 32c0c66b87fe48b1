#include "cli/help_text.h"

#include "cli/arguments.h"

namespace nuvato::cli {
namespace {

constexpr const char* trashNote =
    "Removed items go to your Trash (for the home folder's disk $XDG_DATA_HOME/Trash, by\n"
    "default ~/.local/share/Trash), from where the desktop can restore them. Nothing is\n"
    "deleted outright.\n\n";

constexpr const char* exitNote =
    "Exit status: 0 when the operation ended with no warnings, 1 when it ended with\n"
    "warnings (items it could not read or move, named on standard error) or could not\n"
    "start (a FOLDER that does not exist or is no folder), 2 for a usage error.\n";

} // namespace

std::string generalHelp() {
    std::string text = "Usage: nuvato OPERATION [--json] FOLDER...\n"
                       "       nuvato OPERATION --help\n";
    text += "       nuvato explain [--json] NAME...\n";
    text += "       nuvato --help | --version\n\n"
            "Organizes the chosen folders, as the Nuvato Organize window does.\n\n"
            "Operations:\n";
    for (const Operation& operation : operations()) {
        if (commandLineOperation(operation.commandName) == nullptr) {
            continue;
        }
        std::string name(operation.commandName);
        name.resize(20, ' ');
        text += "  " + name + std::string(operation.summary) + "\n";
    }
    text += "  explain             show what the name rules make of file names\n";
    text += "\nOptions:\n"
            "  --json              print one JSON report (metrics, counters, files, activity,\n"
            "                      failures)\n"
            "  --help, -h          show help (after an operation: that operation's help)\n"
            "  --version           show the version\n"
            "  --                  the arguments after it are folders\n\n";
    text += trashNote;
    text += exitNote;
    return text;
}

std::string operationHelp(const Operation& operation) {
    std::string text =
        "Usage: nuvato " + std::string(operation.commandName) + " [--json] FOLDER...\n\n";
    text += operation.description;
    text += "\nWith --json, prints one JSON report of the run instead of its summary.\n";
    text += trashNote;
    text += exitNote;
    return text;
}

std::string versionText() {
    return std::string("nuvato ") + NUVATO_VERSION + "\n";
}

std::string usageHint() {
    return "Try 'nuvato --help'.\n";
}

} // namespace nuvato::cli
