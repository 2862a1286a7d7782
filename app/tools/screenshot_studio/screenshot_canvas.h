#pragma once
// The editing surface of a screenshot editor: shows the document exactly as it exports (the
// renderer's draw), zooms (0.05...8, fitting the window until the user zooms), and turns the
// pointer and keys into edits of the model: marks are created by dragging or clicking with the
// tool, selected and moved with the select tool (or Ctrl-click under any tool), nudged with the
// arrow keys, deleted, and texts typed in place in a field that looks like the mark.
//
// Coordinates: the widget shows the canvas at `zoom` × its size in points (pixels ÷ scale);
// marks are in image pixels (canvas pixels minus the frame's padding). Main thread only.

#include <optional>

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include "app/tools/screenshot_studio/screenshot_editor_model.h"

#include <QTextEdit>

namespace tocka {

class ScreenshotCanvas final : public QWidget, public EditorCanvasHooks {
    Q_OBJECT
public:
    static constexpr double kMinimumZoom = 0.05;
    static constexpr double kMaximumZoom = 8;

    ScreenshotCanvas(ScreenshotEditorModel& model, QScrollArea& scroll, QWidget* parent = nullptr);
    ~ScreenshotCanvas() override;

    double zoom() const { return zoom_; }
    bool fitting() const { return fitting_; }
    // Fits the picture into the visible area (never enlarging it) and keeps fitting on resizes.
    void zoomToFit();
    // Sets the zoom (held to its range), keeping the middle of the visible area in the middle.
    void setZoom(double zoom, bool keepCentre = true);
    void setFitting(bool fitting) { fitting_ = fitting; }

    // The inline text field while a text is typed, else null.
    QTextEdit* textField() const { return field_; }

    // EditorCanvasHooks
    void endTextEditing(bool commit) override;
    void documentChanged(bool layoutChanged) override;
    void refreshTextField() override;
    void redraw() override { update(); }

    // The default size of a new text in pixels: max(5 × stroke, 14) × scale.
    double defaultTextSize() const;
    // Shift held while shaping: arrows snap to 45°, rectangles become squares.
    static ShotPoint constrainedPoint(AnnotationTool tool, ShotPoint start, ShotPoint current);
    // The widget area a mark paints, its shadow and selection outline included: what a drag
    // repaints where the mark was and where it is.
    QRect paintedArea(const Annotation& mark) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Drag {
        enum class Kind { create, move } kind;
        Uuid id;
        ShotPoint point; // create: the clamped start; move: the last unclamped point
    };
    // While a mark is dragged, the picture without it is kept at the device's resolution, so a
    // frame blits that and paints only the moving mark. `live` are the marks repainted each
    // frame (the dragged one; every spotlight when a spotlight is dragged, as they dim together);
    // `above` holds the marks painted after them, laid over the live ones to keep the order.
    struct DragPicture {
        ScreenshotDocument others; // the document without the live marks, as the layers show it
        std::vector<Uuid> live;
        double zoom = 0;
        double ratio = 0;
        QSize size;
        qint64 baseKey = 0;
        const RedactionImages* effects = nullptr;
        QImage below;
        QImage above; // null when no mark is painted after the live ones
    };
    struct TextEdit {
        Uuid id;
        bool isNew = true;
        ShotPoint origin;
    };

    FrameLayout currentLayout() const { return model_.document().layout(true); }
    // Canvas pixels per widget pixel.
    double pixelsPerWidgetPixel() const { return model_.scale() / zoom_; }
    ShotPoint imagePoint(QPointF widgetPoint, bool clamped) const;
    double tolerance() const;
    void resizeToZoom();
    // Paints a frame from the drag's kept picture; false when no drag picture applies.
    bool paintDragFrame(QPainter& painter, const QRect& exposed);
    void press(QMouseEvent* event, bool doubleClick);
    void updateCursor();
    void beginNewText(ShotPoint p);
    void beginEditingText(const Uuid& id);
    void openTextField(const QString& text, const std::string& color, double fontSize);
    void applyFieldStyle(double fontSize, const std::string& color);
    void layoutTextField();
    double fieldFontSize() const;

    ScreenshotEditorModel& model_;
    QScrollArea& scroll_;
    QWidget* viewport_ = nullptr; // the scroll area's viewport, whose resizes refit a fitted view
    double zoom_ = 1;
    bool fitting_ = true;
    std::optional<Drag> drag_;
    std::optional<DragPicture> dragPicture_;
    bool draggingEdit_ = false; // a drag is changing the document: it repaints only what moved
    std::optional<TextEdit> textEdit_;
    QPointer<QTextEdit> field_;
    double fieldSize_ = 0;
    std::string fieldColor_;
};

} // namespace tocka
