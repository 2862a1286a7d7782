#pragma once
// How the logic learns the size of a text mark without knowing fonts: the drawing layer measures
// (the bold annotation font, one line per line feed) and hands its answer through this interface.

#include <string>

#include "core/screenshot/screenshot_geometry.h"

namespace tocka {

class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    // The width and height a text mark of `text` at `fontSize` pixels occupies: the widest line
    // rounded up (at least half the font size) by the number of lines times the line height.
    virtual ShotSize size(const std::string& text, double fontSize) const = 0;
};

} // namespace tocka
