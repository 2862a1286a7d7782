/*
 * Keeps the click and cursor samples of a recording in a JSON sidecar beside the movie. Writing
 * encodes the log with its keys in a fixed order and replaces the file through the atomic file
 * helper. Reading first tries a fast reader that knows exactly that form; if it gives up, a
 * decoder driven by parser events starts again from the first byte and has the final say. Loading
 * for a movie always yields a log: when the sidecar is absent or unreadable, a stand-by log is
 * built from the caller's duration and size.
 */
#include "core/recorder/recording_event_log.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/foundation/atomic_file.h"
#include "core/foundation/json_numbers.h"
#include "core/foundation/json_writer.h"
#include "core/foundation/log.h"

namespace tocka {

namespace {

using Json = nlohmann::json;

// A real log nests three levels; anything much deeper is not a log. Unknown values are skipped
// without being kept, but their nesting still counts.
constexpr std::size_t kDeepestNesting = 32;

// Converts towards zero and saturates: 1280.7 gives 1280, and 1e30 gives the largest value. The
// range is tested before the cast because casting an out-of-range double to an integer is
// undefined. The limit is 2^63 since the largest 64-bit integer, 2^63 - 1, has no exact double.
std::int64_t truncatedWhole(double value) {
    if (std::isnan(value)) return 0;
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(value));
}

// Decodes the sidecar from parser events straight into the log: no document tree is built, and
// the parser itself keeps its nesting on the heap.
enum class Field { none, version, duration, width, height, clicks, cursor, t, x, y, button };

// Each field owns one bit, so a set of required keys is a mask. For example t, x and y sit at
// positions 7, 8 and 9, which makes the cursor mask 128 + 256 + 512 = 896; button adds 1024.
constexpr unsigned bit(Field f) { return 1u << static_cast<unsigned>(f); }
constexpr unsigned kTopFields = bit(Field::version) | bit(Field::duration) | bit(Field::width) |
                                bit(Field::height) | bit(Field::clicks) | bit(Field::cursor);
constexpr unsigned kCursorFields = bit(Field::t) | bit(Field::x) | bit(Field::y);
constexpr unsigned kClickFields = kCursorFields | bit(Field::button);

// State machine behind the SAX parser. The stack holds one level per open container, and
// `pending_` holds the field named by the latest key until its value arrives. Opening a container
// pushes a level, a scalar is stored according to the top level, and closing checks that the
// required keys were seen. A callback that returns false stops the parse. An instance decodes one
// text, since nothing resets it.
class LogDecoder {
public:

    // Filled while events arrive, so it may be half complete; use it only once the parse has
    // succeeded and finished() is true.
    RecordingEventLog log;
    std::string error;

    bool finished() const { return finished_; }

    // nlohmann's SAX interface.
    bool null() { return scalar(Kind::null, 0, std::nullopt, nullptr); }
    bool boolean(bool) { return scalar(Kind::boolean, 0, std::nullopt, nullptr); }
    // The parser reports negative integers here and the others through number_unsigned. Both forms
    // of the value are passed on: the double for times and positions, the integer for version,
    // width and height.
    bool number_integer(Json::number_integer_t v) {
        return scalar(Kind::number, static_cast<double>(v), static_cast<std::int64_t>(v), nullptr);
    }
    bool number_unsigned(Json::number_unsigned_t v) {
        return scalar(Kind::number, static_cast<double>(v), JsonNumbers::wholeNumber(Json(v)), nullptr);
    }
    // A whole value written with a fraction, such as 1920.0, still has an integer form and is
    // accepted for width.
    bool number_float(Json::number_float_t v, const Json::string_t&) {
        return scalar(Kind::number, v, JsonNumbers::wholeNumber(Json(v)), nullptr);
    }
    bool string(Json::string_t& v) { return scalar(Kind::string, 0, std::nullopt, &v); }
    // JSON text cannot contain binary values, but the SAX interface requires the callback.
    bool binary(Json::binary_t&) { return fail("unexpected binary value"); }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool key(Json::string_t& name) {
        if (stack_.empty()) return fail("key outside an object");
        // The meaning of a key depends on the container around it: "x" counts inside a sample but
        // is unknown at the top level, and "button" is unknown inside a cursor sample.
        pending_ = fieldFor(stack_.back().kind, name);
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
        // An earlier reason is kept, as it is more exact than a byte position.
        if (error.empty()) error = "not JSON (at byte " + std::to_string(position) + ")";
        return false;
    }

private:
    enum class Kind { null, boolean, number, string };
    // Where a level stands in the format. Everything under an unknown key is `skipped`, including
    // containers nested inside it.
    enum class Frame { top, clickList, click, cursorList, cursorItem, skipped };
    struct Level {
        Frame kind;
        unsigned seen = 0; // bits of the fields met so far
    };

    static Field fieldFor(Frame frame, std::string_view name) {
        switch (frame) {
        case Frame::top:
            if (name == "version") return Field::version;
            if (name == "duration") return Field::duration;
            if (name == "width") return Field::width;
            if (name == "height") return Field::height;
            if (name == "clicks") return Field::clicks;
            if (name == "cursor") return Field::cursor;
            return Field::none;
        case Frame::click:
            if (name == "button") return Field::button;
            // A click has all the keys of a cursor sample, so the remaining names are shared.
            [[fallthrough]];
        case Frame::cursorItem:
            if (name == "t") return Field::t;
            if (name == "x") return Field::x;
            if (name == "y") return Field::y;
            return Field::none;
        default:
            return Field::none;
        }
    }

    bool fail(std::string why) {
        if (error.empty()) error = std::move(why);
        return false;
    }

    bool push(Frame kind) {
        // With a limit of 32, the 32nd open container is accepted and the 33rd fails. Skipped
        // levels are pushed as well, which is how they count.
        if (stack_.size() >= kDeepestNesting) return fail("nested too deeply");
        stack_.push_back({kind});
        pending_ = Field::none;
        return true;
    }

    // A value that is not a container, in the place the stack says.
    bool scalar(Kind kind, double number, std::optional<std::int64_t> whole, const std::string* text) {
        // Reached by a text that is a bare value, such as 5.
        if (stack_.empty()) return fail("not a JSON object");
        Level& level = stack_.back();
        switch (level.kind) {
        // Must come before the field handling: nothing below an unknown key may touch the log or
        // the seen bits.
        case Frame::skipped:
            return true;
        case Frame::clickList:
            return fail("a click is not an object");
        case Frame::cursorList:
            return fail("a cursor sample is not an object");
        default:
            break;
        }
        const Field field = pending_;
        pending_ = Field::none;
        if (field == Field::none) return true; // a key the format does not name
        // Marked before the type check, which is harmless because a wrong type ends the parse. A
        // repeated scalar key simply overwrites, so the last one counts.
        level.seen |= bit(field);
        const bool isNumber = kind == Kind::number;
        switch (field) {
        case Field::version:
        case Field::width:
        case Field::height: {
            if (!isNumber || !whole) return fail("a whole number is required");
            (field == Field::version ? log.version : field == Field::width ? log.width : log.height) = *whole;
            return true;
        }
        case Field::duration:
            if (!isNumber) return fail("duration is not a number");
            log.duration = number;
            return true;
        case Field::clicks:
        case Field::cursor:
            return fail("the samples are not a list");
        case Field::t:
        case Field::x:
        case Field::y: {
            if (!isNumber) return fail("a sample's t, x or y is not a number");
            // The sample being filled is always the last of its list, because open() appends it
            // before pushing its level. Only click and cursor item levels yield these fields, so
            // the else branch is a cursor sample.
            double* target = nullptr;
            if (level.kind == Frame::click) {
                ClickSample& c = log.clicks.back();
                target = field == Field::t ? &c.t : field == Field::x ? &c.x : &c.y;
            } else {
                CursorSample& c = log.cursor.back();
                target = field == Field::t ? &c.t : field == Field::x ? &c.x : &c.y;
            }
            *target = number;
            return true;
        }
        case Field::button: {
            if (kind != Kind::string) return fail("a button is not text");
            const auto button = fromRaw<MouseButton>(*text);
            if (!button) return fail("unknown button");
            log.clicks.back().button = *button;
            return true;
        }
        case Field::none:
            break;
        }
        return true;
    }

    bool open(bool object) {
        if (finished_) return fail("text after the object");
        if (stack_.empty()) {
            if (!object) return fail("not a JSON object");
            return push(Frame::top);
        }
        // The reference points into the stack's storage, and a push may move that storage. It must
        // not be used after a push, so the seen bit is set first.
        Level& level = stack_.back();
        switch (level.kind) {
        case Frame::skipped:
            return push(Frame::skipped);
        case Frame::clickList:
            if (!object) return fail("a click is not an object");
            // The empty sample is added now so that its members have a place to go; close() later
            // refuses it if any of them is missing.
            log.clicks.emplace_back();
            return push(Frame::click);
        case Frame::cursorList:
            if (!object) return fail("a cursor sample is not an object");
            log.cursor.emplace_back();
            return push(Frame::cursorItem);
        default:
            break;
        }
        const Field field = pending_;
        pending_ = Field::none;
        // A container under an unknown key is walked but not stored.
        if (field == Field::none) return push(Frame::skipped);
        level.seen |= bit(field);
        if (field == Field::clicks && !object) {
            log.clicks.clear(); // a repeated key: the last one counts
            return push(Frame::clickList);
        }
        if (field == Field::cursor && !object) {
            log.cursor.clear();
            return push(Frame::cursorList);
        }
        // Covers an object where a sample list belongs, and any container given for a plain field,
        // such as "duration": [].
        return fail("unexpected object or list");
    }

    bool close() {
        if (stack_.empty()) return fail("unbalanced");
        // Copied, not referenced, because the pop destroys the element while its kind and bits are
        // still needed.
        const Level level = stack_.back();
        stack_.pop_back();
        pending_ = Field::none;
        switch (level.kind) {
        case Frame::top:
            // All bits of the mask must be set. The six top-level keys add up to 126; without
            // "cursor" the sum is 62, and the log is refused.
            if ((level.seen & kTopFields) != kTopFields) return fail("a required key is missing");
            finished_ = true;
            return true;
        case Frame::click:
            if ((level.seen & kClickFields) != kClickFields) return fail("a click lacks t, x, y or button");
            return true;
        case Frame::cursorItem:
            if ((level.seen & kCursorFields) != kCursorFields) return fail("a cursor sample lacks t, x or y");
            return true;
        default:
            return true;
        }
    }

    // Empty before the top object opens and again after it closes; the innermost open container is
    // last.
    std::vector<Level> stack_;
    // Consumed by the value that follows the key, so that it cannot leak into a later value.
    Field pending_ = Field::none;
    bool finished_ = false;
};

// Reads the one form this program writes (encode(): compact, the keys in its order, every
// number plain JSON) straight from the bytes, much faster than the general parser. Anything
// else, even a space or a key in another place, gives up, and the general parser then reads the
// text by the rules at the top of the header; so for every text it accepts, this gives what the
// general parser would.
class RecorderFormReader {
public:
    // Keeps only pointers, so the text must outlive the reader.
    explicit RecorderFormReader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

    std::optional<RecordingEventLog> read() {
        RecordingEventLog log;
        // The chain runs left to right and stops at the first mismatch, so its order is the order
        // of the keys in the text. It has to match what encode() writes, names included.
        if (!literal(R"({"version":)") || !whole(log.version) || !literal(R"(,"duration":)") ||
            !number(log.duration) || !literal(R"(,"width":)") || !whole(log.width) || !literal(R"(,"height":)") ||
            !whole(log.height) || !literal(R"(,"clicks":[)"))
            return std::nullopt;
        // An immediate bracket means an empty list. Otherwise at least one element is read, and
        // each comma demands another, so a trailing comma makes the reader give up.
        if (!literal("]")) {
            do {
                ClickSample& c = log.clicks.emplace_back();
                // button() stops in front of its closing quote, which is why the last literal here
                // starts with one.
                if (!literal(R"({"t":)") || !number(c.t) || !literal(R"(,"x":)") || !number(c.x) ||
                    !literal(R"(,"y":)") || !number(c.y) || !literal(R"(,"button":")") || !button(c.button) ||
                    !literal(R"("})"))
                    return std::nullopt;
            } while (literal(","));
            if (!literal("]")) return std::nullopt;
        }
        if (!literal(R"(,"cursor":[)")) return std::nullopt;
        if (!literal("]")) {
            do {
                CursorSample& c = log.cursor.emplace_back();
                if (!literal(R"({"t":)") || !number(c.t) || !literal(R"(,"x":)") || !number(c.x) ||
                    !literal(R"(,"y":)") || !number(c.y) || !literal("}"))
                    return std::nullopt;
            } while (literal(","));
            if (!literal("]")) return std::nullopt;
        }
        // Nothing may follow the object. Even a final newline gives up here and leaves the text to
        // the general parser, which allows white space.
        if (!literal("}") || at_ != end_) return std::nullopt;
        return log;
    }

private:
    // Moves forward only on a full match. The loops above depend on this: a failed try for a comma
    // leaves the position ready for the closing bracket. The length test keeps the comparison
    // within the text.
    bool literal(std::string_view text) {
        if (static_cast<std::size_t>(end_ - at_) < text.size() || std::memcmp(at_, text.data(), text.size()) != 0)
            return false;
        at_ += text.size();
        return true;
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    // One JSON number; `integral` tells whether it has neither fraction nor exponent.
    bool span(const char*& start, bool& integral) {
        // The position moves only when a complete number was found; until then `p` runs ahead
        // alone.
        start = at_;
        const char* p = at_;
        if (p < end_ && *p == '-') ++p;
        // A leading zero stands alone, as JSON demands: for "012" the number ends after "0", and
        // the literal expected next then fails on "1".
        if (p < end_ && *p == '0') ++p;
        else if (p < end_ && *p >= '1' && *p <= '9')
            while (p < end_ && digit(*p)) ++p;
        else
            return false;
        integral = true;
        if (p < end_ && *p == '.') {
            ++p;
            if (p == end_ || !digit(*p)) return false;
            while (p < end_ && digit(*p)) ++p;
            integral = false;
        }
        if (p < end_ && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p < end_ && (*p == '+' || *p == '-')) ++p;
            if (p == end_ || !digit(*p)) return false;
            while (p < end_ && digit(*p)) ++p;
            integral = false;
        }
        at_ = p;
        return true;
    }

    // A whole number written as a JSON integer within 64 bits; other forms are the general
    // parser's to judge.
    bool whole(std::int64_t& out) {
        const char* start = nullptr;
        bool integral = false;
        if (!span(start, integral) || !integral) return false;
        const auto [end, error] = std::from_chars(start, at_, out);
        // Both tests matter: the error code catches overflow, the end position a number that was
        // only partly read.
        return error == std::errc{} && end == at_;
    }

    // A number as the general parser gives it: a JSON integer converted from its 64-bit value
    // (so "-0" is 0), anything else rounded to the nearest double. Out of range: given up.
    bool number(double& out) {
        const char* start = nullptr;
        bool integral = false;
        if (!span(start, integral)) return false;
        // The detour through an integer mirrors the general parser's conversion. A value such as
        // 9223372036854775808 does not fit the signed type and is given up, so that the general
        // parser can read it as unsigned.
        if (integral) {
            std::int64_t value = 0;
            const auto [end, error] = std::from_chars(start, at_, value);
            if (error != std::errc{} || end != at_) return false;
            out = static_cast<double>(value);
            return true;
        }
        const auto [end, error] = std::from_chars(start, at_, out, std::chars_format::general);
        return error == std::errc{} && end == at_ && std::isfinite(out);
    }

    bool button(MouseButton& out) {
        // Takes the raw bytes up to the next quote without resolving escapes. A text that is not a
        // known button name makes the reader give up.
        const char* close = static_cast<const char*>(std::memchr(at_, '"', static_cast<std::size_t>(end_ - at_)));
        if (!close) return false;
        const auto known = fromRaw<MouseButton>(std::string_view(at_, static_cast<std::size_t>(close - at_)));
        if (!known) return false;
        out = *known;
        at_ = close;
        return true;
    }

    const char* at_;
    const char* end_;
};

// The log in `bytes`, or why not.
std::optional<RecordingEventLog> decodeSidecarText(std::string_view bytes, std::string& error) {
    // Giving up here is no error and sets no message; only the general parser decides that a text
    // is bad.
    if (std::optional<RecordingEventLog> quick = RecorderFormReader(bytes).read()) return quick;
    LogDecoder decoder;
    const bool ok = Json::sax_parse(bytes, &decoder);
    // Both conditions are needed: extra text after the closing brace fails the parse although the
    // decoder has already finished.
    if (!ok || !decoder.finished()) {
        error = decoder.error.empty() ? "not a click log" : decoder.error;
        return std::nullopt;
    }
    return std::move(decoder.log);
}

Json encodeButton(MouseButton button) { return std::string(toRaw(button)); }

} // namespace

RecordingEventLog RecordingEventLog::make(double duration, std::int64_t width, std::int64_t height,
                                          std::vector<ClickSample> clicks, std::vector<CursorSample> cursor) {
    return {kCurrentVersion, duration, width, height, std::move(clicks), std::move(cursor)};
}

RecordingEventLog RecordingEventLog::standBy(double duration, double width, double height) {
    // The sizes are cut to whole numbers, and the sample lists are left to their defaults.
    return make(duration, truncatedWhole(width), truncatedWhole(height));
}

std::string RecordingEventLog::sidecarName(std::string_view movieFileName) {
    // Only the last dot starts the extension, so dots within the name survive: "a.b.mov" gives
    // ".a.b.clicks.json". The leading dot hides the file in ordinary Unix listings.
    const auto dot = movieFileName.rfind('.');
    const std::string_view stem = dot == std::string_view::npos ? movieFileName : movieFileName.substr(0, dot);
    std::string name = ".";
    name += stem;
    name += ".clicks.json";
    return name;
}

std::filesystem::path RecordingEventLog::sidecarPath(const std::filesystem::path& movie) {
    return movie.parent_path() / sidecarName(movie.filename().string());
}

// Cuts the log to a span that includes both ends and moves its times to a new zero: for 2 to 5, a
// click at 3.5 lands at 1.5 and the duration is 3. Positions stay as they are. When the end lies
// before the start, the duration is 0 and no sample fits.
RecordingEventLog RecordingEventLog::trimmed(double start, double end) const {
    RecordingEventLog result;
    result.version = version;
    result.width = width;
    result.height = height;
    const double length = end - start;
    result.duration = length >= 0 ? length : 0; // also when not a number
    for (const ClickSample& c : clicks)
        if (start <= c.t && c.t <= end) result.clicks.push_back({c.t - start, c.x, c.y, c.button});
    for (const CursorSample& c : cursor)
        if (start <= c.t && c.t <= end) result.cursor.push_back({c.t - start, c.x, c.y});
    return result;
}

std::optional<std::string> RecordingEventLog::encode() const {
    using Ordered = nlohmann::ordered_json;
    // The ordered type keeps keys as inserted, whereas the plain one sorts them. The fast reader
    // relies on this order; after a change on one side only, logs would still load, but through
    // the slower parser.
    Ordered clickList = Ordered::array();
    for (const ClickSample& c : clicks)
        clickList.push_back(Ordered{{"t", c.t}, {"x", c.x}, {"y", c.y}, {"button", encodeButton(c.button)}});
    Ordered cursorList = Ordered::array();
    for (const CursorSample& c : cursor) cursorList.push_back(Ordered{{"t", c.t}, {"x", c.x}, {"y", c.y}});
    Ordered object = Ordered::object();
    object["version"] = version;
    object["duration"] = duration;
    object["width"] = width;
    object["height"] = height;
    object["clicks"] = std::move(clickList);
    object["cursor"] = std::move(cursorList);
    return writeJson(object, JsonWriteOptions{.escapeSlashes = false});
}

std::optional<RecordingEventLog> RecordingEventLog::decode(std::string_view bytes, std::string* error) {
    std::string why;
    std::optional<RecordingEventLog> log = decodeSidecarText(bytes, why);
    // The caller's text is written only on failure; on success it keeps whatever it held.
    if (!log && error) *error = why;
    return log;
}

RecordingEventLog RecordingEventLog::loadSidecar(const std::filesystem::path& movie, double duration, double width,
                                                 double height) {
    const std::filesystem::path path = sidecarPath(movie);
    // The shared way out for a sidecar that exists but cannot be used: one log line with the
    // reason, then the stand-by log.
    auto standIn = [&](const std::string& why) {
        logLine("click log not read: " + path.filename().string() + ": " + why);
        return standBy(duration, width, height);
    };
    // Read whole (bounded; a FIFO planted under the name cannot hold the reader), then parsed
    // from memory.
    AtomicFile::ReadResult file = AtomicFile::read(path, kLargestSidecarBytes);
    // A missing sidecar is an ordinary case, so it gets no log line.
    if (file.outcome == AtomicFile::ReadResult::Outcome::missing) return standBy(duration, width, height);
    // Two error numbers get wording of their own here, since the system's general texts for them
    // would not tell what is wrong with the sidecar.
    if (file.outcome == AtomicFile::ReadResult::Outcome::failed)
        return standIn(file.errorNumber == EINVAL  ? "not a regular file"
                       : file.errorNumber == EFBIG ? "file too large"
                                                   : std::strerror(file.errorNumber));
    const std::string& bytes = file.text;
    std::string why;
    std::optional<RecordingEventLog> log = decodeSidecarText(bytes, why);
    if (!log) return standIn(why);
    return std::move(*log);
}

bool RecordingEventLog::writeSidecar(const RecordingEventLog& log, const std::filesystem::path& movie) {
    const std::filesystem::path path = sidecarPath(movie);
    // Encoded completely before the file is touched, so a log that cannot be encoded leaves an
    // existing sidecar as it was.
    const std::optional<std::string> bytes = log.encode();
    if (!bytes) {
        logLine("click log not written: " + path.filename().string() + ": a number is not finite");
        return false;
    }
    // The mode lets the owner write and everyone else only read.
    const AtomicFile::Result written = AtomicFile::write(path, *bytes, 0644);
    if (!written.ok) {
        logLine("click log not written: " + path.filename().string() + ": " + written.reason);
        return false;
    }
    return true;
}

} // namespace tocka
