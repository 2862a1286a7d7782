// The auto-captions settings record read from any JSON: it reads exactly when its members have
// their types and the style is one of the four, writes out and reads back equal (also through
// its text), and writes the same JSON twice.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/captions/auto_captions_settings.h"

using namespace tocka;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool wellTyped(const nlohmann::json& json) {
    if (!json.is_object()) return false;
    const auto enabled = json.find("enabled");
    const auto burnIn = json.find("burnIn");
    const auto style = json.find("style");
    const auto locale = json.find("localeID");
    return enabled != json.end() && enabled->is_boolean() && burnIn != json.end() && burnIn->is_boolean() &&
           style != json.end() && style->is_string() && CaptionStyles::fromRawValue(style->get<std::string>()) &&
           (locale == json.end() || locale->is_null() || locale->is_string());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const nlohmann::json json = nlohmann::json::parse(input, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) return 0;
    const auto settings = AutoCaptionsSettings::fromJson(json);
    if (settings.has_value() != wellTyped(json)) fail("the record reads when it should not, or not when it should");
    if (!settings) return 0;
    const nlohmann::json written = settings->toJson();
    const auto again = AutoCaptionsSettings::fromJson(written);
    if (!again || *again != *settings) fail("the record does not read back equal");
    if (again->toJson() != written) fail("the record does not write the same JSON twice");
    std::string text;
    try {
        text = written.dump();
    } catch (const nlohmann::json::exception&) {
        return 0; // a locale text that is not UTF-8 is never stored (the settings box refuses it)
    }
    const auto fromText = AutoCaptionsSettings::fromJson(nlohmann::json::parse(text));
    if (!fromText || *fromText != *settings) fail("the record does not survive its text");
    return 0;
}
