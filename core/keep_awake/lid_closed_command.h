#pragma once
// Lid-closed mode on a logind system: tocka asks logind for a "block" lock on the lid switch and
// on sleep; while the lock's file descriptor stays open logind leaves the lid alone, and the lock
// ends with the descriptor: when the mode is switched off, when tocka quits and when it crashes.
// This builds the request and reads logind's list of locks (ListInhibitors); holding and
// releasing are the Power port's job.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tocka {

// One logind Inhibit request: what it blocks ("sleep:idle", colon-separated), who asks, why, and
// the mode ("block" or "delay").
struct InhibitRequest {
    std::string what;
    std::string who;
    std::string why;
    std::string mode;
    bool operator==(const InhibitRequest&) const = default;
};

// One row of logind's ListInhibitors.
struct InhibitorRow {
    std::string what;
    std::string who;
    std::string why;
    std::string mode;
    std::uint32_t uid = 0;
    std::uint32_t pid = 0;
    bool operator==(const InhibitorRow&) const = default;
};

// What the lock list says about sleep.
struct SleepBlockReading {
    // A "block" row lists sleep or handle-lid-switch.
    bool sleepDisabled = false;
    // Those rows, tocka's own lid-closed lock left out, at most kMaxListedHolders in list order.
    std::vector<InhibitorRow> otherHolders;
    // How many such rows were left out past the cap.
    std::size_t moreHolders = 0;
    // One of the listed holders blocks handle-lid-switch, so it decides what the lid does.
    bool otherHolderHasLid = false;
};

namespace LidClosedCommand {

inline constexpr std::size_t kMaxListedHolders = 20;

// ("handle-lid-switch:sleep", "tocka", "Lid-closed mode", "block").
InhibitRequest request();
// Keep awake's own hold: ("idle", "tocka", "tocka Keep Awake", "block").
InhibitRequest keepAwakeRequest();
// Whether `what` (colon-separated) names `kind`.
bool blocks(const std::string& what, const std::string& kind);
// Reads the rows. tocka's own lid-closed lock is not another holder: the row of request() from
// `ownPid`, or, while `ownHeld` says tocka holds one, the first row of request() when none comes
// from `ownPid` (logind behind a proxy or a stand-in may report another process).
SleepBlockReading isSleepDisabled(const std::vector<InhibitorRow>& rows, std::uint32_t ownPid, bool ownHeld = false);

} // namespace LidClosedCommand

} // namespace tocka
