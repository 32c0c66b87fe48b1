// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controller/operations.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace nuvato::app {

// The window's command line:
//   nuvato-organize [FOLDER...]
//   nuvato-organize --screenshot OUT.png [--run OPERATION | --preview OPERATION] [--page NAME]
//                   [--rules-name NAME] [--size WIDTHxHEIGHT] [FOLDER...]
// Folders given are chosen before the window opens. The screenshot mode draws the window offscreen,
// optionally after running one operation on the folders or previewing it (which changes nothing
// and opens the Review page unless another page is named), saves it as a PNG and quits. A rules
// name is typed into the Rules page's field, which is shown unless another page is named.
struct WindowOptions {
    QStringList folders;
    QString screenshotPath; // empty: the ordinary window
    QString operation;      // an operation's command-line name (controller/operations.h)
    bool preview = false;   // `operation` is previewed, not run
    QString page = QStringLiteral("Dashboard"); // the sidebar section shown, by its title
    QString rulesName;                          // the Rules page's name, typed in
    QSize size{1512, 982};
    bool help = false;
};

// Reads the arguments after the program name. An unreadable command line gives nullopt and an error
// text.
std::optional<WindowOptions> parseWindowOptions(const QStringList& arguments, QString* error);

QString windowUsage();

// The operation --run or --preview asked for, or null for none.
const Operation* chosenOperation(const WindowOptions& options);

} // namespace nuvato::app
