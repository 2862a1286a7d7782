/*
 * Builds the bold font that marks are set in, measures text with it and remembers the
 * measurements. The family is settled once per process, and fonts, heights and widths all derive
 * from it, so measuring and drawing agree. FontTextMeasure::size looks a text up in a
 * mutex-guarded table; on a miss it measures through TextMetrics::size with the mutex released,
 * then stores the result. Callers of `shared` fill and read the same table.
 */
#include "render/screenshot/text_metrics.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>

#include "core/foundation/log.h"

namespace tocka {

namespace {

constexpr const char* kAnnotationFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

const QString& annotationFamily() {
    // Runs on the first call only, even when several threads arrive together; later calls return
    // the stored name. That first call needs the application object to exist, since it registers a
    // font.
    static const QString family = [] {
        const int id = QFile::exists(QLatin1String(kAnnotationFontFile))
                           ? QFontDatabase::addApplicationFont(QLatin1String(kAnnotationFontFile))
                           : -1;
        // A file that exists but cannot be loaded also gives a negative id, so it takes the same
        // fallback as a missing one.
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            logLine(std::string("annotation font ") + kAnnotationFontFile +
                    " (fonts-dejavu-core) not found; drawing marks in the default sans, bold");
            return QString::fromLatin1("Sans Serif");
        }
        return families.first();
    }();
    return family;
}

} // namespace

namespace TextMetrics {

QFont font(double size) {
    if (!(size > 0)) size = 1; // pixel sizes are whole: a fraction rounds to the nearest
    QFont font(annotationFamily());
    // 13.5 becomes 14; 0.3 rounds to 0 and is raised to 1, because Qt does not accept a pixel size
    // of zero or less.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setBold(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    return font;
}

double lineHeight(double size) {
    const QFontMetricsF metrics(font(size));
    return std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
}

double ascent(double size) { return QFontMetricsF(font(size)).ascent(); }

QStringList lines(const QString& text) { return text.split(QLatin1Char('\n'), Qt::KeepEmptyParts); }

double lineWidth(const QString& line, double size) { return QFontMetricsF(font(size)).horizontalAdvance(line); }

ShotSize size(const QString& text, double fontSize) {
    const QStringList all = lines(text);
    const QFontMetricsF metrics(font(fontSize));
    double widest = 0;
    for (const QString& line : all) widest = std::max(widest, metrics.horizontalAdvance(line));
    // An empty text at size 20 measures 0, so it gets 10 pixels of width and, below, the height of
    // one line.
    const double width = std::ceil(std::max(widest, 0.5 * fontSize));
    return {width, double(std::max<qsizetype>(all.size(), 1)) * lineHeight(fontSize)};
}

} // namespace TextMetrics

struct FontTextMeasure::Memory {
    static constexpr std::size_t kMostTexts = 4096;
    struct Key {
        std::string text;
        double fontSize;
    };
    // Looked up by a view, so a hit copies nothing.
    struct KeyView {
        std::string_view text;
        double fontSize;
    };
    struct KeyHash {
        using is_transparent = void;
        // Equal keys must hash alike in both forms, or a lookup by view would miss an entry stored
        // under a Key; the other overload therefore goes through this one.
        std::size_t operator()(KeyView key) const {
            return std::hash<std::string_view>()(key.text) ^ (std::hash<double>()(key.fontSize) * 0x9E3779B97F4A7C15ull);
        }
        std::size_t operator()(const Key& key) const { return (*this)(KeyView{key.text, key.fontSize}); }
    };
    struct KeyEqual {
        using is_transparent = void;
        static KeyView view(const Key& key) { return {key.text, key.fontSize}; }
        static KeyView view(KeyView key) { return key; }
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            return view(a).fontSize == view(b).fontSize && view(a).text == view(b).text;
        }
    };
    std::mutex lock;
    std::unordered_map<Key, ShotSize, KeyHash, KeyEqual> sizes;
};

FontTextMeasure::FontTextMeasure() : memory_(std::make_unique<Memory>()) {}
FontTextMeasure::~FontTextMeasure() = default;

ShotSize FontTextMeasure::size(const std::string& text, double fontSize) const {
    {
        const std::lock_guard<std::mutex> hold(memory_->lock);
        const auto found = memory_->sizes.find(Memory::KeyView{text, fontSize});
        // The size is copied out while the lock is held, because another thread's clear would
        // destroy the entry.
        if (found != memory_->sizes.end()) return found->second;
    }
    const ShotSize measured = TextMetrics::size(QString::fromStdString(text), fontSize);
    const std::lock_guard<std::mutex> hold(memory_->lock);
    // Emptying the table before the insert keeps it at 4096 entries or fewer. If two threads
    // measured the same text meanwhile, emplace keeps the first entry.
    if (memory_->sizes.size() >= Memory::kMostTexts) memory_->sizes.clear();
    memory_->sizes.emplace(Memory::Key{text, fontSize}, measured);
    return measured;
}

const FontTextMeasure& FontTextMeasure::shared() {
    static const FontTextMeasure measure;
    return measure;
}

} // namespace tocka
