#pragma once
// A ripple's animation drawn ahead into a strip of frames, so that showing a frame is one copy
// instead of drawing the shapes again. A strip belongs to one look (the layers and the colour),
// one pixel ratio and one position of the centre within a device pixel; its frames are the
// ripple at 1/60 s steps, each drawn the first time it is asked for, exactly as
// compositeRipple() draws that moment. Strips are shared through a small cache that keeps the
// most recently used ones within a byte budget.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>

#include "render/ripple/ripple_painter.h"

namespace tocka {

// The moments a strip holds per second of the animation.
inline constexpr int kRippleFramesPerSecond = 60;

struct RippleSpriteKey {
    RippleLayers layers;
    QColor color;
    double pixelRatio = 1; // device pixels per point
    QPointF phase;         // the centre's offset into its device pixel, 0 <= x, y < 1

    bool operator==(const RippleSpriteKey& other) const {
        return std::equal(layers.begin(), layers.end(), other.layers.begin(), other.layers.end()) &&
               color == other.color && pixelRatio == other.pixelRatio &&
               phase == other.phase;
    }
};

class RippleSprite {
public:
    // The strip of `key`'s ripple. Allocates the strip; draws no frame yet.
    explicit RippleSprite(const RippleSpriteKey& key);

    const RippleSpriteKey& key() const { return key_; }
    int frameCount() const { return int(frames_.size()); }
    // Side of the square frames, in device pixels.
    int side() const { return side_; }
    // Where the ripple's centre lies in a frame (the frame's top-left pixel's corner is 0, 0).
    QPointF centre() const;
    // Whole pixels from a frame's top-left corner to the pixel that holds the centre.
    int offset() const { return offset_; }
    // Bytes the strip takes.
    std::size_t bytes() const;

    // The frame showing the ripple `elapsed` seconds after it started (the nearest step), or -1
    // once the ripple has ended.
    int frameAt(double elapsed) const;
    // The frame's pixels (drawn now if not yet), as the part of strip() that holds them.
    QRect frame(int index);
    // The pixels of the frame that are not fully transparent, in frame coordinates (empty when
    // the frame shows nothing).
    QRect paintedRect(int index);
    // The first frame of the run of identical frames that ends at `index`: two frames that give
    // the same answer look the same.
    int look(int index);
    const QImage& strip() const { return strip_; }
    // Where each row of a drawn frame has pixels that are not fully transparent: four numbers a
    // row, two runs [from, to) of columns; outside them the row is clear. (A ring's rows show at
    // its two sides and are clear between.)
    const quint16* rowRuns(int index) const { return runs_.data() + std::size_t(index) * std::size_t(side_) * 4; }

private:
    struct FrameState {
        bool drawn = false;
        int look = 0;
        QRect painted;
    };
    void draw(int index);

    RippleSpriteKey key_;
    int side_ = 0;
    int offset_ = 0;
    double lifetime_ = 0;
    QImage strip_; // the frames one below the other
    std::vector<FrameState> frames_;
    std::vector<quint16> runs_; // rowRuns() of every frame
};

// Composites `frame` of `sprite` over `image` with the frame's top-left pixel at `topLeft`
// (image pixels), changing only pixels inside `area`: the same pixels compositeRipple() gives
// for the sprite's moment, centre and ratio on an empty image, and source over on what the image
// holds. `image` must be Format_ARGB32_Premultiplied (others are left alone).
void blitRippleFrame(QImage& image, const QRect& area, QPoint topLeft, RippleSprite& sprite, int frame);

// The strips in use, most recently used first, within `maxBytes` and `maxStrips`. A strip that
// is dropped stays valid for whoever still holds it.
class RippleSpriteCache {
public:
    static constexpr std::size_t kDefaultMaxBytes = std::size_t(16) << 20;
    static constexpr int kDefaultMaxStrips = 12;

    explicit RippleSpriteCache(std::size_t maxBytes = kDefaultMaxBytes, int maxStrips = kDefaultMaxStrips)
        : maxBytes_(maxBytes), maxStrips_(maxStrips) {}

    // The strip of `key`, made if needed; none when it would not fit the budget on its own (the
    // caller then draws the ripple directly) or the look never shows.
    std::shared_ptr<RippleSprite> get(const RippleSpriteKey& key);

    int size() const { return int(strips_.size()); }
    std::size_t bytes() const;
    void clear() { strips_.clear(); }

private:
    std::size_t maxBytes_;
    int maxStrips_;
    std::vector<std::shared_ptr<RippleSprite>> strips_; // most recently used first
};

} // namespace tocka
