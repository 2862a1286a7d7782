#pragma once
// The font of every text mark, step number and inline text field, and the size of a multi-line
// text in it. The font is DejaVu Sans Bold, loaded from its file so every machine measures and
// draws alike; when the file is missing, the default sans in bold (one log line says so).
// Sizes are pixels. Needs a QGuiApplication.

#include <string>
#include <vector>

#include <QFont>
#include <QString>
#include <QStringList>

#include "core/screenshot/text_measure.h"

namespace tocka {

namespace TextMetrics {

QFont font(double size);
// ascent + descent + leading, rounded up.
double lineHeight(double size);
double ascent(double size);
// The text split at every line feed; empty pieces kept (the empty text is one empty line).
QStringList lines(const QString& text);
// Width: the widest line (at least half the font size) rounded up; height: lines × line height.
ShotSize size(const QString& text, double fontSize);
// The typographic width of one line.
double lineWidth(const QString& line, double size);

} // namespace TextMetrics

// The measure the logic uses for text marks.
class FontTextMeasure final : public TextMeasure {
public:
    ShotSize size(const std::string& text, double fontSize) const override;
    static const FontTextMeasure& shared();
};

} // namespace tocka
