// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/journal_record.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <type_traits>

namespace nuvato {
namespace {

// Turns journal records into single lines of text and back. Writing goes through appendLine, where
// the record's type selects the encodeFields overload and a checksum closes the line. Reading
// checks that sum first; then decodeRecord rebuilds the whole record, while glanceAtRecord takes
// only its kind, number and success. Encoders and decoders agree on field positions alone, so they
// must change together. An outcome that went as planned is shortened to a D line: markAsIntended
// has to run before encoding to allow it, and fillFromIntent restores the dropped fields after
// decoding.
constexpr std::string_view formatVersion = "1";
constexpr char separator = '\t';
// A 64-bit sum takes exactly 16 hex digits. The fixed width lets checkedText cut the sum off from
// the end of a line.
constexpr std::size_t checksumDigits = 16;

// FNV-1a: enough to tell a whole record from a torn or damaged one.
std::uint64_t checksumOf(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::string hexDigits(std::uint64_t value) {
    std::string text(checksumDigits, '0');
    // Fills from the right, so leading zeros stay: 0x2A gives fourteen zeros and then "2a".
    for (std::size_t i = checksumDigits; i-- > 0;) {
        text[i] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    }
    return text;
}

bool needsEscape(char c) {
    // A tab would split the field and a newline the record. The percent sign is escaped too, so
    // that one in the data is not taken for the start of an escape.
    return c == '%' || c == '\t' || c == '\n' || c == '\r';
}

void appendField(std::string& line, std::string_view field) {
    // The separator is written even for an empty field, which keeps the positions of the later
    // ones. The field "a%b" is added as a tab and "a%25b".
    line += separator;
    // Runs without a character to escape go in whole: most fields have none.
    while (!field.empty()) {
        const auto plain = static_cast<std::size_t>(
            std::find_if(field.begin(), field.end(), needsEscape) - field.begin());
        line.append(field.substr(0, plain));
        if (plain == field.size()) {
            break;
        }
        const auto byte = static_cast<unsigned char>(field[plain]);
        const char escaped[3] = {'%', "0123456789ABCDEF"[byte >> 4],
                                 "0123456789ABCDEF"[byte & 0xF]};
        line.append(escaped, sizeof escaped);
        field.remove_prefix(plain + 1);
    }
}

// Digits need no escape, so numbers are written straight into the line.
template <typename Number>
void appendDigits(std::string& line, Number value) {
    // A 64-bit number takes at most 20 characters, sign included, so the conversion has enough
    // room.
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    line.append(digits, static_cast<std::size_t>(end - digits));
}

template <typename Number>
void appendNumber(std::string& line, Number value) {
    line += separator;
    appendDigits(line, value);
}

void appendIdentity(std::string& line, const std::optional<ItemIdentity>& identity) {
    line += separator;
    // A missing identity leaves an empty field, which parseIdentity reads back as missing and not
    // as an error.
    if (!identity) {
        return;
    }
    appendDigits(line, identity->fileSystemId);
    line += ',';
    appendDigits(line, identity->device);
    line += ',';
    appendDigits(line, identity->inode);
    line += ',';
    appendDigits(line, identity->size);
    line += ',';
    appendDigits(line, identity->modifiedNanoseconds);
    line += ',';
    appendDigits(line, identity->changedNanoseconds);
}

// The fields of a line, unescaped; nothing when an escape is malformed. Runs without a separator
// or an escape are copied whole: journals hold hundreds of thousands of lines.
std::optional<std::vector<std::string>> splitFields(std::string_view text) {
    // Starting with one field means that the result is never empty, so decodeRecord may look at
    // the first without a check. A line with n separators gives n + 1 fields.
    std::vector<std::string> fields(1);
    fields.reserve(16);
    while (!text.empty()) {
        const auto plain = static_cast<std::size_t>(
            std::find_if(text.begin(), text.end(),
                         [](char c) { return c == separator || c == '%'; }) -
            text.begin());
        fields.back().append(text.substr(0, plain));
        if (plain == text.size()) {
            break;
        }
        if (text[plain] == separator) {
            // Two separators in a row give an empty field here, which matches how appendField
            // writes one.
            fields.emplace_back();
            text.remove_prefix(plain + 1);
            continue;
        }
        // Both digits must exist before they are read. For "%4" at the end, plain is 0 and the
        // size 2, so the text is refused.
        if (plain + 2 >= text.size()) {
            return std::nullopt;
        }
        unsigned value = 0;
        const char* digits = text.data() + plain + 1;
        const auto [end, ec] = std::from_chars(digits, digits + 2, value, 16);
        // from_chars also accepts a single digit; comparing the end refuses "%4g", where it stops
        // after the 4.
        if (ec != std::errc() || end != digits + 2) {
            return std::nullopt;
        }
        fields.back() += static_cast<char>(value);
        text.remove_prefix(plain + 3);
    }
    return fields;
}

template <typename Number>
bool parseNumber(std::string_view text, Number& value) {
    // The whole text has to be the number: "12x", an empty text and a value too large for the type
    // all fail. The value may have been written even then, so callers drop it on failure.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool parseIdentity(std::string_view text, std::optional<ItemIdentity>& identity) {
    if (text.empty()) {
        identity.reset();
        return true;
    }
    std::array<std::string_view, 6> parts;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t comma = text.find(',');
        // A comma must follow each of the first five parts and none the sixth. "1,2,3" fails at
        // its third part, and a seventh part is noticed at the sixth.
        if ((comma == std::string_view::npos) != (i + 1 == parts.size())) {
            return false;
        }
        parts[i] = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    // Parsed into a local first, so a bad number leaves the caller's identity as it was.
    ItemIdentity parsed;
    if (!parseNumber(parts[0], parsed.fileSystemId) || !parseNumber(parts[1], parsed.device) ||
        !parseNumber(parts[2], parsed.inode) || !parseNumber(parts[3], parsed.size) ||
        !parseNumber(parts[4], parsed.modifiedNanoseconds) ||
        !parseNumber(parts[5], parsed.changedNanoseconds)) {
        return false;
    }
    identity = parsed;
    return true;
}

// The position of a name is the numeric value of its StepAction: actionName indexes with it and
// parseAction casts back. A new action needs its name at the matching place, and changing a name
// makes journals already written with it unreadable.
constexpr std::array<std::string_view, 5> actionNames{"create-folder", "move", "move-to-trash",
                                                      "restore-from-trash", "remove-folder"};

bool parseAction(std::string_view text, StepAction& action) {
    for (std::size_t i = 0; i < actionNames.size(); ++i) {
        if (actionNames[i] == text) {
            action = static_cast<StepAction>(i);
            return true;
        }
    }
    return false;
}

std::string_view endingName(OperationEnding ending) {
    // Both the encoder and decodeEnd take the words from here, so the two cannot drift apart.
    return ending == OperationEnding::complete ? "complete" : "cancelled";
}

void encodeFields(std::string& line, const OperationHeader& header) {
    // The seven fields up to undoOf have fixed places; roots and exclusions follow in any number
    // and are told apart by their first character.
    line += 'H';
    appendField(line, formatVersion);
    appendField(line, header.id);
    appendField(line, header.operation);
    appendField(line, header.title);
    appendNumber(line, header.startedNanoseconds);
    appendField(line, header.undoOf);
    // A root is an absolute path; a reference root is written with "r" before it and an
    // exclusion with "x", so journals of runs without roles read as before.
    for (const Path& root : header.roots) {
        // References are written only as marks on roots, so a path in references has to be in
        // roots as well to be kept. A reference root "/data" becomes "r/data".
        const bool reference = std::find(header.references.begin(), header.references.end(),
                                         root) != header.references.end();
        appendField(line, (reference ? "r" : "") + root.native());
    }
    for (const std::string& pattern : header.excluded) {
        appendField(line, "x" + pattern);
    }
}

void encodeFields(std::string& line, const AnnouncedItem& item) {
    line += 'A';
    appendField(line, item.source.native());
    appendIdentity(line, item.identity);
}

void encodeFields(std::string& line, const StepIntent& intent) {
    const Step& step = intent.step;
    // Twelve fields with the kind letter, the exact number decodeIntent demands; a field added
    // here makes the line unreadable until the decoder is changed too.
    line += 'I';
    appendNumber(line, step.number);
    appendField(line, actionName(step.action));
    appendField(line, step.source.native());
    appendField(line, step.destination.native());
    appendNumber(line, step.size);
    appendIdentity(line, step.sourceIdentity);
    appendIdentity(line, step.keptIdentity);
    appendField(line, step.note.reason);
    appendField(line, step.note.group);
    appendField(line, step.note.keptItem.native());
    appendNumber(line, intent.undoes);
}

void encodeFields(std::string& line, const JournalOutcome& outcome) {
    // The short form holds just the number and the new change time. It needs identityAfter for
    // that time, and a reader needs the step's intent for everything else.
    if (outcome.asIntended && outcome.done && outcome.identityAfter) {
        line += 'D';
        appendNumber(line, outcome.number);
        appendNumber(line, outcome.identityAfter->changedNanoseconds);
        return;
    }
    line += 'O';
    appendNumber(line, outcome.number);
    appendField(line, outcome.done ? "done" : "failed");
    appendField(line, outcome.destination.native());
    appendField(line, outcome.trashFolder.native());
    appendField(line, outcome.trashInfo.native());
    appendIdentity(line, outcome.identityAfter);
    appendField(line, outcome.failure);
}

void encodeFields(std::string& line, const OperationEnd& end) {
    line += 'E';
    appendField(line, endingName(end.ending));
    appendNumber(line, end.endedNanoseconds);
    // The count is left out when unknown, so an end record has three or four fields, and a reader
    // can tell an unknown count from 0.
    if (end.stepsDone) {
        appendNumber(line, *end.stepsDone);
    }
}

std::optional<JournalRecord> decodeHeader(const std::vector<std::string>& f) {
    OperationHeader header;
    // Seven is the least and not the exact number, since roots and exclusions come after. Another
    // format version is refused here, and without a header parseJournal gives nothing for the
    // whole journal.
    if (f.size() < 7 || f[1] != formatVersion || !parseNumber(f[5], header.startedNanoseconds)) {
        return std::nullopt;
    }
    header.id = f[2];
    header.operation = f[3];
    header.title = f[4];
    header.undoOf = f[6];
    for (std::size_t i = 7; i < f.size(); ++i) {
        const std::string& field = f[i];
        if (field.starts_with('/')) {
            header.roots.emplace_back(field);
        } else if (field.starts_with('r')) {
            // A reference goes into both lists, which is the form the encoder expects: "r/data"
            // puts "/data" in roots and in references.
            header.roots.emplace_back(field.substr(1));
            header.references.emplace_back(field.substr(1));
        } else if (field.starts_with('x')) {
            header.excluded.push_back(field.substr(1));
        } else {
            // An unknown first character refuses the header as a whole, so no entry is silently
            // left out.
            return std::nullopt;
        }
    }
    return header;
}

std::optional<JournalRecord> decodeAnnounced(std::vector<std::string>& f) {
    AnnouncedItem item;
    if (f.size() != 3 || !parseIdentity(f[2], item.identity)) {
        return std::nullopt;
    }
    item.source = std::move(f[1]);
    return item;
}

std::optional<JournalRecord> decodeIntent(std::vector<std::string>& f) {
    StepIntent intent;
    Step& step = intent.step;
    // Everything that can fail is checked before the first move, so the fields are taken apart
    // only for a good record.
    if (f.size() != 12 || !parseNumber(f[1], step.number) || !parseAction(f[2], step.action) ||
        !parseNumber(f[5], step.size) || !parseIdentity(f[6], step.sourceIdentity) ||
        !parseIdentity(f[7], step.keptIdentity) || !parseNumber(f[11], intent.undoes)) {
        return std::nullopt;
    }
    step.source = std::move(f[3]);
    step.destination = std::move(f[4]);
    step.note.reason = std::move(f[8]);
    step.note.group = std::move(f[9]);
    step.note.keptItem = std::move(f[10]);
    return intent;
}

std::optional<JournalRecord> decodeOutcome(std::vector<std::string>& f) {
    JournalOutcome outcome;
    // Words other than these two are refused, so the comparison below cannot turn an unknown one
    // into a failed step.
    if (f.size() != 8 || !parseNumber(f[1], outcome.number) ||
        (f[2] != "done" && f[2] != "failed") || !parseIdentity(f[6], outcome.identityAfter)) {
        return std::nullopt;
    }
    outcome.done = f[2] == "done";
    outcome.destination = std::move(f[3]);
    outcome.trashFolder = std::move(f[4]);
    outcome.trashInfo = std::move(f[5]);
    outcome.failure = std::move(f[7]);
    return outcome;
}

std::optional<JournalRecord> decodeDoneAsIntended(const std::vector<std::string>& f) {
    JournalOutcome outcome;
    ItemIdentity after;
    if (f.size() != 3 || !parseNumber(f[1], outcome.number) ||
        !parseNumber(f[2], after.changedNanoseconds)) {
        return std::nullopt;
    }
    outcome.done = true;
    outcome.asIntended = true;
    // Only the change time is filled in at this point. The identity is not usable until
    // fillFromIntent has supplied the rest from the step.
    outcome.identityAfter = after;
    return outcome;
}

std::optional<JournalRecord> decodeEnd(const std::vector<std::string>& f) {
    OperationEnd end;
    if ((f.size() != 3 && f.size() != 4) || !parseNumber(f[2], end.endedNanoseconds)) {
        return std::nullopt;
    }
    if (f.size() == 4) {
        std::uint64_t done = 0;
        if (!parseNumber(f[3], done)) {
            return std::nullopt;
        }
        end.stepsDone = done;
    }
    if (f[1] == endingName(OperationEnding::complete)) {
        end.ending = OperationEnding::complete;
    } else if (f[1] == endingName(OperationEnding::cancelled)) {
        end.ending = OperationEnding::cancelled;
    } else {
        return std::nullopt;
    }
    return end;
}

} // namespace

// The value is used as an index without a check, so it must be one of the actions named in the
// table.
std::string_view actionName(StepAction action) {
    return actionNames[static_cast<std::size_t>(action)];
}

void markAsIntended(const StepIntent& intent, JournalOutcome& outcome) {
    const Step& step = intent.step;
    const auto& before = step.sourceIdentity;
    const auto& after = outcome.identityAfter;
    // True only if the intent can supply every field that a D line leaves out. The change time is
    // not compared, because the line carries it: a move that changes just that from 100 to 250
    // still qualifies, while a different size calls for the full O line.
    outcome.asIntended =
        outcome.done && outcome.number == step.number &&
        (step.action == StepAction::move || step.action == StepAction::restoreFromTrash) &&
        outcome.destination == step.destination && outcome.trashFolder.empty() &&
        outcome.trashInfo.empty() && outcome.failure.empty() && before && after &&
        before->fileSystemId == after->fileSystemId && before->device == after->device &&
        before->inode == after->inode && before->size == after->size &&
        before->modifiedNanoseconds == after->modifiedNanoseconds;
}

void fillFromIntent(const StepIntent& intent, JournalOutcome& outcome) {
    if (!outcome.asIntended) {
        return;
    }
    // Saved first, because the identity that holds it is overwritten below. If the intent has
    // source identity with change time 100 and the D line says 250, the result is that identity
    // with 250.
    const std::int64_t changed =
        outcome.identityAfter ? outcome.identityAfter->changedNanoseconds : 0;
    outcome.destination = intent.step.destination;
    outcome.identityAfter = intent.step.sourceIdentity;
    // Without a source identity in the intent there is nothing to complete, and the outcome ends
    // up with no identity.
    if (outcome.identityAfter) {
        outcome.identityAfter->changedNanoseconds = changed;
    }
}

namespace {

template <typename Fields>
void appendLine(std::string& line, const Fields& fields) {
    // The buffer may already hold earlier records; the sum must cover this one alone, since a
    // reader checks each line separately.
    const std::size_t begin = line.size();
    encodeFields(line, fields);
    // Taken before the separator is added, because checkedText also leaves that separator out of
    // the sum.
    const std::uint64_t checksum = checksumOf(std::string_view(line).substr(begin));
    line += separator;
    line += hexDigits(checksum);
    line += '\n';
}

} // namespace

std::string encodeRecord(const JournalRecord& record) {
    std::string line;
    // The visit turns the variant into its actual type, by which appendLine then finds the right
    // encodeFields.
    std::visit([&line](const auto& fields) { appendLine(line, fields); }, record);
    return line;
}

// These overloads add to the caller's buffer without building a JournalRecord, so several records
// can be gathered in one text.
void appendRecord(std::string& line, const AnnouncedItem& item) {
    appendLine(line, item);
}

void appendRecord(std::string& line, const StepIntent& intent) {
    appendLine(line, intent);
}

void appendRecord(std::string& line, const JournalOutcome& outcome) {
    appendLine(line, outcome);
}

namespace {

// The text of a whole record without its checksum; nothing when the checksum does not match.
std::optional<std::string_view> checkedText(std::string_view line) {
    // The size is tested first, as the subtraction would wrap on a short line. The minimum of 18
    // is one character of text, the separator and 16 digits; the newline must already be gone.
    if (line.size() < checksumDigits + 2 || line[line.size() - checksumDigits - 1] != separator) {
        return std::nullopt;
    }
    const std::string_view text = line.substr(0, line.size() - checksumDigits - 1);
    // Compared as text, so a sum in capital letters does not match. The returned view points into
    // the caller's line and lives no longer than that.
    if (hexDigits(checksumOf(text)) != line.substr(line.size() - checksumDigits)) {
        return std::nullopt;
    }
    return text;
}

// The field after `skip` separators, unescaped only as far as numbers and words need (none).
std::string_view rawField(std::string_view text, std::size_t skip) {
    // In a line of "O", "12" and "done", skipping 1 gives "12" and skipping 2 gives "done". With
    // too few fields the result is empty, which parseNumber and the state check refuse.
    for (std::size_t i = 0; i < skip; ++i) {
        const std::size_t tab = text.find(separator);
        if (tab == std::string_view::npos) {
            return {};
        }
        text.remove_prefix(tab + 1);
    }
    return text.substr(0, text.find(separator));
}

} // namespace

std::optional<RecordGlance> glanceAtRecord(std::string_view line) {
    const auto text = checkedText(line);
    // The separator in second place ensures that the kind is a single letter, as decodeRecord
    // demands too.
    if (!text || text->size() < 2 || (*text)[1] != separator) {
        return std::nullopt;
    }
    RecordGlance glance;
    glance.kind = (*text)[0];
    switch (glance.kind) {
    case 'H':
    case 'A':
    case 'E':
        return glance;
    case 'I':
    case 'D':
        // The remaining fields are not looked at, so a line can pass here and still be refused by
        // decodeRecord.
        if (!parseNumber(rawField(*text, 1), glance.number)) {
            return std::nullopt;
        }
        // A D line is written only for steps that were done, while an intent says nothing yet
        // about success.
        glance.done = glance.kind == 'D';
        return glance;
    case 'O': {
        const std::string_view state = rawField(*text, 2);
        if (!parseNumber(rawField(*text, 1), glance.number) ||
            (state != "done" && state != "failed")) {
            return std::nullopt;
        }
        glance.done = state == "done";
        return glance;
    }
    default:
        return std::nullopt;
    }
}

std::optional<JournalRecord> decodeRecord(std::string_view line) {
    const auto text = checkedText(line);
    if (!text) {
        return std::nullopt;
    }
    auto fields = splitFields(*text);
    // The checksum proves only that the line is as it was written; its form is still checked here
    // and in the decoder of its kind.
    if (!fields || (*fields)[0].size() != 1) {
        return std::nullopt;
    }
    switch ((*fields)[0][0]) {
    case 'H':
        return decodeHeader(*fields);
    case 'A':
        return decodeAnnounced(*fields);
    case 'I':
        return decodeIntent(*fields);
    case 'O':
        return decodeOutcome(*fields);
    case 'D':
        return decodeDoneAsIntended(*fields);
    case 'E':
        return decodeEnd(*fields);
    default:
        return std::nullopt;
    }
}

} // namespace nuvato
