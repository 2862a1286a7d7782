/*
 * Draws a screenshot document into a widget and turns mouse and key events into changes of the
 * editor model, which holds the document, tool, selection and undo gestures. Three coordinate
 * spaces meet here: widget pixels, canvas pixels (widget pixels times the scale over the zoom) and
 * image pixels (canvas pixels less the offset of the image in its frame). A press may open a
 * gesture and a drag, moves rewrite the document, and the release ends or cancels that gesture.
 * While a drag runs, paintEvent reuses cached layers for the marks that stand still. Text is typed
 * in a child field laid over the picture and reaches the document when the editing ends with a
 * commit.
 */
#include "app/tools/screenshot_studio/screenshot_canvas.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextEdit>

#include "core/click/ripple_look.h"
#include "render/screenshot/screenshot_renderer.h"
#include "render/screenshot/text_metrics.h"

namespace tocka {

namespace {

// How far a click may miss a mark and still hit it, on screen; tolerance() turns it into image
// pixels.
constexpr double kToleranceScreenPoints = 4;
// Taken once from the visible width and once from the height, so a fitted picture leaves 32 pixels
// free in each direction.
constexpr double kFitMargin = 32;

bool commandHeld(Qt::KeyboardModifiers modifiers) { return modifiers & Qt::ControlModifier; }

} // namespace

// Registers with the model as its canvas, so the model must outlive this widget: the destructor
// calls it again. With mouse tracking off, move events arrive only while a button is held.
ScreenshotCanvas::ScreenshotCanvas(ScreenshotEditorModel& model, QScrollArea& scroll, QWidget* parent)
    : QWidget(parent), model_(model), scroll_(scroll) {
    setAccessibleName(QStringLiteral("Screenshot canvas"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    model_.setCanvas(this);
    viewport_ = scroll_.viewport();
    viewport_->installEventFilter(this);
    resizeToZoom();
    updateCursor();
    connect(&model_, &ScreenshotEditorModel::changed, this, [this] { updateCursor(); });
}

ScreenshotCanvas::~ScreenshotCanvas() {
    // Another canvas may have registered since, and its registration must stay.
    if (model_.canvas() == this) model_.setCanvas(nullptr);
}

// With a stroke of 2 points at scale 2 the floor wins: max(10, 14) × 2 = 28 pixels. A stroke of 4
// gives 20 × 2 = 40.
double ScreenshotCanvas::defaultTextSize() const { return std::max(5 * model_.strokePoints(), 14.0) * model_.scale(); }

// A canvas 1600 pixels wide at scale 2 and zoom 0.5 becomes 1600 / 2 × 0.5 = 400 widget pixels.
// Each side is at least 1, so the widget never gets an empty size. An open text field is placed
// anew even when the size stays the same, because the image's offset may have changed.
void ScreenshotCanvas::resizeToZoom() {
    const FrameLayout layout = currentLayout();
    const QSize size(std::max(1, int(std::lround(layout.canvasSize.width / model_.scale() * zoom_))),
                     std::max(1, int(std::lround(layout.canvasSize.height / model_.scale() * zoom_))));
    if (size != this->size()) resize(size);
    layoutTextField();
}

// Turns fitting on, so the event filter calls this again whenever the viewport is resized.
void ScreenshotCanvas::zoomToFit() {
    fitting_ = true;
    const FrameLayout layout = currentLayout();
    const QSize available = scroll_.viewport()->size();
    // The sizes are in points, as at zoom 1. The final 1 is the limit that keeps a small picture
    // from being enlarged.
    const double fit = ScreenshotGeometry::fitScale(layout.canvasSize.width / model_.scale(),
                                                    layout.canvasSize.height / model_.scale(),
                                                    available.width() - kFitMargin, available.height() - kFitMargin, 1);
    zoom_ = std::clamp(fit, kMinimumZoom, kMaximumZoom);
    resizeToZoom();
    update();
}

// Leaves the fitting flag alone: while it is on, the next viewport resize or layout change fits
// the picture again and replaces this zoom. A caller that wants the zoom to last turns fitting off
// with setFitting.
void ScreenshotCanvas::setZoom(double zoom, bool keepCentre) {
    const double next = std::clamp(zoom, kMinimumZoom, kMaximumZoom);
    QScrollBar* h = scroll_.horizontalScrollBar();
    QScrollBar* v = scroll_.verticalScrollBar();
    const QSize view = scroll_.viewport()->size();
    // The point in the middle of the view, as fractions of the canvas.
    const double fx = width() > 0 ? (h->value() + view.width() / 2.0 - std::max(0, (view.width() - width()) / 2)) / width() : 0.5;
    // A canvas smaller than the view has an empty band before it, which is subtracted. For a side
    // of 400 in a view of 1000 with the bar at 0: (0 + 500 - 300) / 400 = 0.5, the canvas's
    // middle.
    const double fy = height() > 0 ? (v->value() + view.height() / 2.0 - std::max(0, (view.height() - height()) / 2)) / height() : 0.5;
    // Both fractions have to be taken before this point, since resizeToZoom changes the width and
    // height they are measured against.
    zoom_ = next;
    resizeToZoom();
    if (keepCentre) {
        // With a fraction of 0.5, a new width of 2000 and a view of 1000, the bar goes to 1000 -
        // 500 = 500. The bar itself holds values outside its range to the nearest end.
        h->setValue(int(std::lround(fx * width() - view.width() / 2.0)));
        v->setValue(int(std::lround(fy * height() - view.height() / 2.0)));
    }
    update();
}

// At scale 2 and zoom 0.5 a widget pixel covers 4 canvas pixels, so x = 100 is canvas 400, and
// with the image starting at 64 the result is 336. Unclamped points may be negative or lie past
// the image, in the frame's padding.
ShotPoint ScreenshotCanvas::imagePoint(QPointF widgetPoint, bool clamped) const {
    const FrameLayout layout = currentLayout();
    const double k = pixelsPerWidgetPixel();
    ShotPoint p{widgetPoint.x() * k - layout.imageRect.x, widgetPoint.y() * k - layout.imageRect.y};
    if (clamped) {
        p.x = std::clamp(p.x, 0.0, double(model_.document().pixelWidth));
        p.y = std::clamp(p.y, 0.0, double(model_.document().pixelHeight));
    }
    return p;
}

// At scale 2 and zoom 0.5 the 4 screen points are 4 × 2 / 0.5 = 16 image pixels. The hit area thus
// feels the same at each zoom.
double ScreenshotCanvas::tolerance() const { return kToleranceScreenPoints * model_.scale() / std::max(zoom_, 0.01); }

// An arrow keeps its length and turns to the nearest multiple of 45°: an offset of (100, 30) is
// about 17°, so it becomes about (104, 0). Other tools take the longer side for both and keep each
// direction: (30, -50) becomes (50, -50). An offset of zero counts as positive.
ShotPoint ScreenshotCanvas::constrainedPoint(AnnotationTool tool, ShotPoint start, ShotPoint current) {
    const double dx = current.x - start.x, dy = current.y - start.y;
    if (tool == AnnotationTool::arrow) {
        const double length = std::hypot(dx, dy);
        const double quarter = M_PI / 4;
        const double angle = std::round(std::atan2(dy, dx) / quarter) * quarter;
        return {start.x + length * std::cos(angle), start.y + length * std::sin(angle)};
    }
    const double side = std::max(std::abs(dx), std::abs(dy));
    return {start.x + (dx < 0 ? -side : side), start.y + (dy < 0 ? -side : side)};
}

void ScreenshotCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const double k = pixelsPerWidgetPixel();
    // Has to run before the painter is scaled, because the cached layers are drawn in widget
    // coordinates. On false nothing has been painted and the whole document is drawn below.
    const bool fromDragPicture = paintDragFrame(painter, event->rect());
    painter.scale(1 / k, 1 / k);
    if (!fromDragPicture) {
        HiddenMarks hidden;
        // The field shows this text in the mark's place; drawn here too, it would appear twice.
        if (textEdit_) hidden.insert(textEdit_->id);
        ScreenshotRenderer::draw(painter, model_.base(), model_.document(), model_.redactionEffects(), hidden);
    }

    const std::optional<Uuid>& selected = model_.selection();
    // No outline is drawn while a text is typed, though an edited mark stays selected.
    if (!selected || textEdit_) return;
    const Annotation* mark = model_.document().annotation(*selected);
    if (!mark) return;
    const FrameLayout layout = currentLayout();
    const double onScreen = model_.scale() / std::max(zoom_, 0.01); // canvas pixels per screen point
    // Multiplying by onScreen keeps the gap and the pen widths constant on screen: at scale 2 and
    // zoom 0.5 a gap of 4 points is 16 canvas pixels.
    const ShotRect r = mark->bounds(&FontTextMeasure::shared()).grown(4 * onScreen);
    const QRectF outline(r.x + layout.imageRect.x, r.y + layout.imageRect.y, r.width, r.height);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // The solid white line goes first, so the gaps between the coloured dashes show white and the
    // outline stands out on dark and light pictures.
    painter.setPen(QPen(Qt::white, 1.5 * onScreen));
    painter.drawRect(outline);
    QPen dashed(ScreenshotRenderer::color(Brand::cobalt), 1.5 * onScreen);
    dashed.setDashPattern({5 / 1.5, 4 / 1.5}); // in pen widths: 5 and 4 screen points
    painter.setPen(dashed);
    painter.drawRect(outline);
}

namespace {

// The order the renderer paints in: redactions, then the spotlights' dimming, then the rest.
int canvasPaintPass(const Annotation& mark) {
    if (mark.is<RedactMark>()) return 0;
    if (mark.is<SpotlightMark>()) return 1;
    return 2;
}

// Rounds up so that a fractional ratio still covers the last widget pixel: 101 at 1.5 needs 152.
// With the ratio set on the image, painters on it work in widget coordinates. The image is null
// when it could not be allocated, and otherwise has to be filled, since a new QImage holds
// undefined pixels.
QImage canvasLayer(QSize size, double ratio) {
    QImage layer(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return layer;
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    return layer;
}

} // namespace

// Paints three layers in order: the kept picture below, the live marks, then the kept picture
// above. The kept ones are built on the first frame of a drag and again when something they show
// changes. Calls without a drag drop them.
bool ScreenshotCanvas::paintDragFrame(QPainter& painter, const QRect& exposed) {
    if (!drag_ || textEdit_ || !painter.device()) {
        dragPicture_.reset();
        return false;
    }
    const ScreenshotDocument& document = model_.document();
    const Annotation* dragged = document.annotation(drag_->id);
    if (!dragged) {
        dragPicture_.reset();
        return false;
    }
    // Which marks move (live), and which are painted after them (above); the rest stay below.
    const int draggedPass = canvasPaintPass(*dragged);
    // These pointers lead into the model's document and are used within this one call; the kept
    // picture stores ids and copies instead.
    std::vector<const Annotation*> live, above;
    std::vector<Uuid> liveIds;
    ScreenshotDocument others = document;
    // Emptying a copy keeps the document's other fields, so a change to those also shows up when
    // the kept picture is compared.
    others.annotations.clear();
    bool afterDragged = false;
    for (const Annotation& mark : document.annotations) {
        const int pass = canvasPaintPass(mark);
        // Dragging one spotlight makes all of them live.
        if (&mark == dragged || (draggedPass == 1 && pass == 1)) {
            afterDragged = afterDragged || &mark == dragged;
            live.push_back(&mark);
            liveIds.push_back(mark.id);
            continue;
        }
        others.annotations.push_back(mark);
        // For a redaction R, a spotlight S and arrows A and B in that order, dragging A leaves R
        // and S below and puts B above. Dragging R puts S, A and B above, since their passes come
        // later.
        if (pass > draggedPass || (pass == draggedPass && afterDragged)) above.push_back(&mark);
    }

    const double ratio = painter.device()->devicePixelRatioF();
    const RedactionImages* effects = model_.redactionEffects();
    const double k = pixelsPerWidgetPixel();
    // Each value that shapes the still layers is compared. The dragged mark is absent from
    // `others`, so moving it does not discard them, while an edit to another mark does. The
    // effects are compared by address, not by content.
    const bool kept = dragPicture_ && dragPicture_->zoom == zoom_ && dragPicture_->ratio == ratio &&
                      dragPicture_->size == size() && dragPicture_->baseKey == model_.base().cacheKey() &&
                      dragPicture_->effects == effects && dragPicture_->live == liveIds && dragPicture_->others == others;
    if (!kept) {
        DragPicture picture{std::move(others), std::move(liveIds), zoom_, ratio, size(), model_.base().cacheKey(),
                            effects, canvasLayer(size(), ratio), QImage()};
        // Without memory for the layer the frame falls back to the full drawing in paintEvent.
        if (picture.below.isNull()) {
            dragPicture_.reset();
            return false;
        }
        // The marks above are hidden here as well, or they would be painted both under and over
        // the moving mark.
        HiddenMarks hidden;
        for (const Annotation* mark : live) hidden.insert(mark->id);
        for (const Annotation* mark : above) hidden.insert(mark->id);
        QPainter below(&picture.below);
        below.scale(1 / k, 1 / k);
        ScreenshotRenderer::draw(below, model_.base(), document, effects, hidden);
        below.end();
        if (!above.empty()) {
            picture.above = canvasLayer(size(), ratio);
            QPainter over(&picture.above);
            over.scale(1 / k, 1 / k);
            ScreenshotRenderer::drawMarks(over, document, above, effects);
        }
        dragPicture_ = std::move(picture);
    }
    // This clip is set outside the save and restore below, so it also holds for the selection
    // outline that paintEvent draws afterwards.
    painter.setClipRect(exposed, Qt::IntersectClip);
    painter.drawImage(QPointF(0, 0), dragPicture_->below);
    painter.save();
    // The scale applies to the live marks alone and is undone for the upper layer, which is in
    // widget coordinates, and for paintEvent, which sets its own scale next.
    painter.scale(1 / k, 1 / k);
    ScreenshotRenderer::drawMarks(painter, document, live, effects);
    painter.restore();
    if (!dragPicture_->above.isNull()) painter.drawImage(QPointF(0, 0), dragPicture_->above);
    return true;
}

// Must reach at least as far as the mark's painting does, or a drag leaves traces behind. With a
// line width of 6 and one canvas pixel per screen point the reach is 18 + 8 = 26. If the renderer
// paints further out, this has to grow too.
QRect ScreenshotCanvas::paintedArea(const Annotation& mark) const {
    const double onScreen = model_.scale() / std::max(zoom_, 0.01); // canvas pixels per screen point
    // Shadows, arrow heads and strokes reach past the bounds by a few line widths; a text's
    // shadow by up to its font size; the selection outline by 5.5 screen points.
    double reach = 3 * mark.lineWidth + 8 * onScreen;
    if (const auto* text = std::get_if<TextMark>(&mark.shape)) reach += 1.5 * text->fontSize;
    if (mark.is<StepMark>()) reach += 0.35 * Annotation::stepDiameter(mark.lineWidth);
    const ShotRect r = mark.bounds(&FontTextMeasure::shared()).grown(reach);
    const FrameLayout layout = currentLayout();
    const double k = pixelsPerWidgetPixel();
    // From canvas pixels back to widget pixels. The rectangle is rounded outwards, and two more
    // pixels cover soft edges.
    return QRectF((r.x + layout.imageRect.x) / k, (r.y + layout.imageRect.y) / k, r.width / k, r.height / k)
        .toAlignedRect()
        .adjusted(-2, -2, 2, 2);
}

void ScreenshotCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    press(event, false);
}

// Qt sends the second press of a quick pair as this event in place of a press, so it goes the same
// way; otherwise two fast clicks would place only one step mark.
void ScreenshotCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    press(event, true);
}

void ScreenshotCanvas::press(QMouseEvent* event, bool doubleClick) {
    // Comes first because a commit can change the document and the selection, and the hit tests
    // below must see the result.
    endTextEditing(true);
    setFocus(Qt::MouseFocusReason);
    // The clamped point keeps new marks starting inside the image. The unclamped one serves hit
    // tests, so the part of a mark that hangs over the image's edge can still be grabbed.
    const ShotPoint p = imagePoint(event->position(), true);
    const ShotPoint q = imagePoint(event->position(), false);
    const AnnotationTool tool = model_.tool();
    const TextMeasure* measure = &FontTextMeasure::shared();

    if (tool == AnnotationTool::select || commandHeld(event->modifiers())) {
        const std::optional<Uuid> hit = model_.document().hitTest(q, tolerance(), measure);
        if (!hit) {
            model_.setSelection(std::nullopt);
            return;
        }
        model_.setSelection(*hit);
        const Annotation* mark = model_.document().annotation(*hit);
        if (doubleClick && mark && mark->is<TextMark>()) {
            beginEditingText(*hit);
            return;
        }
        // Opened after the text case has returned, because only a drag's release closes the
        // gesture. Even a click without movement sets the drag, so that release finds it.
        model_.beginGesture();
        drag_ = Drag{Drag::Kind::move, *hit, q};
        return;
    }
    if (AnnotationTools::createsByDragging(tool)) {
        std::optional<Annotation> mark = model_.makeAnnotation(tool, p);
        // Returning before the gesture begins leaves none open, since no drag would be there to
        // end it.
        if (!mark) return;
        model_.beginGesture();
        // Taken now, because the mark is moved into the document two lines on.
        const Uuid id = mark->id;
        ScreenshotDocument next = model_.document();
        next.add(std::move(*mark));
        model_.setDocument(std::move(next));
        model_.setSelection(id);
        drag_ = Drag{Drag::Kind::create, id, p};
        return;
    }
    if (tool == AnnotationTool::text) {
        // A click on a text edits it. A click on empty canvas or on another kind of mark starts a
        // new text there.
        const std::optional<Uuid> hit = model_.document().hitTest(q, tolerance(), measure);
        const Annotation* mark = hit ? model_.document().annotation(*hit) : nullptr;
        if (mark && mark->is<TextMark>()) beginEditingText(*hit);
        else beginNewText(p);
        return;
    }
    // Step and ripple: placed by a click, one undo step.
    std::optional<Annotation> mark = model_.makeAnnotation(tool, p);
    if (!mark) return;
    const Uuid id = mark->id;
    model_.mutate([&](ScreenshotDocument& doc) { doc.add(*mark); });
    model_.setSelection(id);
}

void ScreenshotCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!drag_) return;
    // Only where the mark was and where it is now is painted again (a spotlight dims the whole
    // image, so moving one repaints everything).
    const Annotation* before = model_.document().annotation(drag_->id);
    const bool everywhere = !before || before->is<SpotlightMark>();
    // Measured before setDocument, which replaces the document that `before` points into.
    QRect dirty = before ? paintedArea(*before) : QRect();
    ScreenshotDocument next = model_.document();
    if (drag_->kind == Drag::Kind::move) {
        const ShotPoint c = imagePoint(event->position(), false);
        next.move(drag_->id, c.x - drag_->point.x, c.y - drag_->point.y);
        // The move is relative to the last event: a pointer going from 100 to 110 to 125 shifts
        // the mark by 10, then by 15. Without this line the second shift would be 25.
        drag_->point = c;
    } else {
        ShotPoint c = imagePoint(event->position(), true);
        if (event->modifiers() & Qt::ShiftModifier) c = constrainedPoint(model_.tool(), drag_->point, c);
        // For a new mark the start stays fixed and the shape is derived from start and current
        // point each time, so nothing accumulates between events.
        const ShotPoint start = drag_->point;
        next.update(drag_->id, [&](Annotation& mark) { mark.reshape(start, c); });
    }
    // Read by documentChanged while setDocument runs: it skips the full repaint, and the area
    // gathered here is updated instead.
    draggingEdit_ = true;
    model_.setDocument(std::move(next));
    draggingEdit_ = false;
    if (const Annotation* after = model_.document().annotation(drag_->id)) dirty |= paintedArea(*after);
    if (everywhere) update();
    else update(dirty);
}

void ScreenshotCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !drag_) return;
    // Copied because the drag is cleared first; a repaint from then on draws the whole document
    // and not the kept layers.
    const Drag done = *drag_;
    drag_.reset();
    dragPicture_.reset();
    update();
    if (done.kind == Drag::Kind::move) {
        model_.endGesture();
        return;
    }
    const Annotation* mark = model_.document().annotation(done.id);
    // A new mark that is missing or degenerate cancels the gesture, and the selection that named
    // it is dropped with it.
    if (mark && !mark->isDegenerate()) {
        model_.endGesture();
    } else {
        model_.cancelGesture();
        model_.setSelection(std::nullopt);
    }
}

void ScreenshotCanvas::keyPressEvent(QKeyEvent* event) {
    // One point, or ten with Shift, in image pixels: at scale 2 that is 2 or 20.
    const double step = ((event->modifiers() & Qt::ShiftModifier) ? 10 : 1) * model_.scale();
    auto nudge = [&](double dx, double dy) {
        if (const std::optional<Uuid> id = model_.selection())
            model_.mutate([&](ScreenshotDocument& doc) { doc.move(*id, dx, dy); });
    };
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace: model_.deleteSelection(); return;
    case Qt::Key_Escape:
        // A selection is let go first; with none, Escape goes on to the window (which closes).
        if (model_.selection()) {
            model_.setSelection(std::nullopt);
            return;
        }
        event->ignore();
        return;
    case Qt::Key_Left: nudge(-step, 0); return;
    case Qt::Key_Right: nudge(step, 0); return;
    case Qt::Key_Down: nudge(0, step); return;
    case Qt::Key_Up: nudge(0, -step); return;
    default: break;
    }
    // Shift is let through and the text lowered, so a capital letter picks the same tool.
    // Combinations with Ctrl, Alt or Meta go on to the base class.
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        const QString text = event->text().toLower();
        // Exactly one ASCII character, so the cast to char below loses nothing.
        if (text.size() == 1 && text[0].unicode() < 128)
            if (const std::optional<AnnotationTool> tool = AnnotationTools::forKey(char(text[0].unicode()))) {
                model_.selectTool(*tool);
                return;
            }
    }
    QWidget::keyPressEvent(event);
}

void ScreenshotCanvas::updateCursor() {
    switch (model_.tool()) {
    case AnnotationTool::select: setCursor(Qt::ArrowCursor); break;
    case AnnotationTool::text: setCursor(Qt::IBeamCursor); break;
    default: setCursor(Qt::CrossCursor); break;
    }
}

void ScreenshotCanvas::documentChanged(bool layoutChanged) {
    // A layout change alters the canvas size, so it is handled even during a drag; the drag's
    // shortcut applies to other changes only.
    if (layoutChanged) {
        if (fitting_) zoomToFit();
        else resizeToZoom();
    } else if (draggingEdit_) {
        return; // the drag repaints the area it changed itself
    }
    update();
}

// ------------------------------------------------------------------------------ inline text

void ScreenshotCanvas::beginNewText(ShotPoint p) {
    const double size = defaultTextSize();
    // Raised by half a line so the first line is centred on the click, but not above the image:
    // with a line height of 40 a click at y = 100 gives 80, one at y = 10 gives 0.
    const ShotPoint origin{p.x, std::max(p.y - 0.5 * TextMetrics::lineHeight(size), 0.0)};
    // The id is chosen now, but the document gets a mark with it only when a text that is not
    // blank is committed.
    textEdit_ = TextEdit{Uuid::random(), true, origin};
    openTextField(QString(), model_.color(), size);
}

// Does nothing if the id is gone or is not a text. The mark stays in the document, hidden by
// paintEvent, so giving up the edit needs no restoring.
void ScreenshotCanvas::beginEditingText(const Uuid& id) {
    const Annotation* mark = model_.document().annotation(id);
    const auto* text = mark ? std::get_if<TextMark>(&mark->shape) : nullptr;
    if (!text) return;
    model_.setSelection(id);
    textEdit_ = TextEdit{id, false, text->origin};
    openTextField(QString::fromStdString(text->string), mark->color, text->fontSize);
}

// The caller sets textEdit_ first, since layoutTextField takes the position from it. The starting
// text is set before textChanged is connected, and the field is laid out once through
// applyFieldStyle.
void ScreenshotCanvas::openTextField(const QString& text, const std::string& color, double fontSize) {
    auto* field = new QTextEdit(this);
    field->setAccessibleName(QStringLiteral("Text mark"));
    field->setFrameShape(QFrame::NoFrame);
    field->setAcceptRichText(false);
    field->setLineWrapMode(QTextEdit::NoWrap);
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setAttribute(Qt::WA_TranslucentBackground);
    field->viewport()->setAutoFillBackground(false);
    field->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    // The default margin would shift the letters away from where the mark draws them.
    field->document()->setDocumentMargin(0);
    field->setPlainText(text);
    field->installEventFilter(this);
    // Has to precede applyFieldStyle, which returns at once without a field.
    field_ = field;
    applyFieldStyle(fontSize, color);
    connect(field, &QTextEdit::textChanged, this, [this] { layoutTextField(); });
    field->show();
    field->setFocus(Qt::OtherFocusReason);
    field->moveCursor(QTextCursor::End);
    // Matched by the call with false in endTextEditing.
    model_.setEditingText(true);
    update();
}

double ScreenshotCanvas::fieldFontSize() const { return fieldSize_ > 0 ? fieldSize_ : defaultTextSize(); }

void ScreenshotCanvas::refreshTextField() {
    // Asked after the model restyled: the field takes the model's size and colour.
    if (field_) applyFieldStyle(defaultTextSize(), model_.color());
}

// The size is kept in image pixels, as the committed mark needs it, and divided for the widget's
// font: 28 at scale 2 and zoom 1 is shown as 14.
void ScreenshotCanvas::applyFieldStyle(double fontSize, const std::string& color) {
    if (!field_) return;
    fieldSize_ = fontSize;
    fieldColor_ = color;
    QFont font = TextMetrics::font(fieldFontSize() / pixelsPerWidgetPixel());
    field_->setFont(font);
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Text, ScreenshotRenderer::color(fieldColor_));
    field_->setPalette(palette);
    layoutTextField();
}

void ScreenshotCanvas::layoutTextField() {
    if (!field_ || !textEdit_) return;
    const double s = fieldFontSize();
    // The extra space leaves room for the caret after the last letter; an empty field gets two so
    // that it has some width.
    const QString measured = field_->toPlainText() + (field_->toPlainText().isEmpty() ? QStringLiteral("  ") : QStringLiteral(" "));
    const ShotSize size = TextMetrics::size(measured, s);
    // The padding follows the font size: 28 gives 4, so the field starts 4 left of and 2 above the
    // text's origin and is 16 wider and 8 higher than the measured text. The contents margins
    // match those two offsets.
    const double p = s / 7;
    const FrameLayout layout = currentLayout();
    const double k = pixelsPerWidgetPixel();
    const QRectF frame((textEdit_->origin.x + layout.imageRect.x - p) / k, (textEdit_->origin.y + layout.imageRect.y - 0.5 * p) / k,
                       (size.width + 4 * p) / k, (size.height + 2 * p) / k);
    field_->setGeometry(frame.toAlignedRect());
    field_->setContentsMargins(int(std::lround(p / k)), int(std::lround(0.5 * p / k)), 0, 0);
}

bool ScreenshotCanvas::eventFilter(QObject* watched, QEvent* event) {
    // Compared with the pointer kept: the scroll area may be part way through its destruction.
    if (watched == viewport_ && event->type() == QEvent::Resize && fitting_) {
        zoomToFit();
        return false;
    }
    if (field_ && watched == field_.data()) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Enter with Alt or Shift breaks the line, and plain Enter commits. Returning true
            // keeps the field from handling the key as well.
            if (enter && (key->modifiers() & (Qt::AltModifier | Qt::ShiftModifier))) {
                field_->insertPlainText(QStringLiteral("\n"));
                return true;
            }
            if (enter) {
                endTextEditing(true);
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                endTextEditing(false);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Queued because the field is still handling this event, and ending the edit hides it
            // and moves the focus. If the edit has ended by the time the call runs, endTextEditing
            // returns at its first line.
            QMetaObject::invokeMethod(this, [this] { endTextEditing(true); }, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ScreenshotCanvas::endTextEditing(bool commit) {
    if (!textEdit_ || !field_) return;
    const TextEdit edit = *textEdit_;
    QTextEdit* field = field_;
    // Cleared before the calls below, since hiding the field, moving the focus or changing the
    // model may lead back here; a second entry then finds nothing to end.
    textEdit_.reset();
    field_ = nullptr;
    const std::string text = field->toPlainText().toStdString();
    const double fontSize = fieldFontSize();
    // Stored as an upper-case #RRGGBB string, without alpha.
    const std::string color = ScreenshotRenderer::color(fieldColor_).name(QColor::HexRgb).toUpper().toStdString();
    field->removeEventFilter(this);
    field->hide();
    // Not deleted directly, because the call may come from the field's own key event, which is
    // still being delivered.
    field->deleteLater();
    model_.setEditingText(false);
    setFocus(Qt::OtherFocusReason);
    if (commit) {
        const bool blank = TextMark{{}, text, 0}.isDegenerate();
        // Four cases: a new text is added, an existing one updated, an existing one left blank is
        // removed, and a new blank one falls through with the document untouched.
        if (edit.isNew && !blank) {
            const double lineWidth = model_.strokePoints() * model_.scale();
            model_.mutate([&](ScreenshotDocument& doc) {
                doc.add(Annotation{edit.id, TextMark{edit.origin, text, fontSize}, color, lineWidth});
            });
            model_.setSelection(edit.id);
        } else if (!edit.isNew && blank) {
            model_.mutate([&](ScreenshotDocument& doc) { doc.remove(edit.id); });
            model_.setSelection(std::nullopt);
        } else if (!edit.isNew) {
            model_.mutate([&](ScreenshotDocument& doc) {
                // Only the shape and colour are replaced; the line width is not assigned.
                doc.update(edit.id, [&](Annotation& mark) {
                    mark.shape = TextMark{edit.origin, text, fontSize};
                    mark.color = color;
                });
            });
        }
    }
    // Needed after a cancel too, as the mark hidden during the edit has to be drawn again.
    update();
}

} // namespace tocka
