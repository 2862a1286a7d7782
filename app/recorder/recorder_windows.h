#pragma once
// The recorder's own windows as the app opens them: the recordings window ("tocka Recordings")
// and the new-recording panel ("Record Screen"), each one at a time through the window registry,
// and the camera bubble shown during recordings. Main thread only.

class QWidget;

namespace tocka {

class AppServices;
class CameraBubble;
class RecorderController;

namespace RecorderWindows {

inline constexpr const char* kRecordingsID = "recordings";
inline constexpr const char* kRecordingsTitle = "tocka Recordings";
inline constexpr int kRecordingsWidth = 820;
inline constexpr int kRecordingsHeight = 560;

inline constexpr const char* kNewRecordingID = "newrecording";
inline constexpr const char* kNewRecordingTitle = "Record Screen";
inline constexpr int kNewRecordingWidth = 440;
inline constexpr int kNewRecordingHeight = 400;

// Opens the window, or brings the open one to the front.
QWidget* showRecordings(AppServices& app);
QWidget* showNewRecording(AppServices& app);

// Hands the controller the two windows and the camera bubble (one for the process, over the
// first video capture device).
void install(AppServices& app, RecorderController& controller);

} // namespace RecorderWindows

} // namespace tocka
