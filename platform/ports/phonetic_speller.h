#pragma once
// How a written word is said, for words the speech model's dictionary lacks: US English sounds
// in IPA, "_" between sounds and a space between words ("hello" is "h_ə_l_ˈoʊ"). Spelling is done
// on this computer; nothing is sent anywhere.

#include <optional>
#include <string>

namespace tocka {

class PhoneticSpeller {
public:
    virtual ~PhoneticSpeller() = default;

    // The spelling of `text` (UTF-8); none when it cannot be spelt. Any thread.
    virtual std::optional<std::string> spell(const std::string& text) = 0;
    // Why nothing can be spelt (a sentence for the user); empty when spelling works. Any thread.
    virtual std::string problem() { return {}; }
};

} // namespace tocka
