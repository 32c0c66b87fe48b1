// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/journal_reader.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace nuvato {
namespace {

// Reads a journal file into memory and rebuilds from its lines the header, the numbered steps with
// their outcomes, and the end. readJournal loads the text through readAll and hands it to
// parseJournal, which first collects the records by kind and then joins them. Joining waits until
// all lines are read, because steps of parallel threads may be written out of order. Damage ends
// the reading but keeps what came before, provided that a header was among it.
std::error_code readAll(const Path& file, std::string& text) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return {errno, std::system_category()};
    }
    // Read straight into the text, sized once: a journal of a hundred thousand steps is tens of
    // megabytes, which growing by doubling would hold up to twice.
    struct stat status {};
    // The size is only a hint, so a failed fstat is not an error. The extra byte leaves room for
    // the last read, the one that returns 0, without growing the text.
    if (::fstat(fd, &status) == 0 && status.st_size > 0) {
        text.reserve(static_cast<std::size_t>(status.st_size) + 1);
    }
    constexpr std::size_t readSize = 1 << 20;
    std::error_code ec;
    for (;;) {
        const std::size_t before = text.size();
        // When the capacity is used up, as with a file that grew since fstat, a full read size is
        // asked for and resize allocates more.
        const std::size_t room = text.capacity() > before ? text.capacity() - before : readSize;
        const std::size_t wanted = std::min(readSize, room);
        text.resize(before + wanted);
        const ssize_t got = ::read(fd, text.data() + before, wanted);
        // Cuts the text back to the bytes that arrived. A result of -1 counts as 0 here, since
        // casting it to an unsigned size would give a huge length.
        text.resize(before + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got < 0) {
            // Nothing was read, and the text is back at its former length, so the same read can
            // simply be repeated.
            if (errno == EINTR) {
                continue;
            }
            ec = {errno, std::system_category()};
            break;
        }
        if (got == 0) {
            break;
        }
    }
    ::close(fd);
    return ec;
}

} // namespace

// Steps that failed or have no outcome are not counted.
std::size_t JournalContents::stepsDone() const {
    return static_cast<std::size_t>(std::count_if(
        steps.begin(), steps.end(), [](const auto& s) { return s.outcome && s.outcome->done; }));
}

std::optional<JournalContents> parseJournal(std::string_view text) {
    JournalContents contents;
    bool haveHeader = false;
    // Numbered as written, which is in order but for steps of threads that went at once.
    std::vector<JournalStep> steps;
    std::vector<JournalOutcome> outcomes;
    std::vector<AnnouncedItem> announced;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        if (newline == std::string_view::npos) {
            contents.torn = true; // the last record was cut short
            break;
        }
        auto record = decodeRecord(text.substr(0, newline));
        text.remove_prefix(newline + 1);
        if (!record || (!haveHeader && !std::holds_alternative<OperationHeader>(*record))) {
            contents.torn = true;
            break;
        }
        if (const auto* header = std::get_if<OperationHeader>(&*record)) {
            // A journal has one header, so a second one ends the reading just as a damaged record
            // does.
            if (haveHeader) {
                contents.torn = true;
                break;
            }
            contents.header = *header;
            haveHeader = true;
        } else if (auto* item = std::get_if<AnnouncedItem>(&*record)) {
            announced.push_back(std::move(*item));
        } else if (auto* intent = std::get_if<StepIntent>(&*record)) {
            steps.push_back(JournalStep{std::move(*intent), std::nullopt});
        } else if (auto* outcome = std::get_if<JournalOutcome>(&*record)) {
            outcomes.push_back(std::move(*outcome));
        } else if (const auto* end = std::get_if<OperationEnd>(&*record)) {
            contents.end = *end;
        }
    }
    if (!haveHeader) {
        return std::nullopt;
    }
    const auto byNumber = [](const JournalStep& a, const JournalStep& b) {
        return a.intent.step.number < b.intent.step.number;
    };
    if (!std::is_sorted(steps.begin(), steps.end(), byNumber)) {
        // The sort has to be stable: the next loop takes the last of equal numbers to be the one
        // written last.
        std::stable_sort(steps.begin(), steps.end(), byNumber);
    }
    // A number written twice keeps its last intent.
    const auto sameNumber = [](const JournalStep& a, const JournalStep& b) {
        return a.intent.step.number == b.intent.step.number;
    };
    // Runs backwards so that the last intent moves to the front of its group, where unique keeps
    // it. For X, Y, Z with one number, Z replaces Y and then X.
    for (std::size_t i = steps.size(); i-- > 1;) {
        if (sameNumber(steps[i - 1], steps[i])) {
            steps[i - 1].intent = std::move(steps[i].intent);
        }
    }
    steps.erase(std::unique(steps.begin(), steps.end(), sameNumber), steps.end());
    for (JournalOutcome& outcome : outcomes) {
        JournalStep key;
        key.intent.step.number = outcome.number;
        // An outcome without a matching intent is dropped, and a later outcome of the same number
        // replaces an earlier one. Filling in comes after the merging above, as it copies from the
        // intent that was kept.
        const auto it = std::lower_bound(steps.begin(), steps.end(), key, byNumber);
        if (it != steps.end() && it->intent.step.number == outcome.number) {
            it->outcome = std::move(outcome);
            fillFromIntent(it->intent, *it->outcome);
        }
    }
    contents.steps = std::move(steps);
    if (!announced.empty()) {
        // The views point into the paths of contents.steps, which must not change while this set
        // is in use.
        std::unordered_set<std::string_view> named;
        for (const JournalStep& step : contents.steps) {
            named.insert(step.intent.step.source.native());
        }
        for (AnnouncedItem& item : announced) {
            if (!named.contains(item.source.native())) {
                contents.announcedOnly.push_back(std::move(item));
            }
        }
    }
    return contents;
}

std::optional<JournalContents> readJournal(const Path& file, std::error_code& ec) {
    std::string text;
    ec = readAll(file, text);
    if (ec) {
        return std::nullopt;
    }
    auto contents = parseJournal(text);
    if (!contents) {
        // The file was readable but gave no header; this sets such a case apart from the system
        // errors of readAll.
        ec = std::make_error_code(std::errc::invalid_argument);
        return std::nullopt;
    }
    contents->file = file;
    return contents;
}

} // namespace nuvato
