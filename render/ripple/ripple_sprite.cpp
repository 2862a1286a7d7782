/*
 * Keeps a ripple's animation as a tall strip of square frames, drawn on demand, and copies frames
 * from it onto other images. The cache's get() sizes a strip from its key before building it;
 * frameAt() then turns a time into an index, and frame(), paintedRect() and look() each draw that
 * index on first use. Drawing also records per-row runs of painted columns and the painted bounds,
 * which blitRippleFrame() uses to touch few pixels. The run table is meaningful for a frame only
 * after it has been drawn.
 */
#include "render/ripple/ripple_sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tocka {

namespace {

// Each byte of the premultiplied pixel `x` times a / 255, rounded (as the compositing does).
inline quint32 spriteByteMul(quint32 x, quint32 a) {
    // Two bytes are multiplied at once, 16 bits apart so products cannot collide. Adding the high
    // byte and 0x80 before the shift divides by 255 with rounding: 200 * 128 = 25600, plus 100
    // plus 128 is 25828, and >> 8 gives 100.
    quint32 t = (x & 0xff00ffu) * a;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return x | t;
}

// Pixels from a frame's edge to the pixel of the centre: the ripple's reach in device pixels,
// its antialiased fringe and a pixel of room for the centre's offset into its pixel.
int spriteOffset(const RippleSpriteKey& key) {
    // A radius of 20 points at ratio 2 gives a reach of 41, an offset of 42 and a side of 86. A
    // result of -1 means too large or not finite, which get() refuses.
    const double reach = rippleRadius(key.layers) * key.pixelRatio + 1;
    if (!std::isfinite(reach) || reach > 4096) return -1;
    return int(std::ceil(reach)) + 1;
}

int spriteFrameCount(const RippleLayers& layers) {
    const double lifetime = rippleLifetime(layers);
    // The negated test also turns away NaN. A lifetime of 0.5 s gives 31 frames, at 0/60 to 30/60
    // s.
    if (!(lifetime > 0) || lifetime > 600) return 0;
    return int(std::floor(lifetime * kRippleFramesPerSecond)) + 1;
}

// The pixels of the frames and their rows' runs.
std::size_t spriteBytes(int side, int frames) {
    return (std::size_t(side) * std::size_t(side) * 4 + std::size_t(side) * 4 * sizeof(quint16)) * std::size_t(frames);
}

} // namespace

RippleSprite::RippleSprite(const RippleSpriteKey& key)
    : key_(key), offset_(std::max(spriteOffset(key), 0)), lifetime_(rippleLifetime(key.layers)) {
    // One pixel more than twice the offset would centre the frame; the second extra column and row
    // make room for a phase of up to one pixel.
    side_ = 2 * offset_ + 2;
    frames_.resize(std::size_t(spriteFrameCount(key.layers)));
    if (!frames_.empty()) strip_ = QImage(side_, side_ * frameCount(), QImage::Format_ARGB32_Premultiplied);
    // Run columns are stored as quint16 and can equal side_, so the side must fit. With no frames,
    // frameAt() answers -1 and the frame getters return empty results.
    if (strip_.isNull() || side_ > 0xffff) frames_.clear();
    runs_.assign(frames_.size() * std::size_t(side_) * 4, 0);
}

QPointF RippleSprite::centre() const { return QPointF(offset_, offset_) + key_.phase; }

std::size_t RippleSprite::bytes() const { return spriteBytes(side_, frameCount()); }

int RippleSprite::frameAt(double elapsed) const {
    if (frames_.empty() || !std::isfinite(elapsed) || !(elapsed < lifetime_)) return -1;
    // Negative times show frame 0. With a lifetime of 0.51 s there are 31 frames, and 0.509 s
    // rounds to step 31, so the result is capped at 30.
    const double step = std::round(std::max(elapsed, 0.0) * kRippleFramesPerSecond);
    return int(std::min(step, double(frameCount() - 1)));
}

QRect RippleSprite::frame(int index) {
    if (index < 0 || index >= frameCount()) return {};
    draw(index);
    return QRect(0, index * side_, side_, side_);
}

QRect RippleSprite::paintedRect(int index) {
    if (index < 0 || index >= frameCount()) return {};
    draw(index);
    return frames_[std::size_t(index)].painted;
}

int RippleSprite::look(int index) {
    if (index < 0 || index >= frameCount()) return -1;
    draw(index);
    return frames_[std::size_t(index)].look;
}

void RippleSprite::draw(int index) {
    FrameState& state = frames_[std::size_t(index)];
    if (state.drawn) return;
    const int top = index * side_;
    const std::size_t rowBytes = std::size_t(side_) * 4;
    // A new QImage's pixels are uninitialised, and compositing blends over what is there, so the
    // frame must be cleared first.
    for (int y = 0; y < side_; ++y) std::memset(strip_.scanLine(top + y), 0, rowBytes);
    // The area confines drawing to this frame's rows, and the centre moves down by the same
    // offset.
    compositeRipple(strip_, QRect(0, top, side_, side_), centre() + QPointF(0, top), key_.layers, key_.color,
                    double(index) / kRippleFramesPerSecond, key_.pixelRatio);

    int left = side_, right = -1, first = side_, last = -1;
    quint16* runs = runs_.data() + std::size_t(index) * std::size_t(side_) * 4;
    for (int y = 0; y < side_; ++y) {
        const auto* row = reinterpret_cast<const quint32*>(strip_.constScanLine(top + y));
        quint16* run = runs + std::size_t(y) * 4;
        int x0 = 0;
        while (x0 < side_ && row[x0] == 0) ++x0;
        if (x0 == side_) {
            std::fill(run, run + 4, quint16(0));
            continue;
        }
        int x1 = side_ - 1;
        while (row[x1] == 0) --x1;
        // The widest clear stretch between them splits the row into two runs.
        int gapFrom = x1 + 1, gapTo = x1 + 1;
        // With pixels at columns 2-4, 9-10 and 12, the widest gap is 5 to 9, so the runs are [2,
        // 5) and [9, 13). Column 11 stays inside the second run though clear. Without a gap the
        // second run is empty.
        for (int x = x0 + 1; x < x1;) {
            if (row[x] != 0) {
                ++x;
                continue;
            }
            int end = x;
            while (row[end] == 0) ++end; // stops at x1 at the latest
            if (end - x > gapTo - gapFrom) gapFrom = x, gapTo = end;
            x = end;
        }
        run[0] = quint16(x0);
        run[1] = quint16(gapFrom);
        run[2] = quint16(gapTo);
        run[3] = quint16(x1 + 1);
        left = std::min(left, x0);
        right = std::max(right, x1);
        first = std::min(first, y);
        last = y;
    }
    state.painted = right < 0 ? QRect() : QRect(QPoint(left, first), QPoint(right, last));

    // Only a predecessor that is already drawn is compared, and the answer is never revised.
    // Identical frames 4, 5, 6 drawn in order all get 4; if 5 is drawn before 4, it keeps 5.
    // Different looks therefore don't prove different pixels.
    state.look = index;
    if (index > 0 && frames_[std::size_t(index) - 1].drawn) {
        const FrameState& before = frames_[std::size_t(index) - 1];
        bool same = before.painted == state.painted;
        for (int y = 0; same && y < side_; ++y)
            same = std::memcmp(strip_.constScanLine(top + y), strip_.constScanLine(top - side_ + y), rowBytes) == 0;
        if (same) state.look = before.look;
    }
    state.drawn = true;
}

void blitRippleFrame(QImage& image, const QRect& area, QPoint topLeft, RippleSprite& sprite, int frame) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied) return;
    const QRect source = sprite.frame(frame);
    const QRect painted = sprite.paintedRect(frame);
    // An index out of range yields an empty painted rectangle, so the function returns before
    // scanLine() could detach the image.
    const QRect clip = area & image.rect() & painted.translated(topLeft);
    if (clip.isEmpty()) return;
    const QImage& strip = sprite.strip();
    const quint16* runs = sprite.rowRuns(frame);
    for (int y = clip.top(); y <= clip.bottom(); ++y) {
        const int row = y - topLeft.y();
        const auto* from = reinterpret_cast<const quint32*>(strip.constScanLine(source.top() + row));
        auto* to = reinterpret_cast<quint32*>(image.scanLine(y));
        // Only the row's runs of pixels; the rest of it is clear and changes nothing.
        for (int r = 0; r < 2; ++r) {
            const int begin = std::max(clip.left(), topLeft.x() + runs[row * 4 + 2 * r]);
            const int end = std::min(clip.right() + 1, topLeft.x() + runs[row * 4 + 2 * r + 1]);
            for (int x = begin; x < end; ++x) {
                const quint32 s = from[x - topLeft.x()];
                if (s == 0) continue;
                quint32& d = to[x];
                const quint32 alpha = s >> 24;
                // Source over for premultiplied pixels, with the same shortcuts as the painter's
                // blending: an opaque source or an empty destination takes the source as it is.
                d = alpha == 255 || d == 0 ? s : s + spriteByteMul(d, 255 - alpha);
            }
        }
    }
}

std::shared_ptr<RippleSprite> RippleSpriteCache::get(const RippleSpriteKey& key) {
    const auto found = std::find_if(strips_.begin(), strips_.end(), [&](const auto& s) { return s->key() == key; });
    if (found != strips_.end()) {
        // Moves the hit to the front and keeps the order of the rest: finding C in A, B, C gives
        // C, A, B.
        std::rotate(strips_.begin(), found, found + 1);
        return strips_.front();
    }
    // The size is checked before anything is allocated; the negative offset is tested first, so it
    // never reaches the byte calculation.
    const int offset = spriteOffset(key), frames = spriteFrameCount(key.layers);
    if (offset < 0 || frames == 0 || !(key.pixelRatio > 0) || spriteBytes(2 * offset + 2, frames) > maxBytes_)
        return nullptr;
    auto sprite = std::make_shared<RippleSprite>(key);
    if (sprite->frameCount() == 0) return nullptr;
    // The new strip goes in front and eviction takes from the back, stopping at one strip, so the
    // new one survives. It fits the byte budget alone by the check above.
    strips_.insert(strips_.begin(), sprite);
    while (strips_.size() > 1 && (int(strips_.size()) > maxStrips_ || bytes() > maxBytes_)) strips_.pop_back();
    return sprite;
}

// Counts only strips still in the cache; a dropped one that a caller holds no longer weighs on the
// budget.
std::size_t RippleSpriteCache::bytes() const {
    std::size_t total = 0;
    for (const auto& strip : strips_) total += strip->bytes();
    return total;
}

} // namespace tocka
