// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/journal_reader.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <unordered_set>

namespace nuvato {
namespace {

std::error_code readAll(const Path& file, std::string& text) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return {errno, std::system_category()};
    }
    char buffer[1 << 16];
    std::error_code ec;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ec = {errno, std::system_category()};
            break;
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return ec;
}

} // namespace

std::size_t JournalContents::stepsDone() const {
    return static_cast<std::size_t>(std::count_if(
        steps.begin(), steps.end(), [](const auto& s) { return s.outcome && s.outcome->done; }));
}

std::optional<JournalContents> parseJournal(std::string_view text) {
    JournalContents contents;
    bool haveHeader = false;
    std::map<std::uint64_t, JournalStep> steps;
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
            if (haveHeader) {
                contents.torn = true;
                break;
            }
            contents.header = *header;
            haveHeader = true;
        } else if (auto* item = std::get_if<AnnouncedItem>(&*record)) {
            announced.push_back(std::move(*item));
        } else if (auto* intent = std::get_if<StepIntent>(&*record)) {
            const std::uint64_t number = intent->step.number;
            steps[number].intent = std::move(*intent);
        } else if (auto* outcome = std::get_if<JournalOutcome>(&*record)) {
            outcomes.push_back(std::move(*outcome));
        } else if (const auto* end = std::get_if<OperationEnd>(&*record)) {
            contents.end = *end;
        }
    }
    if (!haveHeader) {
        return std::nullopt;
    }
    for (JournalOutcome& outcome : outcomes) {
        const auto it = steps.find(outcome.number);
        if (it != steps.end()) {
            it->second.outcome = std::move(outcome);
            fillFromIntent(it->second.intent, *it->second.outcome);
        }
    }
    std::unordered_set<std::string> named;
    contents.steps.reserve(steps.size());
    for (auto& [number, step] : steps) {
        named.insert(step.intent.step.source.native());
        contents.steps.push_back(std::move(step));
    }
    for (AnnouncedItem& item : announced) {
        if (!named.contains(item.source.native())) {
            contents.announcedOnly.push_back(std::move(item));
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
        ec = std::make_error_code(std::errc::invalid_argument);
        return std::nullopt;
    }
    contents->file = file;
    return contents;
}

} // namespace nuvato
