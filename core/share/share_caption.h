#pragma once
// The caption copied for posting a 9:16 clip: one of a few fixed sentences about the clip's
// clicks and length, ending with the product hashtag.

#include <cstdint>
#include <string>

namespace tocka {

struct Caption {
    // `clicks` inside the clip, a `variety` number that picks the sentence (by its magnitude
    // modulo the number of sentences) and the clip's length in seconds, rounded half away from
    // zero and read as 1 below 2. Ends with " #tocka".
    static std::string shareText(std::int64_t clicks, std::int64_t variety, double seconds);
};

} // namespace tocka
