#include "cli/help_text.h"

#if __has_include("cli/explain.h")
#define NUVATO_HAS_EXPLAIN 1
#endif

namespace nuvato::cli {
namespace {

constexpr const char* trashNote =
    "Removed items go to your Trash (for the home folder's disk $XDG_DATA_HOME/Trash, by\n"
    "default ~/.local/share/Trash), from where the desktop can restore them. Nothing is\n"
    "deleted outright.\n\n";

constexpr const char* exitNote = "Exit status: 0 when the operation ended with no warnings, 1 when "
                                 "it ended with\nwarnings (items it could not read or move), 2 "
                                 "for a usage error.\n";

} // namespace

std::string generalHelp() {
    std::string text = "Usage: nuvato OPERATION [--json] FOLDER...\n"
                       "       nuvato OPERATION --help\n";
#ifdef NUVATO_HAS_EXPLAIN
    text += "       nuvato explain [--json] NAME...\n";
#endif
    text += "       nuvato --help | --version\n\n"
            "Organizes the chosen folders, as the Nuvato Organize window does.\n\n"
            "Operations:\n";
    for (const CliOperation& operation : cliOperations()) {
        std::string name(operation.name);
        name.resize(20, ' ');
        text += "  " + name + std::string(operation.summary) + "\n";
    }
#ifdef NUVATO_HAS_EXPLAIN
    text += "  explain             show what the name rules make of file names\n";
#endif
    text += "\nOptions:\n"
            "  --json              print one JSON report (metrics, counters, files, activity)\n"
            "  --help, -h          show help (after an operation: that operation's help)\n"
            "  --version           show the version\n"
            "  --                  the arguments after it are folders\n\n";
    text += trashNote;
    text += exitNote;
    return text;
}

std::string operationHelp(const CliOperation& operation) {
    std::string text = "Usage: nuvato " + std::string(operation.name) + " [--json] FOLDER...\n\n";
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
