#pragma once
// What one screen recording is asked to capture, the numbers the movie is written with, and the
// errors the recorder reports with their ready messages.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/prefs/prefs.h"

namespace tocka {

// Built by the recorder's controller from the preferences for each recording.
struct RecordingOptions {
    bool microphone = false;  // the microphone into its own track
    bool systemAudio = false; // the system audio (tocka's own sounds included); off: the click sounds
    int fps = 30;             // frames per second asked of the capture, also the encoder's frame rate
    VideoCodecChoice codec = VideoCodecChoice::h264;
    std::string outputPath;   // the movie file to create
    bool operator==(const RecordingOptions&) const = default;
};

// Output size of a movie in pixels: both even and at least 2.
struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

namespace RecordingNumbers {
// Widest movie each codec is written at; taller areas follow the same scale.
inline constexpr double kWidthLimitH264 = 3840;
inline constexpr double kWidthLimitHevc = 7680;
// Average bit rate per pixel and frame, held between the floor and the ceiling.
inline constexpr double kBitsPerPixelH264 = 0.07;
inline constexpr double kBitsPerPixelHevc = 0.045;
inline constexpr std::int64_t kMinBitRate = 4'000'000;
inline constexpr std::int64_t kMaxBitRate = 40'000'000;
// Audio tracks: AAC, 48 kHz stereo.
inline constexpr int kAudioSampleRate = 48'000;
inline constexpr int kAudioChannels = 2;
inline constexpr std::int64_t kAudioBitRate = 192'000;

// The movie size for an area of `areaWidth` x `areaHeight` (screen units) at `scale` pixels per
// unit: the scale drops to keep the width within the codec's limit; each side is rounded
// (halves away from zero), made even and raised to 2.
PixelSize pixelSize(double areaWidth, double areaHeight, VideoCodecChoice codec, double scale);
// Average video bit rate in bits per second.
std::int64_t bitRate(PixelSize size, int fps, VideoCodecChoice codec);
// Largest distance between key frames, in frames: two seconds' worth.
inline int keyFrameInterval(int fps) { return 2 * (fps > 0 ? fps : 1); }
} // namespace RecordingNumbers

// The recorder's errors, each with its ready message.
struct RecorderError {
    enum class Kind { captureFailed, writerFailed, noDisplay, noFrames };
    Kind kind = Kind::captureFailed;
    std::string detail; // the text of captureFailed and writerFailed

    static RecorderError captureFailed(std::string text) { return {Kind::captureFailed, std::move(text)}; }
    static RecorderError writerFailed(std::string text) { return {Kind::writerFailed, std::move(text)}; }
    static RecorderError noDisplay() { return {Kind::noDisplay, {}}; }
    static RecorderError noFrames() { return {Kind::noFrames, {}}; }

    // What the user reads.
    std::string message() const;
    bool operator==(const RecorderError&) const = default;

    // The note of the recording windows where the screen capture cannot run at all (no X11, no
    // MIT-SHM or DAMAGE, an unusable pixel format): "Screen recording needs an X11 session."
    // followed by `reason` as one sentence.
    static std::string unavailableNote(std::string_view reason);
};

} // namespace tocka
