/*
 * Turns an export request into a job: a crop function of time, a range and the output options.
 * Length and frame size are settled first, from the movie where known and else from the log, and
 * the path is built from them. Each crop function shares ownership of its finished path, so it
 * stays usable after the request is gone, and copies of it do not compute the path again.
 */
#include "app/preview/export_plans.h"

#include <algorithm>
#include <cmath>

namespace tocka {

namespace {

// The length paths cover: the movie's when known, never more.
double pathSeconds(const ExportRequest& request, double movieDuration) {
    // A logged length that is not finite counts as 0. Below the cap, a log of 10 s with a trim end
    // of 12 s gives 11 for a movie of 11 s, and 12 when the movie's length is unknown.
    double seconds = std::isfinite(request.log.duration) ? request.log.duration : 0;
    seconds = std::max(seconds, request.trimEnd);
    if (movieDuration > 0) seconds = std::min(seconds, movieDuration);
    return std::clamp(seconds, 0.0, FollowPath::kLongestSeconds);
}

QSize exportFrameSize(const ExportRequest& request, QSize sourceSize) {
    if (sourceSize.isValid() && !sourceSize.isEmpty()) return sourceSize;
    // Clamps before narrowing to int, so a logged side of 0 becomes 1 and a huge one 1048576.
    auto side = [](std::int64_t v) { return int(std::clamp<std::int64_t>(v, 1, 1 << 20)); };
    return {side(request.log.width), side(request.log.height)};
}

} // namespace

CropFunction makeZoomPlan(const ExportRequest& request, double movieDuration, QSize sourceSize) {
    const QSize size = exportFrameSize(request, sourceSize);
    // The largest magnification that still shows kSmallestCropPixels of the source.
    const double limit = std::max(1.0, std::min(size.width(), size.height()) / MovieSource::kSmallestCropPixels);
    // NaN is caught first because clamp would pass it through. The limit is at least 1, so the
    // bounds stay in order and a very small movie gets no magnification.
    const double scale = std::isnan(request.zoomScale) ? 1 : std::clamp(request.zoomScale, 1.0, limit);
    const double seconds = pathSeconds(request, movieDuration);
    switch (request.zoom) {
    case ZoomMode::off: return {};
    case ZoomMode::clicks: {
        if (request.log.clicks.empty()) return {};
        auto path = std::make_shared<const ZoomPath>(ZoomPath::make(
            request.log.clicks, seconds,
            ZoomSettings::make(scale, ClickZoomTiming::kZoomIn, ClickZoomTiming::kHold, ClickZoomTiming::kZoomOut,
                               ClickZoomTiming::kTravel)));
        return [path](double t) { return path->state(t).cropRect(); };
    }
    case ZoomMode::follow: {
        if (request.log.cursor.empty()) return {};
        auto path = std::make_shared<const FollowPath>(
            FollowPath::make(request.log.cursor, seconds, scale, ClickZoomTiming::kFollowSmoothing));
        return [path](double t) { return path->state(t).cropRect(); };
    }
    }
    return {};
}

MovieExportJob exportJob(const ExportRequest& request, const std::filesystem::path& destination, ExportFormat format,
                         CropFunction crop) {
    MovieExportJob job;
    job.source = request.source;
    job.destination = destination;
    job.format = format;
    job.trimStart = request.trimStart;
    job.trimEnd = request.trimEnd;
    job.crop = std::move(crop);
    if (format != ExportFormat::gif) job.overlay = request.overlay;
    job.gifFPS = request.gifFPS;
    job.gifMaxWidth = request.gifMaxWidth;
    return job;
}

// The request's zoom mode and scale play no part here: the window is computed from the clicks even
// with zoom off.
MovieExportJob verticalClipJob(const ExportRequest& request, const std::filesystem::path& destination,
                               double movieDuration, QSize sourceSize) {
    const QSize size = exportFrameSize(request, sourceSize);
    auto path = std::make_shared<const CropPath>(CropPath::make(
        request.log.clicks, pathSeconds(request, movieDuration), size.width(), size.height(), CropPath::kClipAspect,
        CropPath::kClipLead, CropPath::kClipResponse, CropPath::kClipDeadBand));
    MovieExportJob job = exportJob(request, destination, ExportFormat::mp4, [path](double t) { return path->rect(t); });
    job.outputSize = QSize(CropPath::outputWidth, CropPath::outputHeight);
    job.keepExisting = true;
    return job;
}

} // namespace tocka
