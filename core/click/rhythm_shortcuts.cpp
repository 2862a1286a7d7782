/*
 * Matches presses of one mouse button against click shortcuts, and converts shortcuts to and from
 * JSON and display text. The detector groups the enabled shortcuts by button once, at
 * construction. Each registered press then joins a single history, old entries are dropped, and
 * the button's candidates are tested from the highest count down. A match or a press of another
 * button starts the history afresh. Press times must be in seconds, the unit the windows are
 * converted to.
 */
#include "core/click/rhythm_shortcuts.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/json_numbers.h"
#include "core/foundation/uuid.h"

namespace tocka {

std::string_view title(MouseButton button) {
    switch (button) {
    case MouseButton::left: return "Left click";
    case MouseButton::right: return "Right click";
    case MouseButton::other: return "Middle click";
    }
    return {};
}

std::string_view title(ShortcutAction action) {
    switch (action) {
    case ShortcutAction::toggleTocka: return "Turn tocka on or off";
    case ShortcutAction::nextSound: return "Switch to the next sound";
    case ShortcutAction::toggleRecording: return "Start or stop recording";
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// RhythmShortcut

RhythmShortcut::RhythmShortcut(std::string id, MouseButton button, std::int64_t count,
                               std::int64_t windowMs, ShortcutAction action, bool enabled)
    : id(std::move(id)),
      button(button),
      count(std::max(count, kMinimumCount)),
      windowMs(std::max(windowMs, kMinimumWindowMs)),
      action(action),
      enabled(enabled) {}

std::string RhythmShortcut::summary() const {
    std::string text(title(button));
    text += " \u00D7";
    text += std::to_string(count);
    text += " within ";
    text += std::to_string(windowMs);
    text += " ms";
    return text;
}

// Counts of 2 and 3 on the left button qualify, since ordinary double and triple clicks could
// complete them.
bool RhythmShortcut::mayFireByAccident() const { return button == MouseButton::left && count < 4; }

std::optional<RhythmShortcut::Suggestion> RhythmShortcut::suggestedWindow(std::span<const double> times,
                                                                          double factor) {
    if (times.size() < 2) return std::nullopt;
    // The span is scaled, converted to milliseconds and rounded up to a multiple of 50: presses at
    // 0 and 0.42 s with factor 1.5 give 630, then 650.
    double window = std::ceil((times.back() - times.front()) * factor * 1000 / 50) * 50;
    // Clamp as doubles (a not-a-number span ends at the upper bound) before converting.
    window = std::max(250.0, std::min(3000.0, window));
    return Suggestion{static_cast<std::int64_t>(times.size()), static_cast<std::int64_t>(window)};
}

nlohmann::json RhythmShortcut::toJson() const {
    return nlohmann::json{
        {"id", id},
        {"button", button},
        {"count", count},
        {"windowMs", windowMs},
        {"action", action},
        {"enabled", enabled},
    };
}

std::optional<RhythmShortcut> RhythmShortcut::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto id = json.find("id");
    const auto button = json.find("button");
    const auto count = json.find("count");
    const auto windowMs = json.find("windowMs");
    const auto action = json.find("action");
    const auto enabled = json.find("enabled");
    // All six keys are required, with no defaults for absent ones. This check must come before the
    // iterators are dereferenced below.
    if (id == json.end() || button == json.end() || count == json.end() || windowMs == json.end() ||
        action == json.end() || enabled == json.end())
        return std::nullopt;
    const std::optional<std::int64_t> countValue = JsonNumbers::wholeNumber(*count);
    const std::optional<std::int64_t> windowMsValue = JsonNumbers::wholeNumber(*windowMs);
    if (!id->is_string() || !button->is_string() || !countValue || !windowMsValue ||
        !action->is_string() || !enabled->is_boolean())
        return std::nullopt;

    auto uuid = Uuid::parse(id->get_ref<const std::string&>());
    auto buttonValue = fromRaw<MouseButton>(button->get_ref<const std::string&>());
    auto actionValue = fromRaw<ShortcutAction>(action->get_ref<const std::string&>());
    if (!uuid || !buttonValue || !actionValue) return std::nullopt;

    // Stored values are kept as they are; the detector applies its own floor.
    RhythmShortcut shortcut;
    shortcut.id = uuid->text(); // upper case, as written
    shortcut.button = *buttonValue;
    shortcut.count = *countValue;
    shortcut.windowMs = *windowMsValue;
    shortcut.action = *actionValue;
    shortcut.enabled = enabled->get<bool>();
    return shortcut;
}

void to_json(nlohmann::json& json, const RhythmShortcut& shortcut) { json = shortcut.toJson(); }

void from_json(const nlohmann::json& json, RhythmShortcut& shortcut) {
    auto decoded = RhythmShortcut::fromJson(json);
    // Throwing before the assignment leaves the caller's shortcut unchanged when decoding fails.
    if (!decoded) throw nlohmann::json::other_error::create(501, "not a valid click shortcut", &json);
    shortcut = std::move(*decoded);
}

// ---------------------------------------------------------------------------------------------
// RhythmDetector

namespace {
constexpr std::size_t slot(MouseButton button) {
    switch (button) {
    case MouseButton::left: return 0;
    case MouseButton::right: return 1;
    case MouseButton::other: return 2;
    }
    return 2;
}
} // namespace

RhythmDetector::RhythmDetector(std::vector<RhythmShortcut> shortcuts) : shortcuts_(std::move(shortcuts)) {
    for (std::size_t i = 0; i < shortcuts_.size(); ++i) {
        const RhythmShortcut& s = shortcuts_[i];
        if (!s.enabled) continue;
        // The constructor's floor, also for decoded records: a count below 2 would fire on
        // every press or index past the history.
        const std::int64_t count = std::max(s.count, RhythmShortcut::kMinimumCount);
        const double window = static_cast<double>(std::max(s.windowMs, RhythmShortcut::kMinimumWindowMs)) / 1000;
        ButtonCandidates& forButton = candidates_[slot(s.button)];
        // The candidate holds an index into shortcuts_, which stays right after the sort below
        // because only byCount is reordered.
        forButton.byCount.push_back({i, count, window});
        forButton.largestWindow = std::max(forButton.largestWindow, window);
    }
    // Highest count first, so when one press completes two rhythms the longer one wins. The stable
    // sort keeps list order among equal counts, so the earlier shortcut is tried first.
    for (ButtonCandidates& forButton : candidates_)
        std::stable_sort(forButton.byCount.begin(), forButton.byCount.end(),
                         [](const Candidate& a, const Candidate& b) { return a.count > b.count; });
}

// Resetting the size is enough, since entries at or past historySize_ are not read.
void RhythmDetector::clearHistory() { historySize_ = 0; }

void RhythmDetector::append(double time) {
    if (historySize_ == kHistoryCapacity) {
        // Full: the oldest press goes. No rhythm this long can complete anyway.
        std::copy(history_.begin() + 1, history_.end(), history_.begin());
        --historySize_;
    }
    history_[historySize_++] = time;
}

const RhythmShortcut* RhythmDetector::registerClick(MouseButton button, double time) {
    // After reset no button is remembered, so the next press takes this branch too.
    if (historyButton_ != button) {
        clearHistory();
        historyButton_ = button;
    }
    append(time);

    const ButtonCandidates& forButton = candidates_[slot(button)];
    if (forButton.byCount.empty()) {
        clearHistory();
        return nullptr;
    }

    // Forget presses older than the longest window; a press exactly that old stays.
    std::size_t kept = 0;
    // Compacts in place, keeping the order. With a largest window of 0.4 s, presses at 0, 0.5 and
    // 0.8 shrink to 0.5 and 0.8.
    for (std::size_t i = 0; i < historySize_; ++i)
        if (!(time - history_[i] > forButton.largestWindow)) history_[kept++] = history_[i];
    historySize_ = kept;

    for (const Candidate& candidate : forButton.byCount) {
        // Too few presses held for this rhythm. Skipping here also keeps the subtraction below
        // from wrapping around.
        if (static_cast<std::uint64_t>(candidate.count) > historySize_) continue;
        // The earliest of the last `count` presses: for a count of 3 with 5 held, index 2. A span
        // exactly as long as the window still matches.
        const double first = history_[historySize_ - static_cast<std::size_t>(candidate.count)];
        if (time - first <= candidate.window) {
            // Presses that completed one shortcut do not count towards the next: with a count of
            // 2, four quick presses fire at the second and the fourth.
            clearHistory();
            // Points into the detector's own list, so the caller must not use it after the
            // detector is gone.
            return &shortcuts_[candidate.index];
        }
    }
    return nullptr;
}

// Forgets the presses and the button but keeps the shortcuts, so detection can go on at once.
void RhythmDetector::reset() {
    clearHistory();
    historyButton_.reset();
}

} // namespace tocka
