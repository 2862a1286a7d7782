#pragma once
// What a movie file tells about itself without being played: its length and one small picture
// from its start, for lists of recordings.
//
// A probe never blocks on what it is given: only regular files are opened (a FIFO or a device
// under a movie's name is refused), reading is limited in bytes and in time, and frames larger
// than kLargestFramePixels are not decoded. Anything that is not a readable movie gives empty
// facts rather than an error.

#include <filesystem>
#include <optional>

#include <QImage>

namespace tocka {

struct MovieFacts {
    std::optional<double> duration; // seconds; none when the movie could not be measured
    QImage thumbnail;                // null when no picture could be made

    // Both were found; only such facts are worth remembering.
    bool complete() const { return duration.has_value() && !thumbnail.isNull(); }
};

class MovieProbe {
public:
    // A thumbnail fits in this square, its aspect ratio kept; it is never enlarged.
    static constexpr int kThumbnailSide = 480;
    // The picture is the frame at half the duration, but never later than this into the movie
    // (and from the start when the duration is unknown).
    static constexpr double kLatestThumbnailSeconds = 0.5;
    // 64 megapixels: no screen records a larger frame, and decoding one would take far more
    // memory than a thumbnail is worth.
    static constexpr long long kLargestFramePixels = 64LL * 1000 * 1000;

    virtual ~MovieProbe() = default;

    // Any thread; several probes may run at once.
    virtual MovieFacts probe(const std::filesystem::path& movie) = 0;

    // The time the thumbnail is taken at: the smaller of half the duration and
    // kLatestThumbnailSeconds; 0 without a duration. 0.6 s gives 0.3 s, 10 s gives 0.5 s.
    static double thumbnailTime(std::optional<double> duration) {
        if (!duration || !(*duration > 0)) return 0;
        return *duration / 2 < kLatestThumbnailSeconds ? *duration / 2 : kLatestThumbnailSeconds;
    }
};

} // namespace tocka
