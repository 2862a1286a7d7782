/*
 * Merges built-ins, their edited copies and custom modes into one list with unique ids, and words
 * the log line about those left out. Built-ins claim their ids first, so a custom mode can never
 * displace one.
 */
#include "core/modes/mode_list.h"

#include <algorithm>
#include <set>

#include "core/foundation/json_writer.h"

namespace tocka::ModeList {

Shown allModes(std::span<const FocusMode> edited, std::span<const FocusMode> custom) {
    Shown shown;
    // The views point into the built-ins and the caller's span, which outlive this set. Views into
    // shown.modes would dangle when the vector grows.
    std::set<std::string_view> ids;
    for (const FocusMode& builtIn : FocusMode::builtIns()) {
        const FocusMode* copy = firstWithID(edited, builtIn.id);
        shown.modes.push_back(copy ? *copy : builtIn);
        ids.insert(builtIn.id);
    }
    for (const FocusMode& mode : custom) {
        // insert() reports whether the id was new. Custom ids "focus", "a", "a" show the first "a"
        // and hide "focus" and the second "a".
        if (ids.insert(mode.id).second)
            shown.modes.push_back(mode);
        else
            shown.hiddenIDs.push_back(mode.id);
    }
    return shown;
}

const FocusMode* firstWithID(std::span<const FocusMode> modes, std::string_view id) {
    for (const FocusMode& mode : modes)
        if (mode.id == id) return &mode;
    return nullptr;
}

std::string Shown::hiddenLogMessage() const {
    if (hiddenIDs.empty()) return {};
    std::string message = "modes: " + std::to_string(hiddenIDs.size()) +
                          (hiddenIDs.size() == 1 ? " custom mode is" : " custom modes are") +
                          " not shown because another mode has the same id: ";
    const std::size_t listed = std::min(hiddenIDs.size(), kMaxIDsInLogLine);
    for (std::size_t i = 0; i < listed; ++i) {
        if (i > 0) message += ", ";
        const std::string& id = hiddenIDs[i];
        // Quoted and escaped by the JSON writer, so no id can break the line or the log.
        const nlohmann::json quoted = id.size() > kMaxIDBytesInLogLine ? id.substr(0, kMaxIDBytesInLogLine) : id;
        // The cut counts bytes and can split a UTF-8 character; an id the writer returns nothing
        // for is listed as "?".
        message += writeJson(quoted).value_or("\"?\"");
    }
    // With 10 hidden ids, 8 are named and the line ends in " and 2 more".
    if (hiddenIDs.size() > listed) message += " and " + std::to_string(hiddenIDs.size() - listed) + " more";
    return message;
}

} // namespace tocka::ModeList
