/*
 * The one-word makers keep test tables short. GoogleTest finds the PrintTo overloads by
 * argument-dependent lookup, so they must stay in the namespace of the mode types.
 */
#pragma once
// Short spellings of mode values and readable failure output for the mode tests.

#include <map>
#include <ostream>
#include <string>

#include "core/foundation/json_writer.h"
#include "core/modes/mode_field.h"
#include "core/modes/mode_value.h"

namespace tocka {

inline ModeValue num(double value) { return ModeValue::number(value); }
inline ModeValue flag(bool value) { return ModeValue::boolean(value); }
inline ModeValue txt(std::string value) { return ModeValue::text(std::move(value)); }

// A value that cannot be written gives a marker text, so a comparison fails readably instead of
// reading an empty optional.
inline std::string compact(const nlohmann::json& json) { return writeJson(json).value_or("<unwritable>"); }

inline void PrintTo(const ModeValue& value, std::ostream* os) { *os << compact(value.toJson()); }
inline void PrintTo(const ModeField& field, std::ostream* os) { *os << field.rawValue(); }
inline void PrintTo(const ModeFieldValues& values, std::ostream* os) {
    *os << "{";
    for (const auto& [field, value] : values) *os << " " << field.rawValue() << "=" << compact(value.toJson());
    *os << " }";
}

} // namespace tocka
