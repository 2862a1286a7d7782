#pragma once
// The font of every text mark, step number and inline text field, and the size of a multi-line
// text in it. The font is DejaVu Sans Bold, loaded from its file so every machine measures and
// draws alike; when the file is missing, the default sans in bold (one log line says so).
// Sizes are pixels. Needs a QGuiApplication.

#include <memory>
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

// The measure the logic uses for text marks. Laying a text out is slow next to everything else
// a hit test does, so each (text, font size) is measured once and remembered: a mark whose text
// or size changes is simply a new key. The memory is bounded (cleared when it grows past a few
// thousand texts) and safe to use from any thread.
class FontTextMeasure final : public TextMeasure {
public:
    FontTextMeasure();
    ~FontTextMeasure() override;
    ShotSize size(const std::string& text, double fontSize) const override;
    static const FontTextMeasure& shared();

private:
    struct Memory;
    std::unique_ptr<Memory> memory_;
};

} // namespace tocka
