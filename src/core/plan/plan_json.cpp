// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/plan/plan_json.h"

#include "core/plan/json_value.h"

#include <ctime>
#include <functional>
#include <limits>

namespace nuvato {
namespace {

// Turns plans into JSON text and back. Writing runs through PlanJsonStream: its constructor writes
// the header and leaves the steps list open, add() appends one step at a time, and finish() closes
// the text and hands on the rest; full pieces go to a callback, so the same code serves files,
// streams and strings. Reading starts in planFromJson(), which converts the steps while the text
// is being parsed and then checks the header, using Reader to test each field and keep the first
// problem as a sentence for the user.
constexpr std::string_view formatName = "nuvato-plan";

std::string_view actionName(StepAction action) {
    switch (action) {
    case StepAction::createFolder:
        return "createFolder";
    case StepAction::move:
        return "move";
    case StepAction::moveToTrash:
        return "moveToTrash";
    case StepAction::restoreFromTrash:
        return "restoreFromTrash";
    case StepAction::removeFolder:
        return "removeFolder";
    }
    return "move";
}

// Only what an operation does: undoing is never planned.
std::optional<StepAction> actionFromName(std::string_view name) {
    // Goes through actionName() so that reading and writing share one spelling. "removeFolder" and
    // "restoreFromTrash" have names there but are not in this list, so a file holding them is
    // refused.
    for (const StepAction action :
         {StepAction::createFolder, StepAction::move, StepAction::moveToTrash}) {
        if (actionName(action) == name) {
            return action;
        }
    }
    return std::nullopt;
}

std::string hexOf(std::string_view bytes) {
    constexpr const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // char may be signed, and a byte such as 0xE9 would then give a negative index. As
        // unsigned it splits into 14 and 9, which gives "e9".
        const auto byte = static_cast<unsigned char>(c);
        out += digits[byte >> 4];
        out += digits[byte & 0x0F];
    }
    return out;
}

// The reverse of hexOf(), taking capitals as well. An odd length or any other character fails the
// whole text, so no partly decoded path comes out; an empty text gives empty bytes.
std::optional<std::string> bytesOfHex(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = nibble(hex[i]);
        const int low = nibble(hex[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

// A text field, and its bytes beside it when they are not UTF-8.
void setText(JsonValue& object, const std::string& key, std::string_view bytes) {
    // JSON text must be valid Unicode, but a path may hold any bytes. The readable form goes under
    // the plain key and the exact bytes in hexadecimal under the second: a source of the bytes 61
    // FF also gets "sourceBytes": "61ff". Reader::text() prefers the bytes, so the path survives
    // the round trip unchanged.
    object.set(key, JsonValue::string(validUtf8(bytes)));
    if (!isValidUtf8(bytes)) {
        object.set(key + "Bytes", JsonValue::string(hexOf(bytes)));
    }
}

std::string timeText(Timestamp time) {
    const auto sinceEpoch = time.time_since_epoch();
    // Rounds down, not toward zero, so the fraction is never negative. A quarter of a second
    // before 1970 becomes second -1 plus 750000000 nanoseconds, which prints as
    // 23:59:59.750000000.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count();
    const std::time_t whole = static_cast<std::time_t>(seconds.count());
    std::tm utc{};
    gmtime_r(&whole, &utc);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%09lldZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<long long>(nanoseconds));
    return text;
}

std::optional<Timestamp> timeFromText(const std::string& text) {
    std::tm utc{};
    int year = 0;
    int month = 0;
    int consumed = 0;
    // %n stores how many characters were read and does not count as a field, so six means that
    // date and time were all found. The offset then marks where an optional fraction begins.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &utc.tm_mday,
                    &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &consumed) != 6) {
        return std::nullopt;
    }
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    std::int64_t nanoseconds = 0;
    std::string_view rest = std::string_view(text).substr(static_cast<std::size_t>(consumed));
    if (rest.starts_with('.')) {
        rest.remove_prefix(1);
        // The first digit after the point is worth 100000000 nanoseconds and each further one a
        // tenth of that: ".25" gives 200000000 + 50000000. After nine digits the scale is 0, so
        // further digits are accepted but add nothing.
        std::int64_t scale = 100'000'000;
        while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') {
            nanoseconds += (rest.front() - '0') * scale;
            scale /= 10;
            rest.remove_prefix(1);
        }
    }
    // Only UTC is accepted: an offset such as "+01:00", a missing "Z" or text after it makes the
    // time invalid.
    if (rest != "Z") {
        return std::nullopt;
    }
    // timegm() reads the fields as UTC, where mktime() would apply the local time zone and shift
    // the time.
    const std::time_t whole = timegm(&utc);
    return Timestamp(std::chrono::duration_cast<Timestamp::duration>(
        std::chrono::seconds(whole) + std::chrono::nanoseconds(nanoseconds)));
}

JsonValue identityObject(const ItemIdentity& identity) {
    JsonValue object = JsonValue::object();
    object.set("fileSystemId", JsonValue::number(identity.fileSystemId));
    object.set("device", JsonValue::number(identity.device));
    object.set("inode", JsonValue::number(identity.inode));
    object.set("size", JsonValue::number(identity.size));
    object.set("modifiedNanoseconds", JsonValue::number(identity.modifiedNanoseconds));
    object.set("changedNanoseconds", JsonValue::number(identity.changedNanoseconds));
    return object;
}

JsonValue stepObject(const Step& step) {
    JsonValue object = JsonValue::object();
    object.set("number", JsonValue::number(step.number));
    object.set("action", JsonValue::string(std::string(actionName(step.action))));
    object.set("checked", JsonValue::boolean(step.checked));
    setText(object, "source", step.source.native());
    // Empty optional fields are left out, not written as "". The reader treats a missing reason,
    // group or kept item as empty, so both forms come back the same.
    if (!step.destination.empty()) {
        setText(object, "destination", step.destination.native());
    }
    if (!step.note.reason.empty()) {
        setText(object, "reason", step.note.reason);
    }
    if (!step.note.group.empty()) {
        setText(object, "group", step.note.group);
    }
    if (!step.note.keptItem.empty()) {
        setText(object, "keptItem", step.note.keptItem.native());
    }
    object.set("size", JsonValue::number(step.size));
    // Without an identity the key is absent, and identity() in the reader leaves the field empty
    // again. Writing zeros instead would look like a real identity to compare with.
    if (step.sourceIdentity) {
        object.set("sourceIdentity", identityObject(*step.sourceIdentity));
    }
    if (step.sourceFingerprint) {
        object.set("sourceFingerprint", JsonValue::string(*step.sourceFingerprint));
    }
    if (step.keptIdentity) {
        object.set("keptIdentity", identityObject(*step.keptIdentity));
    }
    if (step.keptFingerprint) {
        object.set("keptFingerprint", JsonValue::string(*step.keptFingerprint));
    }
    return object;
}

// Reading: every problem becomes one sentence naming the field.
class Reader {
public:
    std::string problem;

    // Keeps the first problem only, because a caller may add a vaguer one after it: for a missing
    // "source", text() reports that it is missing, and the later "is empty" from step() is
    // dropped. It returns false so that a check can end with `return fail(...)`.
    bool fail(std::string text) {
        if (problem.empty()) {
            problem = std::move(text);
        }
        return false;
    }

    std::optional<std::string> text(const JsonValue& object, const std::string& key,
                                    const std::string& where, bool required) {
        // When the exact bytes are present they win and the readable text is not looked at. If
        // they are damaged the field fails, rather than falling back to a text that may name
        // another path.
        if (const JsonValue* bytes = object.find(key + "Bytes")) {
            const auto hex = bytes->asString();
            auto decoded = hex ? bytesOfHex(*hex) : std::nullopt;
            if (!decoded) {
                fail(where + ": \"" + key + "Bytes\" is not hexadecimal text");
                return std::nullopt;
            }
            return decoded;
        }
        const JsonValue* value = object.find(key);
        if (value == nullptr) {
            if (required) {
                fail(where + ": \"" + key + "\" is missing");
            }
            return std::nullopt;
        }
        auto decoded = value->asString();
        if (!decoded) {
            // This is a problem even for an optional field. The caller gets no value either way,
            // so `problem` is what tells a wrong type from an absent key.
            fail(where + ": \"" + key + "\" is not text");
        }
        return decoded;
    }

    // An absent identity is fine and leaves `out` as it was, but one that is present must have all
    // six numbers. `out` is set only after every number was read, so a partial identity never
    // reaches the step.
    bool identity(const JsonValue& step, const std::string& key, const std::string& where,
                  std::optional<ItemIdentity>& out) {
        const JsonValue* object = step.find(key);
        if (object == nullptr) {
            return true;
        }
        ItemIdentity identity;
        const auto u64 = [&](const char* name, std::uint64_t& field) {
            const JsonValue* value = object->find(name);
            const auto number = value != nullptr ? value->asUint64() : std::nullopt;
            // The 0 only fills the field of the local copy; the false returned below makes the
            // caller refuse the identity.
            field = number.value_or(0);
            return number.has_value();
        };
        const auto i64 = [&](const char* name, std::int64_t& field) {
            const JsonValue* value = object->find(name);
            const auto number = value != nullptr ? value->asInt64() : std::nullopt;
            field = number.value_or(0);
            return number.has_value();
        };
        // The object test comes first and the chain stops at the first failure, so no member is
        // looked up in a value that is not an object.
        if (!object->isObject() || !u64("fileSystemId", identity.fileSystemId) ||
            !u64("device", identity.device) || !u64("inode", identity.inode) ||
            !i64("size", identity.size) ||
            !i64("modifiedNanoseconds", identity.modifiedNanoseconds) ||
            !i64("changedNanoseconds", identity.changedNanoseconds)) {
            return fail(where + ": \"" + key + "\" is not a complete identity");
        }
        out = identity;
        return true;
    }

    bool fingerprint(const JsonValue& step, const std::string& key, const std::string& where,
                     std::optional<std::string>& out) {
        const JsonValue* value = step.find(key);
        if (value == nullptr) {
            return true;
        }
        out = value->asString();
        return out ? true : fail(where + ": \"" + key + "\" is not text");
    }

    // Fills `step` field by field and returns false at a problem, when the step may be half filled
    // and must not be used. `index` counts from 0 and the messages from 1, so the first item is
    // "step 1" whatever its "number" says.
    bool step(const JsonValue& object, std::size_t index, Step& step) {
        const std::string where = "step " + std::to_string(index + 1);
        if (!object.isObject()) {
            return fail(where + " is not an object");
        }
        const JsonValue* number = object.find("number");
        const auto numberValue = number != nullptr ? number->asUint64() : std::nullopt;
        if (!numberValue) {
            return fail(where + ": \"number\" is missing or not a whole number");
        }
        step.number = *numberValue;
        const JsonValue* action = object.find("action");
        const auto actionText = action != nullptr ? action->asString() : std::nullopt;
        const auto parsedAction = actionText ? actionFromName(*actionText) : std::nullopt;
        if (!parsedAction) {
            return fail(where + ": \"action\" is missing or not one of createFolder, move, "
                                "moveToTrash");
        }
        step.action = *parsedAction;
        const JsonValue* checked = object.find("checked");
        const auto checkedValue = checked != nullptr ? checked->asBool() : std::nullopt;
        if (!checkedValue) {
            return fail(where + ": \"checked\" is missing or not true or false");
        }
        step.checked = *checkedValue;
        const auto source = text(object, "source", where, true);
        if (!source || source->empty()) {
            return fail(where + ": \"source\" is empty");
        }
        step.source = *source;
        // Only a move takes a destination. For the other actions the key is not read, so a
        // destination written there has no effect.
        if (step.action == StepAction::move) {
            const auto destination = text(object, "destination", where, true);
            if (!destination || destination->empty()) {
                return fail(where + ": a move needs a \"destination\"");
            }
            step.destination = *destination;
        }
        // value_or("") hides the difference between a missing and a malformed text here; the test
        // of `problem` at the end of the method catches the malformed one.
        step.note.reason = text(object, "reason", where, false).value_or("");
        step.note.group = text(object, "group", where, false).value_or("");
        step.note.keptItem = text(object, "keptItem", where, false).value_or("");
        if (const JsonValue* size = object.find("size")) {
            const auto sizeValue = size->asInt64();
            if (!sizeValue) {
                return fail(where + ": \"size\" is not a whole number");
            }
            step.size = *sizeValue;
        }
        // `problem` must be tested as well as the calls, since the optional texts above report a
        // wrong type only there.
        return problem.empty() && identity(object, "sourceIdentity", where, step.sourceIdentity) &&
               identity(object, "keptIdentity", where, step.keptIdentity) &&
               fingerprint(object, "sourceFingerprint", where, step.sourceFingerprint) &&
               fingerprint(object, "keptFingerprint", where, step.keptFingerprint);
    }

    std::optional<Plan> plan(const JsonValue& document) {
        if (!document.isObject()) {
            fail("it is not a plan: the file does not hold a JSON object");
            return std::nullopt;
        }
        const JsonValue* format = document.find("format");
        // asString() yields no value for a non-text format, and that compares unequal to the name,
        // so a number or null here is refused too.
        if (format == nullptr || format->asString() != std::string(formatName)) {
            fail("it is not a plan: \"format\" is not \"nuvato-plan\"");
            return std::nullopt;
        }
        Plan plan;
        const JsonValue* version = document.find("formatVersion");
        const auto versionValue = version != nullptr ? version->asInt64() : std::nullopt;
        if (!versionValue || *versionValue < 1) {
            fail("\"formatVersion\" is missing or not a positive whole number");
            return std::nullopt;
        }
        // Tested before the remaining fields, so a file in a later format is reported as such and
        // not as one with missing or strange fields.
        if (*versionValue > Plan::currentFormatVersion) {
            fail("it was written in plan format " + std::to_string(*versionValue) +
                 " by a newer version of Nuvato Organize; this version reads format " +
                 std::to_string(Plan::currentFormatVersion) + " and older");
            return std::nullopt;
        }
        plan.formatVersion = *versionValue;
        const JsonValue* operation = document.find("operation");
        const auto operationText = operation != nullptr ? operation->asString() : std::nullopt;
        if (!operationText || operationText->empty()) {
            fail("\"operation\" is missing");
            return std::nullopt;
        }
        plan.operation = *operationText;
        const JsonValue* created = document.find("created");
        const auto createdText = created != nullptr ? created->asString() : std::nullopt;
        const auto createdTime = createdText ? timeFromText(*createdText) : std::nullopt;
        if (!createdTime) {
            fail("\"created\" is missing or not a time such as 2025-01-31T12:00:00Z");
            return std::nullopt;
        }
        plan.created = *createdTime;
        const JsonValue* roots = document.find("roots");
        if (roots == nullptr || roots->type() != JsonValue::Type::array) {
            fail("\"roots\" is missing or not a list");
            return std::nullopt;
        }
        for (std::size_t i = 0; i < roots->items().size(); ++i) {
            const JsonValue& root = roots->items()[i];
            const std::string where = "root " + std::to_string(i + 1);
            if (!root.isObject()) {
                fail(where + " is not an object");
                return std::nullopt;
            }
            const auto path = text(root, "path", where, true);
            if (!path || path->empty()) {
                fail(where + ": \"path\" is empty");
                return std::nullopt;
            }
            PlanRoot planRoot{*path, FolderRole::normal};
            // A role this version does not know changes nothing safely: taken as a reference.
            if (const JsonValue* role = root.find("role")) {
                const auto roleText = role->asString();
                // A role that is not text has no value and so differs from "normal" too, which
                // makes the root a reference. Only a missing role keeps the normal default set
                // above.
                if (roleText != std::string("normal")) {
                    planRoot.role = FolderRole::reference;
                }
            }
            plan.roots.push_back(std::move(planRoot));
        }
        if (const JsonValue* excluded = document.find("excluded")) {
            if (excluded->type() != JsonValue::Type::array) {
                fail("\"excluded\" is not a list");
                return std::nullopt;
            }
            for (std::size_t i = 0; i < excluded->items().size(); ++i) {
                const std::string where = "exclusion " + std::to_string(i + 1);
                const JsonValue& item = excluded->items()[i];
                const auto pattern =
                    item.isObject() ? text(item, "pattern", where, true) : std::nullopt;
                // An empty pattern passes, unlike an empty root path. When text() has already
                // reported a missing or malformed pattern, that message stands and this one is
                // dropped.
                if (!pattern) {
                    fail(where + " is not an object with a \"pattern\"");
                    return std::nullopt;
                }
                plan.excluded.push_back(*pattern);
            }
        }
        const JsonValue* steps = document.find("steps");
        if (steps == nullptr || steps->type() != JsonValue::Type::array) {
            fail("\"steps\" is missing or not a list");
            return std::nullopt;
        }
        // The list itself is required, but it may be empty. Any items still in the document are
        // converted here in order, and the first bad one ends the read.
        plan.steps.resize(steps->items().size());
        for (std::size_t i = 0; i < plan.steps.size(); ++i) {
            if (!step(steps->items()[i], i, plan.steps[i])) {
                return std::nullopt;
            }
        }
        return plan;
    }
};

} // namespace

// Takes only the header fields of the plan; steps already in it are not written here, so the
// caller must pass each one to add(). The header waits in text_ until the first piece is handed
// on.
PlanJsonStream::PlanJsonStream(const Plan& header, Hand hand, std::size_t pieceSize)
    : hand_(std::move(hand)), pieceSize_(pieceSize) {
    JsonValue document = JsonValue::object();
    document.set("format", JsonValue::string(std::string(formatName)));
    document.set("formatVersion", JsonValue::number(header.formatVersion));
    document.set("operation", JsonValue::string(validUtf8(header.operation)));
    document.set("created", JsonValue::string(timeText(header.created)));
    JsonValue& roots = document.set("roots", JsonValue::array());
    for (const PlanRoot& root : header.roots) {
        JsonValue object = JsonValue::object();
        setText(object, "path", root.path.native());
        object.set("role",
                   JsonValue::string(root.role == FolderRole::reference ? "reference" : "normal"));
        roots.push(std::move(object));
    }
    JsonValue& excluded = document.set("excluded", JsonValue::array());
    for (const std::string& exclusion : header.excluded) {
        JsonValue object = JsonValue::object();
        setText(object, "pattern", exclusion);
        excluded.push(std::move(object));
    }
    // The document holds arrays, so it is written one member a line and ends in "\n}": the steps
    // go in as its last member.
    document.writeTo(text_, 0);
    // Cuts off the two closing characters, leaving the object and the steps list open. The text is
    // not valid JSON until finish() has closed both.
    text_.resize(text_.size() - 2);
    text_ += ",\n  \"steps\": [";
}

void PlanJsonStream::add(const Step& step) {
    // The comma goes before each step but the first, so no step has to know whether another
    // follows and the list never ends in a comma.
    text_ += steps_ > 0 ? ",\n    " : "\n    ";
    ++steps_;
    stepObject(step).writeTo(text_, 2);
    // Tested after a whole step was added, so a piece may exceed the limit by part of a step, but
    // a step is never split between two pieces.
    if (text_.size() >= pieceSize_) {
        handOn();
    }
}

// Must be called once, after the last add(): it closes the list and the document and hands on what
// is left. Its result covers the earlier pieces too, as add() itself returns nothing. Without
// steps the list closes on the same line, giving "steps": [].
std::error_code PlanJsonStream::finish() {
    text_ += steps_ == 0 ? "]\n}\n" : "\n  ]\n}\n";
    handOn();
    return error_;
}

void PlanJsonStream::handOn() {
    // After a failed write the rest is not written: the text would have a hole.
    if (!error_) {
        // The callback gets the string by reference and may take its contents, as planToJson()
        // does.
        error_ = hand_(text_);
    }
    // Clears the text after a failure too, so memory stays bounded while the caller goes on adding
    // steps. It also leaves a usable empty string whatever the callback did with the piece.
    text_.clear();
}

std::string planToJson(const Plan& plan) {
    std::string out;
    PlanJsonStream stream(
        plan,
        [&out](std::string& piece) {
            // The limit passed below is the largest possible size, so in practice the whole text
            // arrives as one piece at finish(). Swapping it out avoids copying the complete
            // document.
            if (out.empty()) {
                out.swap(piece);
            } else {
                out += piece;
            }
            return std::error_code{};
        },
        std::numeric_limits<std::size_t>::max());
    for (const Step& step : plan.steps) {
        stream.add(step);
    }
    stream.finish();
    return out;
}

void writePlanJson(const Plan& plan, std::ostream& out) {
    PlanJsonStream stream(plan, PlanJsonStream::streamHand(out));
    for (const Step& step : plan.steps) {
        stream.add(step);
    }
    stream.finish();
}

// The returned callback holds a reference to `out`, so the stream must outlive it.
PlanJsonStream::Hand PlanJsonStream::streamHand(std::ostream& out) {
    return [&out](std::string& piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        // Tests the stream's state after the write; once it has failed, handOn() keeps the error
        // and sends no further pieces.
        return out ? std::error_code{} : std::make_error_code(std::errc::io_error);
    };
}

// Gives a complete plan with `problem` empty, or no plan with the reason in `problem`. The order
// of the checks decides what the user is told: damaged JSON first, then the header, then the first
// bad step.
std::optional<Plan> planFromJson(std::string_view text, std::string& problem) {
    problem.clear();
    // The steps become Steps as they are read: a plan of many steps is never held as a tree.
    // Their problems are told after the header's, as the header decides how to read them.
    std::vector<Step> steps;
    // The steps get a Reader of their own, because a Reader keeps only its first problem and a bad
    // step met during parsing would otherwise hide a problem in the header.
    Reader stepReader;
    bool stepsFine = true;
    const JsonItemTaker taker{"steps", [&](JsonValue&& item, std::size_t index) {
                                  // After the first bad step the rest are dropped unread, while
                                  // the parser goes on, so that the header and the JSON itself can
                                  // still be checked.
                                  if (!stepsFine) {
                                      return;
                                  }
                                  Step& step = steps.emplace_back();
                                  stepsFine = stepReader.step(item, index, step);
                              }};
    const std::optional<JsonValue> document = parseJson(text, problem, taker);
    if (!document) {
        // Wraps the parser's own message, so that a broken file reads as damaged and not as a plan
        // with a wrong field.
        problem = "it is damaged (" + problem + ")";
        return std::nullopt;
    }
    Reader reader;
    std::optional<Plan> plan = reader.plan(*document);
    if (!plan) {
        problem = reader.problem;
        return std::nullopt;
    }
    // A bad step refuses the whole plan, including the good steps before it; `steps` may end in a
    // half-filled entry and is dropped here.
    if (!stepsFine) {
        problem = stepReader.problem;
        return std::nullopt;
    }
    // Steps that reader.plan() found in the document itself are kept; otherwise the ones collected
    // during parsing move in, in file order.
    if (plan->steps.empty()) {
        plan->steps = std::move(steps);
    }
    return plan;
}

} // namespace nuvato
