#pragma once
// Burned-in captions: for a frame time and a frame size, the picture of the cue on screen,
// drawn in one of the four caption styles, and where it goes on the frame.
//
// The cue's text is wrapped again for the frame (CaptionLayout, at most four lines), set in
// Inter (SemiBold, ExtraBold for the heavy styles) loaded from its files so that no desktop
// setting changes a caption (without the files: the default sans, bold, and one log line),
// centred, and placed at the bottom centre with its bottom edge CaptionLayout::bottomMargin above
// the frame's bottom. The block never leaves the frame: lines that do not fit above the margin
// are dropped and the last kept line ends in "…".
//
// One renderer serves one export and may be asked from several threads at once. Each cue is
// drawn once per frame size; since frames come in time order only the last few pictures are
// kept, so a long recording costs no more memory than a short one.

#include <list>
#include <mutex>
#include <optional>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QSize>

#include "core/captions/caption_cues.h"
#include "core/captions/caption_style.h"

namespace tocka {

struct PlacedCaption {
    QImage image;   // premultiplied ARGB, only as large as the caption block
    QPoint topLeft; // the block's place on the frame, from the frame's top-left corner
};

class CaptionOverlayRenderer {
public:
    // The pictures kept at once.
    static constexpr std::size_t kCachedCues = 4;
    // At most this many lines of a cue are shown.
    static constexpr int kMaxLines = 4;

    CaptionOverlayRenderer(std::vector<SRTCue> cues, CaptionStyle style);

    // The caption shown at `time` on a frame of `frame` pixels; none when no cue is on screen or
    // it has no words. Any thread.
    std::optional<PlacedCaption> image(double time, QSize frame);

    // The drawing itself: `text` as one caption on a frame of `frame` pixels. Any thread.
    static std::optional<PlacedCaption> render(const std::string& text, QSize frame, CaptionStyle style);

    const CaptionTrack& track() const { return track_; }
    CaptionStyle style() const { return style_; }
    // How many cues were drawn so far (for tests: a cue is drawn once while it is kept).
    int drawCount() const;

private:
    CaptionTrack track_;
    CaptionStyle style_;
    mutable std::mutex lock_;
    QSize cacheSize_;
    std::list<std::pair<std::size_t, PlacedCaption>> cache_; // most recent first
    int drawn_ = 0;
};

} // namespace tocka
