/*
 * Edits hook settings in memory: readObject parses the bytes through StrictReader, install and
 * remove change the resulting tree, and rewritten turns it back into text. The reader notes a
 * duplicate key or an inexact number but reads on, and the note becomes an error only in
 * rewritten, so an edit with nothing to do still answers unchanged. Nesting that is too deep or a
 * number too large for a double stops the reader and fails at once. Errors are returned as values
 * in the result variants.
 */
#include "core/agent/claude_hooks_file.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/foundation/json_writer.h"
#include "core/foundation/unicode_text.h"

namespace tocka {
namespace {

using nlohmann::json;

// Shared by rewritten and jsonText, so the snippet for setting up by hand looks like an installed
// file. A rewrite may reorder keys and change spacing, but not values.
constexpr JsonWriteOptions kFileFormat{.prettyPrinted = true, .sortedKeys = true, .escapeSlashes = false};
// Keys and numbers quoted in a reason are cut to this many characters.
constexpr std::size_t kQuotedLength = 60;

// Outside text for a reason: cut short, then written as a JSON string, so quotes and control
// characters appear escaped and the reason stays one line.
std::string quotedText(std::string_view text) {
    std::string shown(UnicodeText::graphemePrefix(text, kQuotedLength));
    // A shorter result means that something was cut, which the ellipsis shows.
    if (shown.size() < text.size()) shown += "\xE2\x80\xA6";
    return writeJson(json(shown), {.escapeSlashes = false}).value_or("\"\"");
}

// A decimal number reduced to sign, significant digits and exponent, so that two spellings of
// one value compare equal ("1.50e1" and "15", "-0.0" and "-0").
struct Decimal {
    bool negative = false;
    std::string digits; // no leading or trailing zeros; empty for zero
    // The value is the digits read as a whole number, times ten to this power: 1200 is "12" with
    // exponent 2.
    std::int64_t exponent = 0;
    bool operator==(const Decimal&) const = default;
};

// `text` is a number as the JSON grammar has it (the parser checked it).
Decimal decimalOf(std::string_view text) {
    Decimal d;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        d.negative = true;
        ++i;
    }
    std::string digits;
    std::int64_t fractionDigits = 0;
    bool inFraction = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            inFraction = true;
            continue;
        }
        digits.push_back(text[i]);
        if (inFraction) ++fractionDigits;
    }
    std::int64_t exponent = 0;
    if (i < text.size()) {
        ++i;
        bool negativeExponent = false;
        // The sign is stepped over whether it is plus or minus; only minus sets the flag.
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
        // The exponent stops growing once it reaches a billion, so it stays below 10^10 and cannot
        // overflow however many digits the text has.
        for (; i < text.size(); ++i)
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0'); // far past any double
        if (negativeExponent) exponent = -exponent;
    }
    const std::size_t first = digits.find_first_not_of('0');
    // The exponent is left at 0, so "0.0" and "0e5" compare equal, while "-0" and "0" differ.
    if (first == std::string::npos) return d; // zero keeps only its sign
    const std::size_t last = digits.find_last_not_of('0');
    d.digits = digits.substr(first, last - first + 1);
    // Each fraction digit lowers the power and each dropped trailing zero raises it. "0.0120"
    // collects "00120" with 4 fraction digits, keeps "12" and drops one zero, giving -4 + 1 = -3,
    // that is 12e-3.
    d.exponent = exponent - fractionDigits + std::int64_t(digits.size() - 1 - last);
    return d;
}

// Builds the document while watching for what a rewrite could not keep. Duplicate keys keep the
// last value, as most readers do, and are only noted; nesting past the writer's depth stops.
class StrictReader final : public nlohmann::json_sax<json> {
public:
    json root;
    std::optional<std::string> notKept;     // the first thing a rewrite would change
    std::optional<std::size_t> errorOffset; // where the text stopped being JSON
    bool tooDeep = false;
    std::optional<std::string> overflow; // a number the reader stopped at

    bool null() override { return add(json(nullptr)); }
    bool boolean(bool value) override { return add(json(value)); }
    bool number_integer(number_integer_t value) override { return add(json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add(json(value)); }
    bool number_float(number_float_t value, const string_t& text) override {
        // Writes the parsed double and compares it with the source text as decimals, so a
        // different spelling passes but lost digits are noted. Whole numbers beyond 64 bits also
        // arrive here, because nlohmann reads them as doubles.
        const auto written = writeJson(json(value));
        if (!written || decimalOf(*written) != decimalOf(text))
            note("the number " + quotedText(text) + " cannot be written back exactly");
        return add(json(value));
    }
    bool string(string_t& value) override { return add(json(std::move(value))); }
    bool binary(binary_t&) override { return false; } // not produced by the JSON syntax
    bool start_object(std::size_t) override { return open(json::object()); }
    bool key(string_t& value) override {
        // insert creates the slot only when the value arrives, so a key already present here comes
        // from an earlier member.
        if (stack_.back()->contains(value)) note("the key " + quotedText(value) + " appears twice in one object");
        // Held until the value's own callback, where insert uses it to choose the slot.
        key_ = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string& lastToken,
                     const nlohmann::detail::exception& error) override {
        errorOffset = position;
        // The reader refuses a number too large for a double (406) rather than making it infinite.
        if (error.id == 406) overflow = "the number " + quotedText(lastToken) + " cannot be written back exactly";
        return false;
    }

private:
    void note(std::string reason) {
        if (!notKept) notKept = std::move(reason);
    }

    bool add(json value) {
        insert(std::move(value));
        return true;
    }
    // Returns the address of the stored value, so that open can push a container and later
    // callbacks fill it in place.
    json* insert(json value) {
        if (stack_.empty()) {
            root = std::move(value);
            return &root;
        }
        json& container = *stack_.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        // Creates the member, or finds the earlier one when the key is repeated; the assignment
        // then lets the last value win.
        json& slot = container[key_];
        slot = std::move(value);
        return &slot;
    }

    bool open(json container) {
        // The stack holds the containers already open, so exactly kJsonWriterMaxDepth levels are
        // accepted and the next one stops the parse.
        if (int(stack_.size()) >= kJsonWriterMaxDepth) {
            tooDeep = true;
            return false;
        }
        stack_.push_back(insert(std::move(container)));
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    // The open containers, outermost first, as addresses inside root. Appending to an array may
    // move its elements, but an array grows only while it is on top of the stack, when no address
    // below or at the top points to one of its elements.
    std::vector<json*> stack_;
    std::string key_;
};

// Line and column (both from 1) of a byte offset, for the description of a syntax error.
std::string positionText(std::string_view bytes, std::size_t offset) {
    offset = std::min(offset, bytes.size());
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i)
        if (bytes[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1);
}

HookEditError notJSONObject(std::string reason) {
    return {HookEditError::Kind::notJSONObject, {}, std::move(reason)};
}

// The root object, what a rewrite would not keep, or why there is none.
struct ReadResult {
    json root;
    std::optional<std::string> notKept;
};

std::variant<ReadResult, HookEditError> readObject(const std::optional<std::string_view>& bytes) {
    // A missing file, like an empty or blank one below, reads as an empty object, so install can
    // build the settings from nothing.
    if (!bytes) return ReadResult{json::object(), std::nullopt};
    if (bytes->find_first_not_of(" \t\n\r") == std::string_view::npos) return ReadResult{json::object(), std::nullopt};
    // nlohmann skips a byte order mark silently, so without this test a rewrite would drop it
    // unnoticed.
    if (bytes->starts_with(UnicodeText::kByteOrderMark)) return notJSONObject("the file starts with a byte order mark");
    StrictReader reader;
    const bool parsed = json::sax_parse(bytes->begin(), bytes->end(), &reader);
    if (reader.tooDeep)
        return HookEditError{HookEditError::Kind::valuesNotKept, {},
                             "values are nested more than " + std::to_string(kJsonWriterMaxDepth) + " levels deep"};
    // An overflow also ends the parse early, but the text is valid JSON, so it is reported as a
    // value that cannot be kept.
    if (!parsed && reader.overflow) return HookEditError{HookEditError::Kind::valuesNotKept, {}, *reader.overflow};
    if (!parsed)
        return notJSONObject("not valid JSON (" + positionText(*bytes, reader.errorOffset.value_or(0)) + ")");
    if (!reader.root.is_object()) return notJSONObject("the top level is not an object");
    return ReadResult{std::move(reader.root), std::move(reader.notKept)};
}

// The new file, or why the value cannot be rewritten as it is.
HookEditResult rewritten(const json& root, const std::optional<std::string>& notKept) {
    if (notKept) return HookEditError{HookEditError::Kind::valuesNotKept, {}, *notKept};
    const auto text = writeJson(root, kFileFormat);
    if (!text) return HookEditError{HookEditError::Kind::valuesNotKept, {}, "the settings cannot be written back"};
    return HookEdit::changed(*text + "\n");
}

bool entryIsOurs(const json& entry) {
    if (!entry.is_object()) return false;
    // Looks for the link anywhere in the command, whereas groupHasCommand wants the whole text
    // equal. An entry whose command was altered around the link is therefore still removed, but no
    // longer counts as installed, and install adds a new group beside it.
    const auto command = entry.find("command");
    return command != entry.end() && command->is_string() &&
           command->get_ref<const std::string&>().find(AgentHooks::linkPrefix) != std::string::npos;
}

} // namespace

std::string HookEditError::description() const {
    switch (kind) {
    case Kind::eventNotArray: return quotedText(eventName) + " under \"hooks\" is not a list";
    case Kind::notJSONObject: return reason.empty() ? std::string("not a JSON object") : reason;
    case Kind::hooksNotObject: return "\"hooks\" is not an object";
    case Kind::valuesNotKept: return reason;
    }
    return reason;
}

namespace AgentHooks {

std::string jsonText(const nlohmann::json& value) { return writeJson(value, kFileFormat).value_or("{}"); }

std::string claudeHooksSnippet() {
    json hooks = json::object();
    for (const auto& row : claudeEvents)
        hooks[std::string(row.hookEvent)] = json::array({ClaudeHooksFile::hookGroup(row.event)});
    return jsonText(json{{"hooks", hooks}});
}

} // namespace AgentHooks

namespace ClaudeHooksFile {

json hookGroup(AgentEvent event) {
    // nlohmann reads a brace list of string-first pairs as an object; json::array says outright
    // that the single entry sits in a list.
    return json{{"hooks", json::array({json{{"type", "command"}, {"command", AgentHooks::claudeCommand(event)}}})}};
}

bool groupHasCommand(const json& group, std::string_view command) {
    if (!group.is_object()) return false;
    const auto entries = group.find("hooks");
    if (entries == group.end() || !entries->is_array()) return false;
    for (const json& entry : *entries) {
        // An entry of another shape is passed over, so it cannot hide a match further on.
        if (!entry.is_object()) continue;
        const auto text = entry.find("command");
        if (text != entry.end() && text->is_string() && text->get_ref<const std::string&>() == command) return true;
    }
    return false;
}

bool eventHasCommand(const json& hooks, std::string_view eventName, std::string_view command) {
    const auto groups = hooks.find(std::string(eventName));
    // A member that is not a list counts as not served, where install reports an error for it.
    if (groups == hooks.end() || !groups->is_array()) return false;
    for (const json& group : *groups)
        if (groupHasCommand(group, command)) return true;
    return false;
}

HookEditResult install(const std::optional<std::string_view>& bytes) {
    auto read = readObject(bytes);
    if (auto* error = std::get_if<HookEditError>(&read)) return *error;
    auto& [root, notKept] = std::get<ReadResult>(read);

    json hooks = json::object();
    if (const auto found = root.find("hooks"); found != root.end()) {
        if (!found->is_object()) return HookEditError{HookEditError::Kind::hooksNotObject, {}, {}};
        // The edits go into this copy and reach root only after both events have passed their
        // checks.
        hooks = *found;
    }
    bool changed = false;
    for (const auto& row : AgentHooks::claudeEvents) {
        const std::string name(row.hookEvent);
        // A missing event starts as an empty list; an existing one is copied, so its groups are
        // kept and the new one goes last.
        json groups = json::array();
        if (const auto found = hooks.find(name); found != hooks.end()) {
            if (!found->is_array()) return HookEditError{HookEditError::Kind::eventNotArray, name, {}};
            groups = *found;
        }
        const std::string command = AgentHooks::claudeCommand(row.event);
        bool served = false;
        for (const json& group : groups) served = served || groupHasCommand(group, command);
        // Makes install repeatable: a second run finds both commands and adds nothing, instead of
        // stacking up duplicates.
        if (served) continue;
        groups.push_back(hookGroup(row.event));
        hooks[name] = std::move(groups);
        changed = true;
    }
    // Returning before any writing also leaves the file's own spacing and key order alone when
    // both hooks are there.
    if (!changed) return HookEdit::unchanged();
    root["hooks"] = std::move(hooks);
    return rewritten(root, notKept);
}

HookEditResult remove(const std::optional<std::string_view>& bytes) {
    auto read = readObject(bytes);
    if (auto* error = std::get_if<HookEditError>(&read)) return *error;
    auto& [root, notKept] = std::get<ReadResult>(read);

    const auto found = root.find("hooks");
    if (found == root.end() || !found->is_object()) return HookEdit::unchanged();
    json& hooks = *found;

    bool anyAffected = false;
    std::vector<std::string> emptied;
    // Goes through every event in the file, not just those in claudeEvents, so an entry of ours
    // under another event is found too.
    for (auto event = hooks.begin(); event != hooks.end(); ++event) {
        if (!event->is_array()) continue;
        json kept = json::array();
        bool affected = false;
        for (const json& group : *event) {
            const auto entries = group.is_object() ? group.find("hooks") : group.end();
            // The checks run in this order because entries may be dereferenced only once the group
            // is an object that has the member.
            const bool hasOurs = group.is_object() && entries != group.end() && entries->is_array() &&
                                 std::any_of(entries->begin(), entries->end(), entryIsOurs);
            if (!hasOurs) {
                kept.push_back(group);
                continue;
            }
            affected = true;
            json others = json::array();
            for (const json& entry : *entries)
                if (!entryIsOurs(entry)) others.push_back(entry);
            // The whole group goes, with any other members it has, once none but our entries were
            // in it.
            if (others.empty()) continue;
            // Copies the group and replaces only its list, so its other members survive. A group
            // with our entry and one other comes out with just the other.
            json shortened = group;
            shortened["hooks"] = std::move(others);
            kept.push_back(std::move(shortened));
        }
        // Without this, an event whose list was empty from the start would be taken for one that
        // the removal emptied, and be erased.
        if (!affected) continue;
        anyAffected = true;
        // Erasing here would invalidate the iterator the loop stands on, so the names are
        // collected and erased after it.
        if (kept.empty())
            emptied.push_back(event.key());
        else
            *event = std::move(kept);
    }
    // An empty "hooks" object that was already in the file also stays, since the clean-up below
    // runs only after a removal.
    if (!anyAffected) return HookEdit::unchanged();
    for (const std::string& name : emptied) hooks.erase(name);
    // hooks refers into root and dangles after this erase, so it must not be used below.
    if (hooks.empty()) root.erase("hooks");
    return rewritten(root, notKept);
}

bool isInstalled(const std::optional<std::string_view>& bytes) {
    const auto read = readObject(bytes);
    const auto* result = std::get_if<ReadResult>(&read);
    // Only a failed read counts here. A noted duplicate key or inexact number does not matter,
    // because nothing is written.
    if (!result) return false;
    const auto hooks = result->root.find("hooks");
    if (hooks == result->root.end() || !hooks->is_object()) return false;
    // Uses the same exact match as install, so true means that install would answer unchanged.
    // With just one of the two events served the answer is false.
    for (const auto& row : AgentHooks::claudeEvents)
        if (!eventHasCommand(*hooks, row.hookEvent, AgentHooks::claudeCommand(row.event))) return false;
    return true;
}

} // namespace ClaudeHooksFile

} // namespace tocka
