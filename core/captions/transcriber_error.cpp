/*
 * Words a transcription failure for the user: message() picks a sentence by kind and splices
 * payload in unchanged for the three kinds that carry one, so payload must already be readable
 * text.
 */
#include "core/captions/transcriber_error.h"

namespace tocka {

std::string TranscriberError::message() const {
    switch (kind) {
    case Kind::unavailable: return "Speech recognition for " + payload + " is not available right now.";
    case Kind::onDeviceUnsupported:
        return "On-device recognition isn't available for " + payload +
               " on this computer, and tocka never sends audio off the computer. Choose English (United States), "
               "the language of the installed speech model, in the Auto-captions settings.";
    case Kind::failed: return "Transcription failed: " + payload;
    case Kind::notAuthorized:
        return "Speech recognition is not available: the English speech model is not installed. Install the package "
               "\"pocketsphinx-en-us\".";
    case Kind::noAudio: return "This recording has no audio. Turn on the microphone or system audio for the next one.";
    }
    // Reached only when kind holds a value outside the enumerators; the switch has no default, so
    // a compiler can warn when a new kind lacks a message.
    return {};
}

} // namespace tocka
