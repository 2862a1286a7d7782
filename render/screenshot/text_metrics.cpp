#include "render/screenshot/text_metrics.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>

#include "core/foundation/log.h"

namespace tocka {

namespace {

constexpr const char* kAnnotationFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

const QString& annotationFamily() {
    static const QString family = [] {
        const int id = QFile::exists(QLatin1String(kAnnotationFontFile))
                           ? QFontDatabase::addApplicationFont(QLatin1String(kAnnotationFontFile))
                           : -1;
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
    const double width = std::ceil(std::max(widest, 0.5 * fontSize));
    return {width, double(std::max<qsizetype>(all.size(), 1)) * lineHeight(fontSize)};
}

} // namespace TextMetrics

ShotSize FontTextMeasure::size(const std::string& text, double fontSize) const {
    return TextMetrics::size(QString::fromStdString(text), fontSize);
}

const FontTextMeasure& FontTextMeasure::shared() {
    static const FontTextMeasure measure;
    return measure;
}

} // namespace tocka
