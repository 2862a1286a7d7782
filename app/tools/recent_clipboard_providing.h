#pragma once
// What a tool offers that knows the texts copied lately (the notch panel shows them).

#include <string>
#include <vector>

namespace tocka {

class RecentClipboardProviding {
public:
    virtual ~RecentClipboardProviding() = default;
    // At most `count` texts of the most recent text entries, pinned ones first, each whole.
    virtual std::vector<std::string> recentTexts(int count) = 0;
};

} // namespace tocka
