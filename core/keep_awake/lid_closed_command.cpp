/*
 * Builds the two lock requests and works out from a list of held locks whether sleep or the lid
 * switch is blocked, and by whom. The reading first finds the row that is tocka's own lid-closed
 * lock, then goes through the rows again, leaving that one out of the other holders.
 */
#include "core/keep_awake/lid_closed_command.h"

#include <string_view>

namespace tocka {

namespace LidClosedCommand {

InhibitRequest request() { return {"handle-lid-switch:sleep", "tocka", "Lid-closed mode", "block"}; }

InhibitRequest keepAwakeRequest() { return {"idle", "tocka", "tocka Keep Awake", "block"}; }

// Compares whole colon-separated parts: "handle-lid-switch:sleep" names "sleep" but not "lid".
bool blocks(const std::string& what, const std::string& kind) {
    std::string_view rest(what);
    while (true) {
        const std::size_t colon = rest.find(':');
        if (rest.substr(0, colon) == kind) return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

SleepBlockReading isSleepDisabled(const std::vector<InhibitorRow>& rows, std::uint32_t ownPid, bool ownHeld) {
    const InhibitRequest own = request();
    auto isOwnRequest = [&](const InhibitorRow& row) {
        return row.mode == own.mode && row.who == own.who && row.why == own.why && row.what == own.what;
    };
    // An index equal to the row count means that no own row was found.
    std::size_t ownIndex = rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (isOwnRequest(rows[i]) && rows[i].pid == ownPid) {
            ownIndex = i;
            break;
        }
    // The fallback runs only when no row matched by process.
    if (ownIndex == rows.size() && ownHeld)
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (isOwnRequest(rows[i])) {
                ownIndex = i;
                break;
            }
    SleepBlockReading reading;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const InhibitorRow& row = rows[i];
        // A "delay" lock only postpones sleep, so it does not count as disabling it.
        if (row.mode != "block") continue;
        const bool lid = blocks(row.what, "handle-lid-switch");
        if (!lid && !blocks(row.what, "sleep")) continue;
        reading.sleepDisabled = true;
        // The own row has already set sleepDisabled and is left out only as a holder. Just one row
        // is exempt, so a second identical one is listed.
        if (i == ownIndex) continue;
        if (reading.otherHolders.size() < kMaxListedHolders) {
            reading.otherHolders.push_back(row);
            if (lid) reading.otherHolderHasLid = true;
        } else {
            ++reading.moreHolders;
        }
    }
    return reading;
}

} // namespace LidClosedCommand

} // namespace tocka
