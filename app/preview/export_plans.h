#pragma once
// What an export from the preview is made of: the request (which recording, which range, which
// zoom, GIF options, an overlay), the crop function of its auto-zoom, and the vertical clip's
// crop path. The plans are computed once, on the main thread, before an export starts; the
// export then evaluates them per frame on its own thread (they only read their paths).
//
// Logs are files a user may edit: paths cover at most the movie's own length, sizes come from
// the movie itself (a log's size unlike the movie's never stretches a picture), and no crop is
// narrower than MovieSource::kSmallestCropPixels source pixels, whatever the zoom level says.

#include <filesystem>
#include <memory>

#include <QSize>

#include "core/export/crop_path.h"
#include "core/export/zoom_paths.h"
#include "core/prefs/prefs.h"
#include "core/recorder/recording_event_log.h"
#include "platform/ports/movie_source.h"

namespace tocka {

struct ExportRequest {
    std::filesystem::path source;
    RecordingEventLog log;
    double trimStart = 0;
    double trimEnd = 0;
    ZoomMode zoom = ZoomMode::off;
    double zoomScale = 1;
    int gifMaxWidth = 800;
    int gifFPS = 15;
    std::shared_ptr<ExportOverlay> overlay;
};

// The settings of a click zoom besides its scale: in 0.45 s before a click, held 1.4 s after
// the last one, out in 0.6 s, gliding at most 0.5 s between clicks.
struct ClickZoomTiming {
    static constexpr double kZoomIn = 0.45;
    static constexpr double kHold = 1.4;
    static constexpr double kZoomOut = 0.6;
    static constexpr double kTravel = 0.5;
    static constexpr double kFollowSmoothing = 0.35;
};

// The crop function of the request's auto-zoom, or none (zoom off, nothing logged for it).
// `movieDuration` and `sourceSize` are the movie's own (0 / empty: unknown, the log's then).
CropFunction makeZoomPlan(const ExportRequest& request, double movieDuration = 0, QSize sourceSize = {});

// The export job of a movie or GIF of the request to `destination` with the zoom plan given.
MovieExportJob exportJob(const ExportRequest& request, const std::filesystem::path& destination, ExportFormat format,
                         CropFunction crop);

// The job of a 9:16 clip: always MPEG-4 at CropPath::outputWidth x outputHeight, its window
// following the clicks; never replacing a file (the next free number is taken instead).
MovieExportJob verticalClipJob(const ExportRequest& request, const std::filesystem::path& destination,
                               double movieDuration = 0, QSize sourceSize = {});

} // namespace tocka
