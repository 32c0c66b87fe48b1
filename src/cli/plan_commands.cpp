// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/plan_commands.h"

#include "cli/chosen_folders.h"
#include "cli/command_line.h"
#include "cli/help_text.h"
#include "cli/report.h"
#include "controller/file_scanner.h"
#include "controller/presentation.h"
#include "core/plan/plan_file.h"
#include "core/plan/plan_json.h"
#include "core/plan/plan_stream.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <iostream>
#include <map>
#include <optional>

namespace nuvato::cli {
namespace {

// For text output only. The JSON in runApplyCommand() takes the native path instead, since its
// readers need the name unescaped.
std::string shown(const Path& path) {
    return terminalSafe(path.native());
}

// The returned text is both the key planTable() groups by and the heading it prints, so steps with
// the same reason share a section even when their actions differ.
std::string sectionOf(const Step& step) {
    if (!step.note.reason.empty()) {
        return step.note.reason;
    }
    return step.action == StepAction::createFolder ? newFoldersSection : "Other steps";
}

// An unchecked step still gets a line. For a trash step the word is "keep", because the item then
// stays where it is; an unchecked move or folder creation reads "(skip)".
std::string verbOf(const Step& step) {
    switch (step.action) {
    case StepAction::createFolder:
        return step.checked ? "create" : "(skip)";
    case StepAction::move:
        return step.checked ? "move" : "(skip)";
    case StepAction::moveToTrash:
        return step.checked ? "trash" : "keep";
    // There is no default label, so a compiler with switch warnings can point here when StepAction
    // gains a value. These two print "?".
    case StepAction::restoreFromTrash:
    case StepAction::removeFolder:
        break;
    }
    return "?";
}

// A scanner without metrics counts as zero warnings.
std::int64_t warningsOf(const FileScanner& scanner) {
    return scanner.latestMetrics() ? scanner.latestMetrics()->warningCount : 0;
}

// These strings are the "outcome" values in the JSON of `nuvato apply`, so changing one changes
// what scripts have to match.
QString outcomeName(StepOutcome::Kind kind) {
    switch (kind) {
    case StepOutcome::Kind::done:
        return QStringLiteral("done");
    case StepOutcome::Kind::alreadyThere:
        return QStringLiteral("alreadyThere");
    case StepOutcome::Kind::skipped:
        return QStringLiteral("skipped");
    case StepOutcome::Kind::failed:
        return QStringLiteral("failed");
    }
    return {};
}

// The plan as JSON on the standard output, into the plan file, or both, written as the steps
// come. Until finish() neither is a complete plan: an interrupted preview leaves no plan file
// behind and, on the output, text no reader takes for a plan.
class WrittenPlan final : public PlanStream {
public:
    // The two targets are independent and may both be set. Only the file writer is made here; the
    // JSON streams wait for begin(), because each of them needs the plan's header.
    WrittenPlan(bool toOutput, const std::optional<Path>& file) : toOutput_(toOutput) {
        if (file) {
            file_.emplace(*file);
        }
    }

    void begin(const Plan& header) override {
        if (toOutput_) {
            output_.emplace(header, PlanJsonStream::streamHand(std::cout));
        }
        if (file_) {
            // The callback holds `this`, and the scanner is given a pointer to the object, so a
            // WrittenPlan has to stay at one address while steps are coming in.
            inFile_.emplace(header, [this](std::string& piece) { return file_->write(piece); });
        }
    }
    void add(const Step& step) override {
        // Steps are passed on and not kept, so this counter is the only record of how many there
        // were.
        ++steps_;
        if (output_) {
            output_->add(step);
        }
        if (inFile_) {
            inFile_->add(step);
        }
    }
    [[nodiscard]] std::uint64_t stepCount() const { return steps_; }
    // The end of the output's text, and the file put in its place. The file's failure, if any.
    std::error_code finish() {
        // The output is ended before the file is touched, so a failing plan file still leaves
        // complete JSON on the standard output.
        if (output_) {
            output_->finish();
            std::cout.flush();
        }
        if (!inFile_) {
            return {};
        }
        // commit() is reached only when the JSON was ended without an error; otherwise the file is
        // not put in its place.
        if (const std::error_code ec = inFile_->finish()) {
            return ec;
        }
        return file_->commit();
    }

private:
    bool toOutput_;
    // Declared before inFile_, whose callback writes to it: members are destroyed in reverse
    // order, so the writer outlives the stream.
    std::optional<PlanFileWriter> file_;
    std::optional<PlanJsonStream> output_;
    std::optional<PlanJsonStream> inFile_;
    std::uint64_t steps_ = 0;
};

} // namespace

// Works in two passes to keep sections in order of first appearance, which the sorted map alone
// would lose. The first pass numbers each new section with the map's size before the insertion; a
// repeated one keeps its number. Steps with reasons B, A, B give B = 0 and A = 1, and the second
// pass puts the first and third step into sections[0].
std::string planTable(const Plan& plan) {
    std::map<std::string, std::size_t> order;
    for (const Step& step : plan.steps) {
        order.try_emplace(sectionOf(step), order.size());
    }
    std::vector<std::vector<const Step*>> sections(order.size());
    for (const Step& step : plan.steps) {
        sections[order.at(sectionOf(step))].push_back(&step);
    }
    std::string text;
    for (const auto& section : sections) {
        // A section number exists only because some step asked for it, so no section is empty and
        // front() is defined.
        const Step& first = *section.front();
        text += terminalSafe(sectionOf(first));
        // The group is taken from the section's first step alone, and left out where it would only
        // repeat the heading.
        if (!first.note.group.empty() && first.note.group != first.note.reason) {
            text += "  [group " + terminalSafe(first.note.group) + "]";
        }
        text += "\n";
        for (const Step* step : section) {
            std::string verb = verbOf(*step);
            // Pads to seven columns so that the paths line up: "trash" gets two spaces, and the
            // longest word, "(skip)", still keeps one before the path.
            verb.resize(7, ' ');
            text += "  " + verb + shown(step->source);
            if (step->action != StepAction::createFolder) {
                text += "  (" + byteText(step->size).toStdString() + ")";
            }
            text += "\n";
            if (step->action == StepAction::move) {
                text += "      -> " + shown(step->destination) + "\n";
            }
        }
    }
    if (plan.steps.empty()) {
        text += "Nothing to do.\n";
    }
    return text;
}

// Either holds the plan and prints it as a table, or streams it as JSON while the preview runs.
// Error messages go to the standard error, which keeps them out of JSON on the standard output.
int runPreviewCommand(const Invocation& invocation) {
    FileScanner scanner;
    chooseFolders(scanner, invocation);
    // The table groups the whole plan by reason, so only it needs the plan held; JSON is written
    // as the steps come.
    const bool table = invocation.dryRun && !invocation.json;
    std::optional<WrittenPlan> written;
    if (!table) {
        written.emplace(invocation.json, invocation.planOut);
        // Has to be set before the run below, since the steps are handed over while it is under
        // way.
        scanner.streamPreviewsTo(&*written);
    }
    // When this gives false, finish() is never called, so no plan file is committed.
    if (!runWithProgress(scanner, invocation.json, [&] {
            return invocation.operation->preview(scanner, invocation.folders);
        })) {
        return exitWarnings;
    }
    const Plan& plan = scanner.planModel()->plan();
    const std::int64_t warnings = warningsOf(scanner);
    // Right for a held plan; for a streamed one the count kept by WrittenPlan replaces it below.
    std::uint64_t stepCount = plan.steps.size();
    std::error_code planFileError;
    if (written) {
        planFileError = written->finish();
        stepCount = written->stepCount();
    } else if (invocation.planOut) {
        // With --dry-run and --plan-out together, the plan is held for the table anyway, so the
        // file is written from it in one go.
        planFileError = writePlanFile(*invocation.planOut, plan);
    }
    if (invocation.planOut) {
        if (const std::error_code ec = planFileError) {
            std::cerr << "nuvato: cannot write the plan to " << shown(*invocation.planOut) << ": "
                      << ec.message() << "\n";
            return exitWarnings;
        }
    }
    // With --json the plan is all that belongs on the standard output; from here on, warnings then
    // show only in the exit status.
    if (!invocation.json) {
        if (table) {
            std::cout << planTable(plan) << "\n";
        }
        std::cout << plainReport(*scanner.latestReport());
        if (invocation.planOut) {
            std::cout << "Plan of " << stepCount << " steps written to "
                      << shown(*invocation.planOut) << "; nothing was changed.\n";
        }
        std::cout.flush();
        std::cerr << warningReport(warnings, *scanner.latestReport());
    }
    std::cout.flush();
    return warnings != 0 ? exitWarnings : exitSuccess;
}

// The plan file and the chosen groups are checked before a scanner exists, so a return of
// exitUsage means that no step was applied.
int runApplyCommand(const Invocation& invocation) {
    PlanFileRead read = readPlanFile(invocation.planFile);
    if (!read.plan) {
        std::cerr << "nuvato: cannot use the plan " << shown(invocation.planFile) << ": "
                  << terminalSafe(read.problem) << "\n";
        return exitUsage;
    }
    Plan plan = std::move(*read.plan);
    // Each group is looked up in the full plan, before keepOnlyGroups() trims it. One unknown name
    // rejects the whole command: with one right and one misspelt group, not even the steps of the
    // right one are applied.
    for (const std::string& group : invocation.onlyGroups) {
        const bool known = std::any_of(plan.steps.begin(), plan.steps.end(),
                                       [&](const Step& step) { return groupOf(step) == group; });
        if (!known) {
            std::cerr << "nuvato: no step of the plan is in the group '" << terminalSafe(group)
                      << "'\n";
            return exitUsage;
        }
    }
    // An empty list stands for the whole plan, not for none of it.
    if (!invocation.onlyGroups.empty()) {
        keepOnlyGroups(plan, invocation.onlyGroups);
    }
    // Age alone does not stop the run. The warning goes to the standard error, so JSON output
    // stays parseable.
    if (isStale(plan, std::chrono::system_clock::now())) {
        std::cerr << "nuvato: warning: the plan is more than a day old; every step is checked "
                     "again, and more of them may be skipped\n";
    }

    FileScanner scanner;
    // Handed over, not copied: a plan may hold hundreds of thousands of steps.
    if (!runWithProgress(scanner, invocation.json,
                         [&] { return scanner.applyPlan(std::move(plan)); })) {
        return exitWarnings;
    }
    // The plan was moved from above, so everything reported below is read from the scanner's
    // result.
    const PlanApplyResult& result = *scanner.latestApply();
    if (invocation.json) {
        QJsonArray steps;
        for (const StepOutcome& outcome : result.outcomes) {
            QJsonObject step{
                {"number", static_cast<qint64>(outcome.number)},
                {"source", QString::fromStdString(outcome.source.native())},
                {"outcome", outcomeName(outcome.kind)},
            };
            // Both keys are absent for an outcome without a destination, so readers have to treat
            // them as optional.
            if (!outcome.destination.empty()) {
                step["destination"] = QString::fromStdString(outcome.destination.native());
                step["renamed"] = outcome.renamed;
            }
            if (!outcome.reason.empty()) {
                step["reason"] = QString::fromStdString(outcome.reason);
            }
            // Comes after outcome.reason on purpose of order: both use the key "reason", and the
            // error's message replaces the earlier text.
            if (outcome.error) {
                step["reason"] = QString::fromStdString(outcome.error.message());
            }
            steps.append(step);
        }
        QJsonObject report = jsonReport(scanner);
        report["steps"] = steps;
        std::cout << QJsonDocument(report).toJson(QJsonDocument::Indented).toStdString();
    } else {
        std::cout << plainReport(*scanner.latestReport());
        for (const StepOutcome& outcome : result.outcomes) {
            if (outcome.renamed && outcome.kind == StepOutcome::Kind::done) {
                std::cout << "renamed: " << shown(outcome.source) << " -> "
                          << shown(outcome.destination) << " (the planned name was taken)\n";
            }
        }
        std::cout.flush();
        // A second pass, so that the renames stay together on the standard output and the problems
        // on the standard error.
        for (const StepOutcome& outcome : result.outcomes) {
            if (outcome.kind == StepOutcome::Kind::skipped) {
                std::cerr << "skipped step " << outcome.number << ": " << shown(outcome.source)
                          << ": " << terminalSafe(outcome.reason) << "\n";
            } else if (outcome.kind == StepOutcome::Kind::failed) {
                std::cerr << "failed step " << outcome.number << ": " << shown(outcome.source)
                          << ": " << outcome.error.message() << "\n";
            }
        }
    }
    std::cout.flush();
    // A skipped step weighs as much as a failed one: nine steps done and one skipped still give
    // exitWarnings.
    return result.stepsSkipped + result.stepsFailed > 0 ? exitWarnings : exitSuccess;
}

} // namespace nuvato::cli
