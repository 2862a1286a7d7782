#pragma once
// The one factory from an editor tool to a new mark: a fresh id, the editor's colour, a line
// width of the stroke in points times the scale, and the tool's own starting geometry at the
// press point (a rectangle there has zero size until the drag widens it). Select and text make
// nothing here: text marks come from the canvas's inline field.

#include <optional>
#include <string>

#include "core/click/ripple_look.h"
#include "core/screenshot/screenshot_document.h"

namespace tocka {

struct NewMarkStyle {
    std::string color;
    double strokePoints = 4;
    double scale = 1;       // pixels per point of the capture
    RippleSettings ripple;  // the click ripple's look, for ripple marks
};

std::optional<Annotation> makeAnnotation(AnnotationTool tool, ShotPoint p, const ScreenshotDocument& document,
                                         const NewMarkStyle& style);

} // namespace tocka
