/*
 * Turns the cue showing at a given time into a transparent image and its place in the frame, and
 * keeps recent results. image() finds the cue, searches a list that is valid for one frame size,
 * and calls render() on a miss, holding one lock from the search to the insertion. render() wraps
 * and measures the text, cuts what does not fit, sizes the image to the remaining lines, then
 * paints box, shadow, outline and letters in that order. The letters are vector paths, so shadow,
 * outline and fill share the same shapes.
 */
#include "render/captions/caption_overlay_renderer.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QStandardPaths>
#include <QTextLayout>

#include "core/foundation/log.h"
#include "core/foundation/unicode_text.h"
#include "render/share/card_style.h"

namespace tocka {

namespace {

constexpr const char* kCaptionFontFolder = "/fonts/opentype/inter/";
constexpr const char* kCaptionSemiBoldFile = "Inter-SemiBold.otf";
constexpr const char* kCaptionHeavyFile = "Inter-ExtraBold.otf";

// Layout constants of the caption block, in font sizes.
constexpr double kLayoutWidth = 0.92;     // of the frame's width
// At a font size of 40 these give 22 px of padding left and right and 11.2 px above and below.
constexpr double kPaddingX = 0.55;
constexpr double kPaddingY = 0.28;
constexpr double kBoxRadius = 0.3;
constexpr double kShadowDrop = 0.06;
constexpr double kShadowBlur = 0.25;
constexpr double kShadowAlpha = 0.85;
constexpr double kOutlineWidth = 0.14;
// Characters of a cue ever laid out (a frame shows far fewer).
constexpr std::size_t kLongestShownText = 1000;

// Text is measured on a device of exactly 72 dots per inch, so a point is a pixel and the
// desktop's own resolution setting never reaches a caption.
constexpr int kSeventyTwoDpiDotsPerMeter = 2835;

// Family names as the font database reports them. Both are set or both are empty, so captionFont()
// tests only one.
struct CaptionFaces {
    QString semiBold;
    QString heavy;
};

const CaptionFaces& captionFaces() {
    // Runs once per process, on the first caption drawn: the fonts are registered once, a missing
    // font is logged once, and fonts installed later are not picked up until a restart.
    static const CaptionFaces faces = [] {
        const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
        for (const QString& folder : folders) {
            const QString base = folder + QLatin1String(kCaptionFontFolder);
            if (!QFile::exists(base + QLatin1String(kCaptionSemiBoldFile)) ||
                !QFile::exists(base + QLatin1String(kCaptionHeavyFile)))
                continue;
            auto family = [&](const char* file) {
                // A file that cannot be loaded gives a negative id and so an empty family; the
                // loop then tries the next folder.
                const int id = QFontDatabase::addApplicationFont(base + QLatin1String(file));
                const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
                return families.isEmpty() ? QString() : families.first();
            };
            CaptionFaces found{family(kCaptionSemiBoldFile), family(kCaptionHeavyFile)};
            if (!found.semiBold.isEmpty() && !found.heavy.isEmpty()) return found;
        }
        logLine("caption font Inter (fonts-inter) not found in " + folders.join(QLatin1Char(':')).toStdString() +
                "; drawing captions in the default sans, bold");
        return CaptionFaces{};
    }();
    return faces;
}

QFont captionFont(double size, bool heavy) {
    const CaptionFaces& faces = captionFaces();
    QFont font;
    if (faces.semiBold.isEmpty()) {
        font = QFont(QStringLiteral("Sans Serif"));
        font.setWeight(QFont::Bold);
    } else {
        font = QFont(heavy ? faces.heavy : faces.semiBold);
        font.setWeight(heavy ? QFont::ExtraBold : QFont::DemiBold);
    }
    font.setPointSizeF(size);
    // Without hinting, glyphs keep their fractional shapes and advances, which suits letters drawn
    // as paths.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    font.setKerning(true);
    return font;
}

// One visual line: its own layout (so a too-long line may be re-laid as an elided one).
struct CaptionLine {
    // Held by pointer because a QTextLayout can be neither copied nor moved, while the lines move
    // in and out of vectors.
    std::unique_ptr<QTextLayout> layout;
    QString text;
    double width = 0;
    double height = 0;
};

// The visual lines of `text` at most `maxWidth` wide, no more than `budget` of them.
std::vector<CaptionLine> layOut(const QString& text, const QFont& font, QPaintDevice* device, double maxWidth,
                                bool wrap, std::size_t budget = 1) {
    auto layout = std::make_unique<QTextLayout>(text, font, device);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout->setTextOption(option);
    std::vector<std::pair<int, int>> ranges;
    layout->beginLayout();
    // Once the budget is full, the next line created ends the loop unrecorded, so the text after
    // it is dropped without notice. A caller that must know of a cut asks for one line more than
    // it can show.
    for (QTextLine line = layout->createLine(); line.isValid() && ranges.size() < budget; line = layout->createLine()) {
        line.setLineWidth(maxWidth);
        ranges.push_back({line.textStart(), line.textLength()});
    }
    layout->endLayout();
    // Each visual line gets a layout of its own, laid out alone.
    std::vector<CaptionLine> out;
    for (const auto& [start, length] : ranges) {
        CaptionLine piece;
        // Trimming removes the space a line was broken at, which would otherwise count in the
        // width and shift the centred line.
        piece.text = text.mid(start, length).trimmed();
        piece.layout = std::make_unique<QTextLayout>(piece.text, font, device);
        piece.layout->setTextOption(QTextOption(Qt::AlignLeft));
        piece.layout->beginLayout();
        QTextLine line = piece.layout->createLine();
        // A width beyond any caption keeps the piece on one line; its real width is read from
        // naturalTextWidth() below.
        line.setLineWidth(1e9);
        line.setPosition(QPointF(0, 0));
        piece.layout->endLayout();
        piece.width = line.naturalTextWidth();
        piece.height = line.height();
        out.push_back(std::move(piece));
    }
    return out;
}

// The outlines of the laid-out glyphs, with the line's top-left at `origin`.
void addGlyphs(QPainterPath& path, const QTextLayout& layout, QPointF origin) {
    for (const QGlyphRun& run : layout.glyphRuns()) {
        // pathForGlyph() gives a shape around the glyph's own origin on the baseline; the run's
        // position places it in the layout, and `origin` places the layout in the image.
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
            path.addPath(raw.pathForGlyph(glyphs[i]).translated(origin + positions[i]));
    }
}

// A soft copy of `alpha`'s coverage: three box blurs of `radius` (close to a Gaussian).
void blurAlpha(QImage& image, int radius) {
    if (radius < 1) return;
    const int w = image.width();
    const int h = image.height();
    // Holds the unblurred row or column: the pass overwrites the image while the running sum still
    // needs the old values.
    std::vector<int> line(std::size_t(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        const int count = horizontal ? h : w;
        const int length = horizontal ? w : h;
        for (int k = 0; k < count; ++k) {
            // Indexes a scan line by pixel, so the image must have one byte per pixel, as
            // Format_Alpha8 has.
            auto at = [&](int i) -> uchar& {
                return horizontal ? image.scanLine(k)[i] : image.scanLine(i)[k];
            };
            for (int i = 0; i < length; ++i) line[std::size_t(i)] = at(i);
            int sum = 0;
            const int window = 2 * radius + 1;
            // Samples outside the image count as 0 but the divisor stays the full window, so
            // coverage fades towards the borders. With radius 1, the row 0 0 255 0 0 becomes 0 85
            // 85 85 0.
            for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < length) ? line[std::size_t(i)] : 0;
            for (int i = 0; i < length; ++i) {
                at(i) = uchar(sum / window);
                // Slides the window one pixel on, dropping its oldest sample and adding the next,
                // so the cost per pixel does not grow with the radius.
                const int out = i - radius;
                const int in = i + radius + 1;
                if (out >= 0) sum -= line[std::size_t(out)];
                if (in < length) sum += line[std::size_t(in)];
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
}

} // namespace

CaptionOverlayRenderer::CaptionOverlayRenderer(std::vector<SRTCue> cues, CaptionStyle style)
    : track_(std::move(cues)), style_(style) {}

// Counts the render() calls made by image(), including those that gave no picture; answers from
// the cache do not count.
int CaptionOverlayRenderer::drawCount() const {
    std::lock_guard guard(lock_);
    return drawn_;
}

std::optional<PlacedCaption> CaptionOverlayRenderer::image(double time, QSize frame) {
    const std::optional<std::size_t> index = track_.index(time);
    if (!index) return std::nullopt;
    std::lock_guard guard(lock_);
    // Size and position both depend on the frame, so a new size empties the cache. Callers
    // alternating between two sizes would redraw on every change.
    if (frame != cacheSize_) {
        cache_.clear();
        cacheSize_ = frame;
    }
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->first != *index) continue;
        // Moves the hit to the front without copying it, which keeps the list ordered by last use.
        cache_.splice(cache_.begin(), cache_, it);
        return cache_.front().second;
    }
    // Drawn under the lock: two frames of one cue never draw it twice.
    std::optional<PlacedCaption> drawn = render(track_.cues()[*index].text, frame, style_);
    ++drawn_;
    if (!drawn) return std::nullopt; // not kept: the next frame of the cue tries again
    cache_.emplace_front(*index, *drawn);
    // New entries and hits go to the front, so the back is the cue unused for longest.
    if (cache_.size() > kCachedCues) cache_.pop_back();
    return drawn;
}

std::optional<PlacedCaption> CaptionOverlayRenderer::render(const std::string& text, QSize frame, CaptionStyle style) {
    const double W = frame.width();
    const double H = frame.height();
    if (W < 1 || H < 1) return std::nullopt;
    const double f = CaptionLayout::fontSize(W, H);
    const int n = CaptionLayout::maxCharsPerLine(W, f);
    // No frame shows more than a few hundred characters of a cue: the rest of a hand-made giant
    // is never laid out.
    std::string oneParagraph(UnicodeText::graphemePrefix(text, kLongestShownText));
    if (oneParagraph.size() < text.size()) oneParagraph += " …";
    // The cue's own line breaks become spaces, leaving the breaking entirely to wrap().
    std::replace(oneParagraph.begin(), oneParagraph.end(), '\n', ' ');
    const std::vector<std::string> wrapped = CaptionLines::wrap(oneParagraph, n, kMaxLines);
    if (wrapped.empty()) return std::nullopt;

    // Never painted on: it only carries the resolution for measuring. 2835 dots per metre times
    // 0.0254 is 72 dots per inch.
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    device.setDotsPerMeterX(kSeventyTwoDpiDotsPerMeter);
    device.setDotsPerMeterY(kSeventyTwoDpiDotsPerMeter);
    const QFont font = captionFont(f, CaptionStyles::isHeavy(style));
    const double maxWidth = kLayoutWidth * W;

    const double px = kPaddingX * f;
    const double py = kPaddingY * f;
    const int margin = int(std::lround(CaptionLayout::bottomMargin(H)));
    // The wrapped lines, each broken again where it is wider than the layout width; no more of
    // them than could ever fit the frame (and one to know there are more).
    const double lineHeight = std::max(1.0, QFontMetricsF(font, &device).height());
    // With 100 px of room and 40 px lines, 2.5 is cut to 2 and the budget is 3, unless kMaxLines
    // is lower. The clamp turns negative room, from a margin taller than the frame, into 0, so one
    // line is still laid out. Padding is left to blockHeight().
    const std::size_t budget = std::size_t(std::clamp((H - margin) / lineHeight, 0.0, double(kMaxLines))) + 1;
    std::vector<CaptionLine> lines;
    for (const std::string& line : wrapped) {
        // Also keeps the unsigned budget - lines.size() below at 1 or more.
        if (lines.size() >= budget) break;
        for (CaptionLine& piece :
             layOut(QString::fromStdString(line), font, &device, maxWidth, true, budget - lines.size()))
            lines.push_back(std::move(piece));
    }
    if (lines.empty()) return std::nullopt;
    // Lines that do not fit above the margin go; the last kept one ends in "…".
    auto blockHeight = [&](std::size_t count) {
        double h = 0;
        for (std::size_t i = 0; i < count; ++i) h += lines[i].height;
        return std::ceil(h + 2 * py);
    };
    const double room = H - margin;
    // At least one line stays even when it is too tall for the room; the image height is then
    // capped at the frame's.
    std::size_t kept = lines.size();
    while (kept > 1 && (kept > std::size_t(kMaxLines) || blockHeight(kept) > room)) --kept;
    if (kept < lines.size()) {
        QString remaining;
        // Starts at the last kept line, so its text and the dropped text are elided together and
        // fill the width. With three lines and two kept, the second and third are joined.
        for (std::size_t i = kept - 1; i < lines.size(); ++i) remaining += (remaining.isEmpty() ? "" : " ") + lines[i].text;
        // The appended mark shows the cut even when the joined text fits the width and
        // elidedText() returns it unchanged.
        const QString elided = QFontMetricsF(font, &device).elidedText(remaining + QStringLiteral(" …"), Qt::ElideRight, maxWidth);
        std::vector<CaptionLine> last = layOut(elided.endsWith(QStringLiteral("…")) ? elided : elided + QStringLiteral("…"),
                                               font, &device, maxWidth, false);
        lines.resize(kept - 1);
        // There is a line to take: the text holds at least "…", and an unwrapped layout with the
        // default budget yields one line.
        lines.push_back(std::move(last.front()));
    }

    double tw = 0;
    double th = 0;
    for (const CaptionLine& line : lines) {
        tw = std::max(tw, line.width);
        th += line.height;
    }
    const int iw = std::min(int(std::ceil(tw + 2 * px)), frame.width());
    const int ih = std::min(int(std::ceil(th + 2 * py)), frame.height());
    if (iw < 1 || ih < 1) return std::nullopt;

    QImage image(iw, ih, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;
    image.fill(Qt::transparent);

    QPainterPath glyphs;
    // Under the default odd-even rule, overlapping contours would leave holes in the letters.
    glyphs.setFillRule(Qt::WindingFill);
    double y = py;
    for (const CaptionLine& line : lines) {
        addGlyphs(glyphs, *line.layout, QPointF(px + (tw - line.width) / 2, y));
        y += line.height;
    }
    QPainterPathStroker stroker;
    // The stroke is centred on the letter's edge: at size 40 it is 5.6 px wide, 2.8 px of it
    // outside. The letters painted last cover the inner half.
    stroker.setWidth(kOutlineWidth * f);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setCapStyle(Qt::RoundCap);
    const QPainterPath outline = CaptionStyles::hasOutline(style) ? stroker.createStroke(glyphs) : QPainterPath();

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (const std::optional<std::string_view> box = CaptionStyles::boxColorHex(style)) {
        const double r = kBoxRadius * f;
        painter.setBrush(withOpacity(cardColor(*box), CaptionStyles::boxOpacity(style)));
        painter.drawRoundedRect(QRectF(0, 0, iw, ih), r, r);
    }
    if (CaptionStyles::hasShadow(style)) {
        // The shadow falls from what is drawn first: the outline for the outlined style, the
        // letters otherwise.
        QImage shadow(iw, ih, QImage::Format_Alpha8);
        shadow.fill(0);
        {
            QPainter shade(&shadow);
            shade.setRenderHint(QPainter::Antialiasing);
            shade.setPen(Qt::NoPen);
            shade.setBrush(QColor(0, 0, 0, 255));
            // Moves the shadow down, by 2.4 px at size 40. The image is not enlarged for it, so
            // whatever passes the padding is cut off.
            shade.translate(0, kShadowDrop * f);
            if (!outline.isEmpty()) shade.drawPath(outline);
            shade.drawPath(glyphs);
        }
        // At size 40 the radius is 5, a window of 11 pixels; below size 4 it rounds to 0 and the
        // shadow stays sharp.
        blurAlpha(shadow, int(std::lround(kShadowBlur * f / 2)));
        QImage tinted(iw, ih, QImage::Format_ARGB32_Premultiplied);
        tinted.fill(QColor::fromRgbF(0, 0, 0, float(kShadowAlpha)));
        {
            QPainter mask(&tinted);
            // Keeps the black only in proportion to the shadow's coverage: half coverage leaves
            // about 0.43 of opacity.
            mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            mask.drawImage(0, 0, shadow);
        }
        painter.drawImage(0, 0, tinted);
    }
    if (!outline.isEmpty()) {
        painter.setBrush(Qt::black);
        painter.drawPath(outline);
    }
    painter.setBrush(cardColor(CaptionStyles::textColorHex(style)));
    painter.drawPath(glyphs);
    // Ended before the image is copied into the result, since copying a QImage that is still being
    // painted on duplicates its pixels.
    painter.end();

    const int x = int(std::lround((W - iw) * 0.5));
    // With a frame 1080 high, a margin of 60 and a block of 100, the top is 920. A block taller
    // than the room starts at 0 and reaches into the margin.
    const int top = std::max(0, frame.height() - margin - ih);
    return PlacedCaption{image, QPoint(x, top)};
}

} // namespace tocka
