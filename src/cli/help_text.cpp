// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/help_text.h"

#include "cli/arguments.h"

namespace nuvato::cli {
namespace {

// Composes the help, version and hint texts as strings and leaves printing to the caller, which
// sends help to standard output and the usage hint to standard error. Paragraphs that several
// helps share are constants, so their wording stays the same everywhere. The list of operations is
// taken from the operation table when the text is built, while the other commands and the options
// are written out by hand and must be kept in step with the argument parser.
constexpr const char* trashNote =
    "Removed items go to your Trash (for the home folder's disk $XDG_DATA_HOME/Trash, by\n"
    "default ~/.local/share/Trash), from where the desktop can restore them. Nothing is\n"
    "deleted outright.\n\n";

// Shared by the general and the operation help. The numbers are those of exitSuccess, exitWarnings
// and exitUsage, so a change to these constants has to be repeated here. It ends without a blank
// line and therefore comes last in both texts.
constexpr const char* exitNote =
    "Exit status: 0 when the operation ended with no warnings, 1 when it ended with\n"
    "warnings (items it could not read or move, named on standard error) or could not\n"
    "start (a FOLDER that does not exist or is no folder), 2 for a usage error.\n";

// Ends with a blank line, so the next paragraph can be appended directly, as the general,
// operation and history helps do.
constexpr const char* journalNote =
    "Every run is journaled as it acts, in $XDG_STATE_HOME/nuvato-organize/journal (by default\n"
    "~/.local/state/nuvato-organize/journal; the last 50 operations), so `nuvato undo` can take\n"
    "it back, also after a crash. Ctrl+C stops a run: the step acting finishes, no other\n"
    "starts, and what was done can be undone. Only one operation runs at a time, here or in\n"
    "the window; another one waits for it.\n\n";

// The --no-wait line has to stay last and keep its two leading blanks: undoHelp searches for that
// beginning and takes everything from there on. If the search found nothing, substr would throw
// std::out_of_range.
constexpr const char* runOptions =
    "  --no-journal        do not journal the run: it cannot be undone\n"
    "  --no-wait           refuse instead of waiting while another operation runs\n";

} // namespace

// Layout of the text: the usage lines, the operations, the commands that are no operations, the
// options, then the shared notes. The blank lines between these parts come from the literals
// themselves, so moving a part also moves its spacing.
std::string generalHelp() {
    std::string text = "Usage: nuvato OPERATION [OPTION...] FOLDER...\n"
                       "       nuvato OPERATION --dry-run [--json] | --plan-out FILE FOLDER...\n"
                       "       nuvato apply [--json] [--only GROUP]... FILE\n"
                       "       nuvato OPERATION --help\n";
    text += "       nuvato history [--json]\n";
    text += "       nuvato undo [--json] [--no-wait] [ID]\n";
    text += "       nuvato explain [--json] NAME...\n";
    text += "       nuvato --help | --version\n\n"
            "Organizes the chosen folders, as the Nuvato Organize window does.\n\n"
            "Operations:\n";
    for (const Operation& operation : operations()) {
        // An operation that commandLineOperation does not find under its own name is left out, so
        // the list offers only what that lookup accepts.
        if (commandLineOperation(operation.commandName) == nullptr) {
            continue;
        }
        std::string name(operation.commandName);
        // Two blanks of indent and 20 characters of name put each summary at column 23, where the
        // hand-written lines below also start their text. resize also shortens, so a name of more
        // than 20 characters would lose its end.
        name.resize(20, ' ');
        text += "  " + name + std::string(operation.summary) + "\n";
    }
    // These four are not taken from the operation table, so a new command of this sort needs its
    // own line here and in the usage lines above.
    text += "  apply               carry out a plan written with --plan-out\n";
    text += "  history             list the journaled operations, newest first\n";
    text += "  undo                take an operation back (default: the last one)\n";
    text += "  explain             show what the name rules make of file names\n";
    // The neighbouring literals are joined first; runOptions is wrapped in std::string because two
    // plain character pointers cannot be added.
    text += "\nOptions:\n"
            "  --dry-run           show what the operation would do; change nothing\n"
            "  --plan-out FILE     write what it would do to FILE, for 'nuvato apply'\n"
            "  --json              print one JSON report (metrics, counters, files, activity,\n"
            "                      failures)\n"
            "  --reference FOLDER  compare against FOLDER but never change it: a copy there is\n"
            "                      always the one kept (repeatable)\n"
            "  --exclude PATTERN   never walk what PATTERN names: a path (with a \"/\"), or a\n"
            "                      name pattern such as '*.part' or node_modules (repeatable)\n" +
            std::string(runOptions) +
            "  --help, -h          show help (after an operation: that operation's help)\n"
            "  --version           show the version\n"
            "  --                  the arguments after it are folders\n\n";
    // The first two notes bring their own blank line at the end, and exitNote closes the text.
    text += trashNote;
    text += journalNote;
    text += exitNote;
    return text;
}

// The same frame serves each operation: only the command name, the description and the presence of
// the preview part differ.
std::string operationHelp(const Operation& operation) {
    std::string text = "Usage: nuvato " + std::string(operation.commandName) +
                       " [--json] [--no-journal] [--no-wait] [--reference FOLDER]...\n"
                       "       [--exclude PATTERN]... FOLDER...\n\n";
    // Inserted as it stands. The sentence after it starts with a line break, so a description that
    // ends with one is followed by a blank line.
    text += operation.description;
    text += "\nWith --json, prints one JSON report of the run instead of its summary.\n";
    text += "Nothing in a --reference FOLDER is moved, created or sent to the Trash; what\n"
            "--exclude names is not looked at. Both may be given more than once, before or\n"
            "after the folders.\n";
    // A null preview means the operation offers none, and its help then leaves out --dry-run and
    // --plan-out.
    if (operation.preview != nullptr) {
        text += "\nPreviewing:\n"
                "  --dry-run           print what the operation would do, grouped by reason,\n"
                "                      and change nothing; with --json, the plan as JSON\n"
                "  --plan-out FILE     write that plan to FILE (readable by you only) for\n"
                "                      'nuvato apply FILE', and change nothing\n"
                "Options may come before or after the folders.\n\n";
    }
    text += runOptions;
    text += "\n";
    text += trashNote;
    text += journalNote;
    text += exitNote;
    return text;
}

// Writes its own exit paragraph instead of using exitNote, because here 1 also covers skipped
// steps and 2 also covers a plan file that cannot be used.
std::string applyHelp() {
    return "Usage: nuvato apply [--json] [--only GROUP]... FILE\n\n"
           "Carries out a plan written by 'nuvato OPERATION --plan-out FILE': its ticked steps, "
           "in\n"
           "order, each checked again just before it acts. The item must still be the one planned\n"
           "(same inode, size, modification and change time; a folder the same contents), a\n"
           "move's folder still a real folder inside the chosen folders, and the copy kept for a\n"
           "removal still there and unchanged; the last member of a group always stays. A step\n"
           "that no longer holds is skipped and named with the reason. A destination taken since\n"
           "gets the next free numbered name. Nothing is planned anew and nothing else is done.\n\n"
           "Options (before or after FILE):\n"
           "  --only GROUP        carry out only the steps of that group (the plan's \"group\");\n"
           "                      may be given more than once\n"
           "  --json              print one JSON report of every step instead of the summary\n\n"
           "The plan file must belong to you and be writable by no one else; a plan more than a\n"
           "day old is applied with a warning. The format is described in "
           "docs/plan-format.md.\n\n" +
           std::string(trashNote) +
           "Exit status: 0 when every chosen step was carried out, 1 when any was skipped or\n"
           "failed, 2 for a usage error or a plan file that cannot be used.\n";
}

// No status 1 is listed because runHistory returns exitSuccess on both of its paths. The keys in
// braces are those historyObject writes for each entry, so a key renamed there has to be renamed
// here.
std::string historyHelp() {
    return "Usage: nuvato history [--json]\n\n"
           "Lists the journaled operations, newest first: ID, state, start time (UTC), the\n"
           "operation, the steps it did and its folders. The state is complete, interrupted (the\n"
           "process ended before the operation did), cancelled (stopped on request) or undone.\n"
           "With --json, prints one array of {id, operation, title, roots, time, stepsDone,\n"
           "state}.\n\n" +
           std::string(journalNote) + "Exit status: 0, or 2 for a usage error.\n";
}

// Takes only the --no-wait line out of runOptions, since the usage line of undo has no
// --no-journal. The first std::string copy yields the piece and the second only serves the search;
// both hold the same text, so the position found in one is valid in the other.
std::string undoHelp() {
    return "Usage: nuvato undo [--json] [--no-wait] [ID]\n\n"
           "Takes back the operation ID of `nuvato history` (default: the newest operation that\n"
           "is neither undone nor itself an undo; an undo is undone only by its ID). Its steps\n"
           "are reversed newest first: trashed items come back from the Trash, moved items go\n"
           "back while they are still the items moved, folders it made are removed when empty. A\n"
           "place taken since gets a numbered name; an item changed since stays, and is named.\n"
           "The undo is journaled too. Undoing an operation twice does nothing the second "
           "time.\n\n" +
           std::string(runOptions).substr(std::string(runOptions).find("  --no-wait")) +
           "  --json              print one JSON report of the undo\n\n"
           "Exit status: 0 when every step was undone (or nothing was left to undo), 1 when a\n"
           "step could not be undone or the undo could not start, 2 for a usage error.\n";
}

// Beginning with a std::string makes each + an append to a string.
std::string versionText() {
    return std::string("nuvato ") + NUVATO_VERSION + "\n";
}

// Has no "nuvato:" in front because the caller prints it right below the line that names the
// problem.
std::string usageHint() {
    return "Try 'nuvato --help'.\n";
}

} // namespace nuvato::cli
