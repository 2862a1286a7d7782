#pragma once
// Whole numbers in stored records. Our own writer puts counts, codes and sizes down as JSON
// integers (15), but a hand edit or another tool may write the same number as 15.0 or 1.5e1.
// Every record decoder reads its integer members through this one helper, so a whole number
// decodes however it is written, and one that is not whole or does not fit still fails.

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace tocka::JsonNumbers {

// The value as a 64-bit signed integer: a JSON integer within -2^63...2^63-1, or a number with
// a fraction or an exponent whose value is exactly whole and within that range (15.0, 1e3,
// -0.0 gives 0). None for 15.5, NaN or infinity, 2^63 and beyond, and anything not a number
// (booleans and strings such as "15" included).
std::optional<std::int64_t> wholeNumber(const nlohmann::json& value);

} // namespace tocka::JsonNumbers
