#include "core/foundation/base64.h"

#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace tocka {
namespace {

TEST(Base64Test, DecodesOnlyStrictBase64AndRoundTrips) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYmFy", "foobar"},
        {"+/8=", "\xfb\xff"},
        {"Zg=", std::nullopt},      // length not a multiple of 4
        {"Zg", std::nullopt},       // padding missing
        {"Zh==", std::nullopt},     // left-over bits not zero
        {"Zm9=", std::nullopt},     // left-over bits not zero
        {"Z===", std::nullopt},     // too much padding
        {"Zg==Zm9v", std::nullopt}, // data after the padding
        {"Zm=v", std::nullopt},     // padding inside
        {"Zm9v\n", std::nullopt},
        {"Zm-v", std::nullopt}, // URL-safe alphabet
        {"Zm9 ", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Base64::decode(text), expected);
    }
    for (std::string bytes : {std::string(""), std::string("f"), std::string("fo"), std::string("foo"),
                              std::string("\0\xff\x10\x80", 4)})
        EXPECT_EQ(Base64::decode(Base64::encode(bytes)), bytes);
}

} // namespace
} // namespace tocka
