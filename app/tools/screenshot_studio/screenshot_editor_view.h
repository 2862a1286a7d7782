#pragma once
// The content of a screenshot editor window: the toolbar (tools, colours, stroke, undo, redo,
// delete) above the canvas and the export bar (frame, frame style, zoom, the toast, the export
// preset, Drag, Copy, Save) below it, all driven by one editor model. Ctrl stands for the
// Command key of the shortcuts: Ctrl+Z, Ctrl+Shift+Z, Ctrl+-, Ctrl+0, Ctrl+=, Ctrl+C, Ctrl+S.
//
// Main thread only.

#include <vector>

#include <QFrame>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include "app/tools/screenshot_studio/screenshot_editor_model.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;

namespace tocka {

class ElidedLabel;
class ScreenshotCanvas;
class SliderRow;

// The frame style popover: presets, colours, fill, padding, corner radius and shadow. While it
// is shown its changes are one gesture, so closing it makes them one undo step.
class FrameSettingsPopup final : public QFrame {
    Q_OBJECT
public:
    explicit FrameSettingsPopup(ScreenshotEditorModel& model, QWidget* parent = nullptr);
    void refresh();

    static QString pointsText(double value);
    static QString shadowText(double value);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ScreenshotEditorModel& model_;
    std::vector<SliderRow*> sliders_;
    QPushButton* color1_ = nullptr;
    QPushButton* color2_ = nullptr;
    QToolButton* gradient_ = nullptr;
    QToolButton* solid_ = nullptr;
};

// "Drag": dragging it starts a drag of the picture as a PNG or JPEG file (and PNG data).
class DragOutHandle final : public QToolButton {
    Q_OBJECT
public:
    explicit DragOutHandle(ScreenshotEditorModel& model, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void startDrag();
    ScreenshotEditorModel& model_;
    QPoint pressedAt_;
    bool pressed_ = false;
};

class ScreenshotEditorView final : public QWidget {
    Q_OBJECT
public:
    static const std::vector<std::string>& swatches();

    explicit ScreenshotEditorView(ScreenshotEditorModel& model, QWidget* parent = nullptr);

    ScreenshotCanvas* canvas() const { return canvas_; }
    void zoomOut();
    void zoomIn();
    void zoomToFit();
    void actualSize();

private:
    QWidget* makeToolbar();
    QWidget* makeExportBar();
    void refresh();
    void chooseColor();

    ScreenshotEditorModel& model_;
    QScrollArea* scroll_ = nullptr;
    ScreenshotCanvas* canvas_ = nullptr;
    std::vector<QToolButton*> toolButtons_;
    std::vector<QToolButton*> swatchButtons_;
    QSlider* stroke_ = nullptr;
    QLabel* strokeValue_ = nullptr;
    QToolButton* undo_ = nullptr;
    QToolButton* redo_ = nullptr;
    QToolButton* delete_ = nullptr;
    QPushButton* frame_ = nullptr;
    QToolButton* frameStyle_ = nullptr;
    QPointer<FrameSettingsPopup> framePopup_;
    ElidedLabel* toast_ = nullptr;
    QPushButton* show_ = nullptr;
    QToolButton* preset_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace tocka
