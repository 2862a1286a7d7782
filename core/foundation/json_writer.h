#pragma once
// The one JSON writer. Every byte-exact JSON output (compact replies with sorted keys,
// pretty-printed files with " : ", escaped slashes) comes from here, never from ad-hoc strings.
//
// Forms:
//   compact  {"a":1,"b":[1,2]}
//   pretty   {\n  "a" : 1,\n  "b" : [\n    1,\n    2\n  ]\n}   (two spaces per level)
//            empty containers stay "{}" and "[]" in both forms; no line break at the end.
// Strings: quote, backslash and control characters are escaped (\b \f \n \r \t, others as
// \u00xx); "/" becomes "\/" when escapeSlashes is set; everything else, non-ASCII included, is
// written as UTF-8. Bytes that are not valid UTF-8 are written as U+FFFD.
// Numbers: integers as integers; floating-point values in the shortest text that reads back to
// the same value, without a fraction when whole (2.0 is "2", 0.1 is "0.1"), in exponent form
// below 1e-4 and from 1e16 on ("1e+16", "1e-05"; the upper bound is an option).
// Keys: `nlohmann::json` keeps its keys sorted anyway; `nlohmann::ordered_json` keeps insertion
// order unless sortedKeys is set. Sorting is by the keys' UTF-8 bytes (code point order).

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tocka {

struct JsonWriteOptions {
    bool prettyPrinted = false;
    bool sortedKeys = false;
    bool escapeSlashes = true; // the platform writer's default; turn off for "/" as it is
    // Floating-point values of this magnitude and above are written in exponent form. Lower it
    // where a whole float must not read like an integer (1e15 as "1e+15", not 1000000000000000).
    double exponentFrom = 1e16;
};

// The text of the value; none when it cannot be written: a number that is not finite, binary
// data, a discarded value, or nesting deeper than kJsonWriterMaxDepth.
std::optional<std::string> writeJson(const nlohmann::json& value, const JsonWriteOptions& options = {});
std::optional<std::string> writeJson(const nlohmann::ordered_json& value,
                                     const JsonWriteOptions& options = {});

// Containers nested deeper than this are refused rather than written.
inline constexpr int kJsonWriterMaxDepth = 512;

} // namespace tocka
