#pragma once
// The list of modes the user sees, made from the stored edited copies of built-ins and the
// user's own modes. Ids identify modes everywhere (state, hot keys, menu, requests), so each id
// is shown once: a custom mode whose id is a built-in's, or repeats an earlier custom mode's,
// stays stored but is not shown, and is reported so the caller can log it once.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/modes/focus_mode.h"

namespace tocka::ModeList {

struct Shown {
    // The built-ins in their order, each replaced by the first edited copy with its id, then the
    // custom modes in stored order, first of each id only.
    std::vector<FocusMode> modes;
    // The ids of the custom modes left out, in stored order (an id once per left-out mode).
    std::vector<std::string> hiddenIDs;

    // The message of one log line about the hidden modes (to go after "tocka: "), naming their
    // ids as quoted, escaped JSON strings: at most kMaxIDsInLogLine of them, each cut to
    // kMaxIDBytesInLogLine bytes. Empty when nothing is hidden.
    std::string hiddenLogMessage() const;
};

inline constexpr std::size_t kMaxIDsInLogLine = 8;
inline constexpr std::size_t kMaxIDBytesInLogLine = 64;

// Edited entries whose id is no built-in's are never shown (and not reported: they are copies
// of a built-in by definition, so only a hand edit makes one).
Shown allModes(std::span<const FocusMode> edited, std::span<const FocusMode> custom);

// The first mode with that id, or null.
const FocusMode* firstWithID(std::span<const FocusMode> modes, std::string_view id);

} // namespace tocka::ModeList
