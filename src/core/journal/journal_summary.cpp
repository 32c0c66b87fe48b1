// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/journal_summary.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace nuvato {
namespace {

// Condenses one journal file into its header, its end record and the number of steps done, without
// holding a long file in memory whole. readJournalSummary takes the header from the first line,
// then looks at the last 512 bytes: an end record there that carries a step count settles the
// result. Otherwise countRecords walks the records after the header in chunks of 1 MiB. Reads
// share one descriptor but pass explicit offsets, so no pass depends on where another stopped.
class OpenFile {
public:
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. A failed
    // open leaves fd_ negative, which the user of the class has to check.
    explicit OpenFile(const Path& file)
        : fd_(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor a second time.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    [[nodiscard]] int fd() const { return fd_; }

    // Up to `size` bytes from `offset`, appended; false on a read error (errno set).
    bool readAt(std::uint64_t offset, std::size_t size, std::string& into) const {
        const std::size_t begin = into.size();
        // Grown up front and cut back on each way out, so `into` ends up with just the bytes that
        // arrived, after an error too.
        into.resize(begin + size);
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = ::pread(fd_, into.data() + begin + got, size - got,
                                      static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                into.resize(begin + got);
                return false;
            }
            // End of file is a success with fewer bytes than asked for; callers recognize the end
            // by that shortfall.
            if (n == 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        into.resize(begin + got);
        return true;
    }

private:
    int fd_;
};

std::error_code lastError() {
    return {errno, std::system_category()};
}

constexpr std::size_t chunk = 1 << 20;

// The first line, without its newline; nothing when the file has no whole line.
std::optional<std::string> firstLine(const OpenFile& file, std::error_code& ec) {
    std::string text;
    for (std::uint64_t offset = 0;; offset += chunk) {
        const std::size_t before = text.size();
        if (!file.readAt(offset, chunk, text)) {
            ec = lastError();
            return std::nullopt;
        }
        // The search starts at the new bytes, since the earlier chunks are known to hold no
        // newline.
        const std::size_t newline = text.find('\n', before);
        if (newline != std::string::npos) {
            text.resize(newline);
            return text;
        }
        if (text.size() - before < chunk) {
            return std::nullopt;
        }
    }
}

// The end record when the file ends with one that counts the steps.
std::optional<OperationEnd> countedEnd(const OpenFile& file, std::uint64_t size) {
    // An end record is well under this.
    constexpr std::size_t tail = 512;
    // A file of 2000 bytes is read from 1488, one of 300 bytes from 0.
    const std::uint64_t from = size > tail ? size - tail : 0;
    std::string text;
    // A read error is not reported from here: the caller falls back to counting, which sets ec if
    // its own read fails.
    if (!file.readAt(from, static_cast<std::size_t>(size - from), text) || text.empty() ||
        text.back() != '\n') {
        return std::nullopt;
    }
    text.pop_back();
    const std::size_t newline = text.rfind('\n');
    // Without an earlier newline the start of the last line is not known to lie in the tail, so it
    // cannot be decoded as a whole record.
    if (newline == std::string::npos) {
        return std::nullopt;
    }
    auto record = decodeRecord(std::string_view(text).substr(newline + 1));
    const auto* end = record ? std::get_if<OperationEnd>(&*record) : nullptr;
    if (!end || !end->stepsDone) {
        return std::nullopt;
    }
    return *end;
}

// Every record after the header, as reading the journal whole would take them: up to the first
// torn or damaged one, an outcome counting for the step whose intent it follows, the last
// outcome of a step the one that counts.
void countRecords(const OpenFile& file, std::uint64_t offset, JournalSummary& summary,
                  std::error_code& ec) {
    std::unordered_set<std::uint64_t> intents;
    std::unordered_map<std::uint64_t, bool> outcomes;
    std::string text;
    std::size_t consumed = 0;
    for (bool more = true; more;) {
        // Drops the lines already handled and keeps the beginning of a line split between two
        // chunks, which the next read completes.
        text.erase(0, consumed);
        consumed = 0;
        const std::size_t before = text.size();
        if (!file.readAt(offset, chunk, text)) {
            ec = lastError();
            return;
        }
        offset += text.size() - before;
        // A full chunk means more may follow; a file that ends exactly on a chunk boundary costs
        // one more, empty read.
        more = text.size() - before == chunk;
        for (;;) {
            const std::size_t newline = text.find('\n', consumed);
            if (newline == std::string::npos) {
                break;
            }
            const std::string_view line(text.data() + consumed, newline - consumed);
            consumed = newline + 1;
            const auto glance = glanceAtRecord(line);
            // A second header is treated like damage: counting stops there and keeps what came
            // before.
            if (!glance || glance->kind == 'H') {
                summary.torn = true;
                more = false;
                break;
            }
            if (glance->kind == 'I') {
                intents.insert(glance->number);
            } else if (glance->kind == 'O' || glance->kind == 'D') {
                // Assigned, not inserted, so a later outcome replaces an earlier one: step 7
                // recorded as failed and then as done counts once, as done.
                outcomes[glance->number] = glance->done;
            } else if (glance->kind == 'E') {
                // The glance carries no ending or time, so this one kind is decoded in full.
                auto record = decodeRecord(line);
                if (!record || !std::holds_alternative<OperationEnd>(*record)) {
                    summary.torn = true;
                    more = false;
                    break;
                }
                summary.end = std::get<OperationEnd>(*record);
            }
        }
    }
    if (consumed < text.size()) {
        summary.torn = true; // the last record was cut short
    }
    // Counted only once reading has stopped, because a later record can still change a step's
    // outcome.
    for (const auto& [number, done] : outcomes) {
        if (done && intents.contains(number)) {
            ++summary.doneSteps;
        }
    }
}

} // namespace

std::optional<JournalSummary> readJournalSummary(const Path& file, std::error_code& ec) {
    ec.clear();
    const OpenFile opened(file);
    struct stat status {};
    if (opened.fd() < 0 || ::fstat(opened.fd(), &status) != 0) {
        ec = lastError();
        return std::nullopt;
    }
    const auto line = firstLine(opened, ec);
    // A read error keeps its own code. A file without a whole first line leaves ec clear here and
    // becomes invalid_argument below.
    if (ec) {
        return std::nullopt;
    }
    auto header = line ? decodeRecord(*line) : std::nullopt;
    if (!header || !std::holds_alternative<OperationHeader>(*header)) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return std::nullopt;
    }
    JournalSummary summary;
    summary.file = file;
    summary.header = std::get<OperationHeader>(std::move(*header));
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (auto end = countedEnd(opened, size)) {
        summary.doneSteps = static_cast<std::size_t>(*end->stepsDone);
        summary.end = std::move(end);
        return summary;
    }
    // The extra 1 skips the header's newline: after a header of 120 bytes, counting starts at
    // offset 121.
    countRecords(opened, line->size() + 1, summary, ec);
    if (ec) {
        return std::nullopt;
    }
    return summary;
}

} // namespace nuvato
