#pragma once
// The log of one recording: every press made while it ran and the pointer's path, kept beside
// the movie as a small hidden JSON file (the sidecar) that the preview and the exports read.
//
// Positions are fractions of the recorded area: x from its left edge, y from its top edge, 0 to
// 1. Times are seconds on the movie's timeline, 0 being its first video frame.
//
// Sidecar form, one compact UTF-8 object:
//   {"version":1,"duration":12.5,"width":1920,"height":1080,
//    "clicks":[{"t":0.5,"x":0.25,"y":0.75,"button":"left"}],"cursor":[{"t":0,"x":0.5,"y":0.5}]}
// Reading: every key above is required (in click and cursor objects too); other keys are
// ignored; any version is kept; "button" is "left", "right" or "other"; the whole-number fields
// may not have a fraction (1920.0 reads as 1920, 1919.5 is refused). Anything else refuses the
// whole file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/click/rhythm_shortcuts.h"

namespace tocka {

struct ClickSample {
    double t = 0;
    double x = 0;
    double y = 0;
    MouseButton button = MouseButton::left;
    bool operator==(const ClickSample&) const = default;
};

struct CursorSample {
    double t = 0;
    double x = 0;
    double y = 0;
    bool operator==(const CursorSample&) const = default;
};

struct RecordingEventLog {
    // The format version of every log this program makes.
    static constexpr std::int64_t kCurrentVersion = 1;
    // A sidecar larger than this is not read: a real hour of recording stays far below it.
    static constexpr std::uint64_t kLargestSidecarBytes = 256ull * 1024 * 1024;

    std::int64_t version = kCurrentVersion;
    double duration = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<ClickSample> clicks;
    std::vector<CursorSample> cursor;

    bool operator==(const RecordingEventLog&) const = default;

    // A log of the current version.
    static RecordingEventLog make(double duration, std::int64_t width, std::int64_t height,
                                  std::vector<ClickSample> clicks = {}, std::vector<CursorSample> cursor = {});

    // The log used when a sidecar cannot be read: the given duration, width and height truncated
    // toward zero (a value that is not a number gives 0, one beyond the integer range its
    // nearest end), no samples.
    static RecordingEventLog standBy(double duration, double width, double height);

    // "." + the movie's file name without its last extension + ".clicks.json":
    // "a.b.mov" gives ".a.b.clicks.json", "clip" gives ".clip.clicks.json".
    static std::string sidecarName(std::string_view movieFileName);
    // The sidecar's place: the movie's folder joined with sidecarName of its file name.
    static std::filesystem::path sidecarPath(const std::filesystem::path& movie);

    // The samples with start <= t <= end (both included), shifted by -start, in their order;
    // same version, width and height; duration end - start, or 0 when that is negative or not
    // a number.
    RecordingEventLog trimmed(double start, double end) const;

    // The sidecar's bytes; none when a number is not finite.
    std::optional<std::string> encode() const;
    // Strict decoding of the sidecar's bytes (see the top of this file). Never recurses on the
    // input, so a deeply nested file cannot exhaust the stack. On failure `error` (when given)
    // says why.
    static std::optional<RecordingEventLog> decode(std::string_view bytes, std::string* error = nullptr);

    // Reads the sidecar of `movie`. Never fails: a missing sidecar, one that is not a regular
    // file, larger than kLargestSidecarBytes or that does not decode gives standBy(duration,
    // width, height); every case but a missing file writes one "tocka: " log line. Opening never
    // blocks (a FIFO under the name is refused) and never follows a symbolic link.
    static RecordingEventLog loadSidecar(const std::filesystem::path& movie, double duration, double width,
                                         double height);
    // Writes `log` atomically as the sidecar of `movie`, replacing an older one. A log that
    // cannot be encoded writes nothing and leaves an older sidecar in place. Failures are
    // logged, never reported. True when the file was written.
    static bool writeSidecar(const RecordingEventLog& log, const std::filesystem::path& movie);
};

} // namespace tocka
