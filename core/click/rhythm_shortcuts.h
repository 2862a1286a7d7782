#pragma once
// Click shortcuts: a rhythm of presses of one mouse button (say three quick right-clicks)
// triggers an action. The buttons and actions, the stored shortcut record with its summary, the
// detector that recognises rhythms in the stream of presses, and the rule that turns a recorded
// rhythm into a count and a time window.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/foundation/enum_strings.h"

namespace tocka {

// A mouse button; `other` stands for every button that is neither left nor right.
enum class MouseButton { left, right, other };

template <>
inline constexpr EnumStrings<MouseButton, 3> kEnumStrings<MouseButton>{{{
    {MouseButton::left, "left"},
    {MouseButton::right, "right"},
    {MouseButton::other, "other"},
}}};
TOCKA_JSON_ENUM(MouseButton)

// All buttons, in listing order.
inline constexpr std::array<MouseButton, 3> kMouseButtonAllCases{MouseButton::left, MouseButton::right,
                                                                MouseButton::other};
// "Left click", "Right click", "Middle click".
std::string_view title(MouseButton button);

// What a click shortcut triggers.
enum class ShortcutAction { toggleTocka, nextSound, toggleRecording };

template <>
inline constexpr EnumStrings<ShortcutAction, 3> kEnumStrings<ShortcutAction>{{{
    {ShortcutAction::toggleTocka, "toggleTocka"},
    {ShortcutAction::nextSound, "nextSound"},
    {ShortcutAction::toggleRecording, "toggleRecording"},
}}};
TOCKA_JSON_ENUM(ShortcutAction)

// All actions, in listing order.
inline constexpr std::array<ShortcutAction, 3> kShortcutActionAllCases{
    ShortcutAction::toggleTocka, ShortcutAction::nextSound, ShortcutAction::toggleRecording};
// "Turn tocka on or off", "Switch to the next sound", "Start or stop recording".
std::string_view title(ShortcutAction action);

// One click shortcut, kept in the preferences' list.
struct RhythmShortcut {
    static constexpr std::int64_t kMinimumCount = 2;
    static constexpr std::int64_t kMinimumWindowMs = 150;

    // Identity in the list: a UUID in its standard text form with upper-case hex digits
    // (Uuid::text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"); decoding accepts either case.
    std::string id;
    MouseButton button = MouseButton::left;
    std::int64_t count = kMinimumCount;        // clicks that make the rhythm
    std::int64_t windowMs = kMinimumWindowMs;  // longest time from the first to the last click
    ShortcutAction action = ShortcutAction::toggleTocka;
    bool enabled = true;

    RhythmShortcut() = default;
    // Raises count to at least 2 and windowMs to at least 150. Decoding applies no such floor.
    RhythmShortcut(std::string id, MouseButton button, std::int64_t count, std::int64_t windowMs,
                   ShortcutAction action, bool enabled);

    bool operator==(const RhythmShortcut&) const = default;

    // "Right click ×3 within 600 ms".
    std::string summary() const;
    // Left double and triple clicks happen in normal use.
    bool mayFireByAccident() const;

    // A recorded rhythm turned into a shortcut's count and window.
    struct Suggestion {
        std::int64_t count = 0;
        std::int64_t windowMs = 0;
        bool operator==(const Suggestion&) const = default;
    };
    // From ascending press times (seconds) and a widening factor: none with fewer than two
    // times, else the number of times and the span × factor rounded up to 50 ms, within 250...3000.
    static std::optional<Suggestion> suggestedWindow(std::span<const double> times, double factor);

    // A JSON object whose keys are exactly the field names; decoding requires all six, a UUID
    // text for "id" and known raw values, and keeps count and windowMs as stored.
    nlohmann::json toJson() const;
    static std::optional<RhythmShortcut> fromJson(const nlohmann::json& json);
};

// nlohmann adapters; from_json throws nlohmann::json::exception when the object is not a valid shortcut.
void to_json(nlohmann::json& json, const RhythmShortcut& shortcut);
void from_json(const nlohmann::json& json, RhythmShortcut& shortcut);

// Recognises click rhythms in the stream of presses. Owned by one user; not thread-safe.
// Shortcuts are matched with the constructor's floor (count at least 2, window at least 150 ms)
// even when they were decoded with smaller values, so a stored record can never make the
// detector look outside its history.
class RhythmDetector {
public:
    // Presses kept per rhythm. A rhythm of more presses than this can never complete.
    static constexpr std::size_t kHistoryCapacity = 64;

    explicit RhythmDetector(std::vector<RhythmShortcut> shortcuts = {});

    // Registers a press of `button` at `time` (seconds, monotonic) and returns the shortcut it
    // completes, if any (pointing into shortcuts(), valid while the detector lives).
    // Allocates nothing.
    const RhythmShortcut* registerClick(MouseButton button, double time);

    // Empties the history and forgets its button.
    void reset();

    // The shortcuts exactly as given.
    const std::vector<RhythmShortcut>& shortcuts() const { return shortcuts_; }

    // The recent presses of historyButton(), oldest first.
    std::span<const double> history() const { return {history_.data(), historySize_}; }
    std::optional<MouseButton> historyButton() const { return historyButton_; }

private:
    // An enabled shortcut as matched: floored count and window.
    struct Candidate {
        std::size_t index = 0; // into shortcuts_
        std::int64_t count = 0;
        double window = 0;     // seconds
    };
    // The candidates of one button, larger counts first, ties in list order.
    struct ButtonCandidates {
        std::vector<Candidate> byCount;
        double largestWindow = 0; // seconds
    };

    void clearHistory();
    void append(double time);

    std::vector<RhythmShortcut> shortcuts_;
    std::array<ButtonCandidates, 3> candidates_; // by MouseButton
    std::array<double, kHistoryCapacity> history_{};
    std::size_t historySize_ = 0;
    std::optional<MouseButton> historyButton_;
};

} // namespace tocka
