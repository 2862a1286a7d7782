/*
 * Starts each mark as an arrow with its id, colour and line width set, then lets the tool's case
 * replace the shape.
 */
#include "core/screenshot/make_annotation.h"

#include <algorithm>

namespace tocka {

std::optional<Annotation> makeAnnotation(AnnotationTool tool, ShotPoint p, const ScreenshotDocument& document,
                                         const NewMarkStyle& style) {
    const ShotRect at{p.x, p.y, 0, 0};
    Annotation mark{Uuid::random(), ArrowMark{p, p}, style.color, style.strokePoints * style.scale};
    switch (tool) {
    case AnnotationTool::select:
    case AnnotationTool::text: return std::nullopt;
    // The starting shape is already right: an arrow with both ends at the press point.
    case AnnotationTool::arrow: break;
    case AnnotationTool::box: mark.shape = BoxMark{at, 6 * style.scale}; break;
    case AnnotationTool::blur: mark.shape = RedactMark{at, false}; break;
    case AnnotationTool::pixelate: mark.shape = RedactMark{at, true}; break;
    // The document is only asked for the number; adding the mark to it is left to the caller.
    case AnnotationTool::step: mark.shape = StepMark{p, document.nextStepNumber()}; break;
    case AnnotationTool::spotlight: mark.shape = SpotlightMark{at}; break;
    case AnnotationTool::ripple:
        // The lower limits apply in points, before scaling: size 10 at scale 2 gives 24 × 2 = 48
        // pixels. The ripple's own line weight replaces the stroke width.
        mark.shape = RippleMark{p, style.ripple.style, std::max(style.ripple.size, 24.0) * style.scale};
        mark.lineWidth = std::max(style.ripple.lineWeight, 1.0) * style.scale;
        break;
    }
    return mark;
}

} // namespace tocka
