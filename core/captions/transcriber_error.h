#pragma once
// The failures a transcription reports itself, each with the message the user reads.

#include <string>

namespace tocka {

struct TranscriberError {
    enum class Kind {
        unavailable,         // payload: the language's name
        onDeviceUnsupported, // payload: the language's name
        failed,              // payload: what failed
        notAuthorized,       // the speech model is missing
        noAudio,
    };
    Kind kind = Kind::failed;
    std::string payload;

    static TranscriberError unavailable(std::string language) { return {Kind::unavailable, std::move(language)}; }
    static TranscriberError onDeviceUnsupported(std::string language) {
        return {Kind::onDeviceUnsupported, std::move(language)};
    }
    static TranscriberError failed(std::string message) { return {Kind::failed, std::move(message)}; }
    static TranscriberError notAuthorized() { return {Kind::notAuthorized, {}}; }
    static TranscriberError noAudio() { return {Kind::noAudio, {}}; }

    std::string message() const;
    bool operator==(const TranscriberError&) const = default;
};

} // namespace tocka
