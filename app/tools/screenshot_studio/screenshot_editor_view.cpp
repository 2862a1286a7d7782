/*
 * Builds the widgets around the canvas of one editor window: the toolbar above it, the export bar
 * below it, the popup that styles the frame and the handle that drags the picture out. The widgets
 * hold no document state of their own: a click or slider move calls the model, and the model's
 * changed signal makes the view and the popup read the model again. The popup brackets the time it
 * is open with beginGesture and endGesture. The drag handle has the model write a file first and
 * reports back only when a target took the drop.
 */
#include "app/tools/screenshot_studio/screenshot_editor_view.h"

#include <cmath>

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>

#include "app/settings/controls/elided_label.h"
#include "app/settings/controls/slider_row.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/tools/screenshot_studio/screenshot_canvas.h"
#include "core/click/ripple_look.h"
#include "render/screenshot/screenshot_encoder.h"

namespace tocka {

namespace {

// The fixed height matters because a VLine frame expands vertically by default and would fill the
// whole row.
QFrame* barDivider(QWidget* parent, int height) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(height);
    return line;
}

// These buttons show only an icon, so the accessible name is what a screen reader has to announce;
// the tooltip can carry more, such as the shortcut.
QToolButton* symbolButton(const char* symbol, const QString& name, const QString& help, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(SymbolIcon::icon(symbol));
    button->setIconSize(QSize(16, 16));
    button->setAccessibleName(name);
    button->setToolTip(help);
    button->setAutoRaise(true);
    return button;
}

// Draws at twice the logical size for sharp edges on dense screens. With side 16 the pixmap is 32
// by 32 device pixels, but the painter works in 16 by 16 units. The circle spans 0.5 to 15.5, so
// the 1 unit wide outline, centred on that edge, just fits without being clipped.
QIcon swatchIcon(const std::string& hex, int side) {
    QPixmap pixmap(side * 2, side * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(ScreenshotRenderer::color(hex));
    p.setPen(QPen(QColor(0, 0, 0, 64), 1));
    p.drawEllipse(QRectF(0.5, 0.5, side - 1, side - 1));
    return QIcon(pixmap);
}

// Gives "#RRGGBB" in upper case. Alpha is dropped, so a colour picked in a dialog reaches the
// model as opaque.
QString hexOf(const QColor& color) { return color.toRgb().name(QColor::HexRgb).toUpper(); }

} // namespace

// -------------------------------------------------------------------------- FrameSettingsPopup

QString FrameSettingsPopup::pointsText(double value) { return QString::number(std::trunc(value), 'f', 0) + QStringLiteral(" pt"); }
// Exactly zero reads "Off"; other values are cut, not rounded, to whole points, so 12.7 reads "12
// pt".
QString FrameSettingsPopup::shadowText(double value) { return value == 0 ? QStringLiteral("Off") : pointsText(value); }

// Being a Qt::Popup, the frame closes by itself when the user clicks outside it, and that hide is
// what ends the gesture begun in showEvent. The controls are filled from the model at the end of
// the constructor, once they exist.
FrameSettingsPopup::FrameSettingsPopup(ScreenshotEditorModel& model, QWidget* parent)
    : QFrame(parent, Qt::Popup), model_(model) {
    setFrameShape(QFrame::StyledPanel);
    setAccessibleName(QStringLiteral("Frame style"));
    setFixedWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* heading = new QLabel(QStringLiteral("Background"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);

    auto* presets = new QHBoxLayout;
    presets->setSpacing(8);
    // Counts from 1 because the number is spoken to the user: "Backdrop 1", "Backdrop 2" and so
    // on.
    int index = 1;
    for (const BackgroundFrame& preset : BackgroundFrame::presets()) {
        auto* button = new QToolButton(this);
        // 56 device pixels at ratio 2 make a 28 unit square, which is why the gradient, the
        // rectangle and the icon size below are given in units of 28.
        QPixmap pixmap(56, 56);
        pixmap.setDevicePixelRatio(2);
        pixmap.fill(Qt::transparent);
        {
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            QLinearGradient gradient(0, 0, 28, 28);
            gradient.setColorAt(0, ScreenshotRenderer::color(preset.color1));
            // A solid preset puts color1 at both ends, so the same gradient brush paints it flat.
            gradient.setColorAt(1, ScreenshotRenderer::color(
                                       preset.fill == BackgroundFrame::Fill::gradient ? preset.color2 : preset.color1));
            p.setBrush(gradient);
            p.setPen(QPen(QColor(0, 0, 0, 51), 1));
            p.drawRoundedRect(QRectF(0.5, 0.5, 27, 27), 6, 6);
        }
        button->setIcon(QIcon(pixmap));
        button->setIconSize(QSize(28, 28));
        button->setAutoRaise(true);
        button->setAccessibleName(QStringLiteral("Backdrop %1").arg(index++));
        // The handler keeps its own copy of the preset, so it doesn't depend on how long the list
        // from presets() lives.
        connect(button, &QToolButton::clicked, this,
                [this, preset] { model_.applyFrameColors(preset.fill, preset.color1, preset.color2); });
        presets->addWidget(button);
    }
    presets->addStretch(1);
    column->addLayout(presets);

    auto* colours = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Colours"), this);
    colours->addWidget(label);
    // Shared by both colour buttons, each of which holds a copy because this local ends with the
    // constructor. The dialog runs its own event loop, during which the document may change, so
    // nothing read through `frame` is used after it returns.
    auto pick = [this](ScreenshotEditorModel::FrameColor field) {
        const std::optional<BackgroundFrame>& frame = model_.document().frame;
        // The popup can exist while the document has no frame; there is then no colour to start
        // from or to change.
        if (!frame) return;
        const QColor start = ScreenshotRenderer::color(field == ScreenshotEditorModel::FrameColor::color1 ? frame->color1 : frame->color2);
        const QColor chosen = QColorDialog::getColor(start, this, QStringLiteral("Frame colour"));
        // Cancelling the dialog yields an invalid colour, which leaves the frame as it was.
        if (chosen.isValid()) model_.setFrameColor(field, hexOf(chosen).toStdString());
    };
    color1_ = new QPushButton(this);
    color1_->setAccessibleName(QStringLiteral("First colour"));
    connect(color1_, &QPushButton::clicked, this, [pick] { pick(ScreenshotEditorModel::FrameColor::color1); });
    color2_ = new QPushButton(this);
    color2_->setAccessibleName(QStringLiteral("Second colour"));
    connect(color2_, &QPushButton::clicked, this, [pick] { pick(ScreenshotEditorModel::FrameColor::color2); });
    colours->addWidget(color1_);
    colours->addWidget(color2_);
    gradient_ = new QToolButton(this);
    gradient_->setText(QStringLiteral("Gradient"));
    gradient_->setCheckable(true);
    gradient_->setAccessibleName(QStringLiteral("Gradient"));
    solid_ = new QToolButton(this);
    solid_->setText(QStringLiteral("Solid"));
    solid_->setCheckable(true);
    solid_->setAccessibleName(QStringLiteral("Solid"));
    // Both buttons send an explicit fill instead of toggling, and refresh() derives their checked
    // states from the document, so the pair is kept exclusive there and not by a button group.
    connect(gradient_, &QToolButton::clicked, this, [this] { model_.setFrameFill(BackgroundFrame::Fill::gradient); });
    connect(solid_, &QToolButton::clicked, this, [this] { model_.setFrameFill(BackgroundFrame::Fill::solid); });
    colours->addWidget(gradient_);
    colours->addWidget(solid_);
    colours->addStretch(1);
    column->addLayout(colours);

    // Limits and steps are in points, and the lower limit is 0 for all three rows.
    struct Row {
        const char* label;
        ScreenshotEditorModel::FrameField field;
        double upper;
        double step;
        bool shadow;
    };
    for (const Row& row : {Row{"Padding", ScreenshotEditorModel::FrameField::padding, 200, 4, false},
                           Row{"Corner radius", ScreenshotEditorModel::FrameField::cornerRadius, 40, 1, false},
                           Row{"Shadow", ScreenshotEditorModel::FrameField::shadow, 60, 2, true}}) {
        // The binding connects one slider to one field of the frame. Its functions outlive this
        // loop, so they capture the model pointer and the field by value and never refer to `row`,
        // which is a temporary.
        Binding<double> binding;
        ScreenshotEditorModel* m = &model_;
        const auto field = row.field;
        binding.get = [m, field]() -> double {
            const std::optional<BackgroundFrame>& frame = m->document().frame;
            // Without a frame the slider rests at 0.
            if (!frame) return 0;
            const double pixels = field == ScreenshotEditorModel::FrameField::padding        ? frame->padding
                                  : field == ScreenshotEditorModel::FrameField::cornerRadius ? frame->cornerRadius
                                                                                              : frame->shadow;
            // The document holds pixels of the capture while the slider shows points: a padding of
            // 64 pixels at scale 2 reads 32. The setter passes points on unchanged, so the
            // conversion back belongs to the model.
            return pixels / m->scale();
        };
        binding.set = [m, field](const double& points) { m->setFrameValue(field, points); };
        // Connecting with `context` as receiver ends the subscription when that object is
        // destroyed, so no refresh runs on a slider that is gone.
        binding.observe = [m](QObject* context, std::function<void()> refresh) {
            QObject::connect(m, &ScreenshotEditorModel::changed, context, refresh);
        };
        // Copied out of the row for the formatter, which is called long after the loop has ended.
        const bool shadow = row.shadow;
        auto* slider = new SliderRow(QString::fromLatin1(row.label), binding, 0, row.upper, row.step,
                                     [shadow](double v) {
                                         return (shadow ? FrameSettingsPopup::shadowText(v) : FrameSettingsPopup::pointsText(v))
                                             .toStdString();
                                     },
                                     this);
        sliders_.push_back(slider);
        column->addWidget(slider);
    }
    // Connected only after the buttons exist, because refresh() uses their pointers unchecked. The
    // sliders are not touched there; they follow the model through their bindings.
    connect(&model_, &ScreenshotEditorModel::changed, this, [this] { refresh(); });
    refresh();
}

// Also called by the export bar just before the popup is shown. With no frame it falls back to
// orange swatches and a checked Gradient, so it is valid in that state too.
void FrameSettingsPopup::refresh() {
    const std::optional<BackgroundFrame>& frame = model_.document().frame;
    const std::string c1 = frame ? frame->color1 : std::string(Brand::orange);
    const std::string c2 = frame ? frame->color2 : std::string(Brand::orange);
    color1_->setIcon(swatchIcon(c1, 16));
    color2_->setIcon(swatchIcon(c2, 16));
    const bool gradient = !frame || frame->fill == BackgroundFrame::Fill::gradient;
    // The second colour plays no part in a solid fill, so its button works only for an existing
    // frame with a gradient.
    color2_->setEnabled(frame && gradient);
    gradient_->setChecked(gradient);
    solid_->setChecked(!gradient);
}

// Takes the document as it is on opening as the gesture's start, so changes made while the popup
// is open are measured from there. Each show must be paired with the hide below.
void FrameSettingsPopup::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    model_.beginGesture();
}

// Runs however the popup closes: a click outside, or the view hiding it because the frame was
// removed.
void FrameSettingsPopup::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    model_.endGesture();
}

// ------------------------------------------------------------------------------ DragOutHandle

DragOutHandle::DragOutHandle(ScreenshotEditorModel& model, QWidget* parent) : QToolButton(parent), model_(model) {
    setText(QStringLiteral("Drag"));
    setIcon(SymbolIcon::icon("hand.draw"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAccessibleName(QStringLiteral("Drag"));
    setToolTip(QStringLiteral("Drag the image into another app or the file manager"));
    setCursor(Qt::OpenHandCursor);
}

// The base class is not called, so the button never enters its own pressed state and emits no
// click. The press only arms a possible drag, and only for the left button.
void DragOutHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    pressedAt_ = event->position().toPoint();
}

// Small hand movements must not start a drag. The distance is the sum of both axes: with a
// threshold of 10, moving 6 across and 3 down gives 9 and waits, while 6 and 4 starts the drag.
void DragOutHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || (event->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance())
        return;
    // Disarmed before the drag starts, because the drag takes over the mouse and the release may
    // never arrive here. Left set, the next plain move over the button could start a second drag.
    pressed_ = false;
    startDrag();
}

void DragOutHandle::mouseReleaseEvent(QMouseEvent*) { pressed_ = false; }

// Writes the file before any drag exists, since the target is offered a path and may read it at
// once. If writing fails, the reason goes to the toast and no drag begins.
void DragOutHandle::startDrag() {
    const ScreenshotEditorModel::DragFile file = model_.writeDragFile();
    if (!file.error.isEmpty()) {
        model_.showToast(QStringLiteral("Could not drag the image: ") + file.error);
        return;
    }
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file.path)});
    // Besides the file, the picture is offered as PNG data for targets that accept images but not
    // files. A file that is already a PNG is read back, which spares a second drawing and
    // encoding. For another format the picture is drawn again and encoded with the original
    // preset, so the two offers can differ in format.
    QByteArray png;
    if (file.path.endsWith(QLatin1String(".png"))) {
        QFile written(file.path);
        if (written.open(QIODevice::ReadOnly)) png = written.readAll();
    } else if (const std::optional<QImage> image = model_.renderImage()) {
        if (auto bytes = ScreenshotEncoder::encode(*image, ExportPreset::original(), model_.scale())) png = *bytes;
    }
    // If reading or encoding failed, the file alone is offered; an empty image entry would promise
    // data that isn't there.
    if (!png.isEmpty()) data->setData(QStringLiteral("image/png"), png);
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data, and Qt deletes the drag object itself after exec(), so
    // neither is deleted here.
    drag->setMimeData(data);
    drag->setPixmap(SymbolIcon::icon("photo.artframe").pixmap(32, 32));
    // Only a drop that a target took counts as exported; a cancelled drag keeps the work unsaved.
    if (drag->exec(Qt::CopyAction, Qt::CopyAction) != Qt::IgnoreAction) model_.dragAccepted();
}

// ------------------------------------------------------------------------ ScreenshotEditorView

const std::vector<std::string>& ScreenshotEditorView::swatches() {
    // Built once, and its order is a contract: makeToolbar() creates one button per entry and
    // refresh() pairs buttons with colours by index.
    static const std::vector<std::string> kSwatches{std::string(Brand::orange), "#FF3B30", "#FFCC00",
                                                   std::string(Brand::mint),   std::string(Brand::cobalt),
                                                   "#FFFFFF",                 std::string(Brand::midnight)};
    return kSwatches;
}

// Both bars and the canvas are created before the model's signal is connected and refresh() first
// runs, because refresh() uses their widgets without checking for null.
ScreenshotEditorView::ScreenshotEditorView(ScreenshotEditorModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setMinimumSize(720, 420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeToolbar());
    auto* top = new QFrame(this);
    top->setFrameShape(QFrame::HLine);
    column->addWidget(top);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setAlignment(Qt::AlignCenter);
    // The canvas keeps the size it sets for itself, so a zoomed picture can exceed the viewport
    // and scroll; a smaller one is centred.
    scroll_->setWidgetResizable(false);
    scroll_->setBackgroundRole(QPalette::Dark);
    canvas_ = new ScreenshotCanvas(model_, *scroll_);
    scroll_->setWidget(canvas_);
    column->addWidget(scroll_, 1);
    auto* bottom = new QFrame(this);
    bottom->setFrameShape(QFrame::HLine);
    column->addWidget(bottom);
    column->addWidget(makeExportBar());

    // An action reacts to its keys only once it is added to a widget, hence addAction(). The
    // context limits the keys to times when the view or one of its children has the focus, so
    // separate windows don't trigger them.
    auto addShortcut = [this](const QKeySequence& keys, const QString& name, std::function<void()> run) {
        auto* action = new QAction(name, this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, std::move(run));
        addAction(action);
    };
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), QStringLiteral("Undo"), [this] {
        // While a text is being typed, Ctrl+Z must not step the document's history underneath it.
        // Redo and Copy carry the same guard.
        if (!model_.isEditingText()) model_.undo();
    });
    addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QStringLiteral("Redo"), [this] {
        if (!model_.isEditingText()) model_.redo();
    });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), QStringLiteral("Zoom out"), [this] { zoomOut(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), QStringLiteral("Zoom to fit"), [this] { zoomToFit(); });
    // Bound to the "=" key, which carries "+" on many keyboards, so zooming in needs no Shift.
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), QStringLiteral("Zoom in"), [this] { zoomIn(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_C), QStringLiteral("Copy"), [this] {
        if (!model_.isEditingText()) model_.copy();
    });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), QStringLiteral("Save"), [this] { model_.save(); });

    connect(&model_, &ScreenshotEditorModel::changed, this, [this] { refresh(); });
    refresh();
    // Fitting depends on the viewport's size, which the layout has not settled inside the
    // constructor. Queuing delays it to the event loop, and the call is dropped if the view is
    // destroyed first.
    QMetaObject::invokeMethod(this, [this] { zoomToFit(); }, Qt::QueuedConnection);
    // The canvas gets the keyboard from the start and keeps it, because the buttons and the stroke
    // slider refuse focus.
    canvas_->setFocus();
}

// The controls here use Qt::NoFocus so that a click on one doesn't pull the keyboard away from the
// canvas or from a text being typed. That lets the user change colour or stroke in the middle of
// typing.
QWidget* ScreenshotEditorView::makeToolbar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);

    auto* tools = new QHBoxLayout;
    tools->setSpacing(2);
    for (AnnotationTool tool : AnnotationTools::allCases) {
        // The length is passed explicitly, so the title need not end in a null character.
        const QString title = QString::fromLatin1(AnnotationTools::title(tool).data(), qsizetype(AnnotationTools::title(tool).size()));
        const QString help = title + QStringLiteral(" (") + QChar(AnnotationTools::key(tool)).toUpper() + QLatin1Char(')');
        // The symbol, unlike the title, is passed as a bare C string, so the names returned by
        // symbol() must be null-terminated.
        auto* button = symbolButton(AnnotationTools::symbol(tool).data(), title, help, bar);
        button->setCheckable(true);
        button->setFixedSize(30, 26);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, tool] { model_.selectTool(tool); });
        // Appended in the order of allCases, which refresh() relies on to check the button of the
        // current tool.
        toolButtons_.push_back(button);
        tools->addWidget(button);
    }
    row->addLayout(tools);
    row->addWidget(barDivider(bar, 22));

    auto* colours = new QHBoxLayout;
    colours->setSpacing(5);
    for (const std::string& hex : swatches()) {
        auto* button = new QToolButton(bar);
        button->setIcon(swatchIcon(hex, 16));
        button->setIconSize(QSize(16, 16));
        button->setAutoRaise(true);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAccessibleName(QString::fromStdString(hex));
        button->setToolTip(QString::fromStdString(hex));
        connect(button, &QToolButton::clicked, this, [this, hex] { model_.setColor(hex); });
        swatchButtons_.push_back(button);
        colours->addWidget(button);
    }
    auto* more = symbolButton("paintbrush", QStringLiteral("Other colour"), QStringLiteral("Other colour"), bar);
    more->setFocusPolicy(Qt::NoFocus);
    connect(more, &QToolButton::clicked, this, [this] { chooseColor(); });
    colours->addWidget(more);
    row->addLayout(colours);
    row->addWidget(barDivider(bar, 22));

    auto* strokeIcon = new QLabel(bar);
    strokeIcon->setPixmap(SymbolIcon::icon("lineweight").pixmap(16, 16));
    strokeIcon->setToolTip(QStringLiteral("Stroke width and text size"));
    row->addWidget(strokeIcon);
    stroke_ = new QSlider(Qt::Horizontal, bar);
    // Whole points from 1 to 16; the slider cannot show values outside this range or between its
    // steps.
    stroke_->setRange(1, 16);
    stroke_->setFixedWidth(90);
    stroke_->setFocusPolicy(Qt::NoFocus);
    stroke_->setAccessibleName(QStringLiteral("Stroke width and text size"));
    stroke_->setToolTip(QStringLiteral("Stroke width and text size"));
    // Fires for each value passed while dragging, not just on release. refresh() blocks this
    // signal when it sets the slider itself.
    connect(stroke_, &QSlider::valueChanged, this, [this](int value) { model_.setStrokePoints(value); });
    row->addWidget(stroke_);
    strokeValue_ = new QLabel(bar);
    // A fixed width keeps the controls to the right from shifting when the number goes from one
    // digit to two.
    strokeValue_->setFixedWidth(18);
    row->addWidget(strokeValue_);
    row->addStretch(1);

    undo_ = symbolButton("arrow.uturn.backward", QStringLiteral("Undo"), QStringLiteral("Undo (Ctrl+Z)"), bar);
    connect(undo_, &QToolButton::clicked, this, [this] { model_.undo(); });
    redo_ = symbolButton("arrow.uturn.forward", QStringLiteral("Redo"), QStringLiteral("Redo (Ctrl+Shift+Z)"), bar);
    connect(redo_, &QToolButton::clicked, this, [this] { model_.redo(); });
    delete_ = symbolButton("trash", QStringLiteral("Delete"), QStringLiteral("Delete the selected mark (Delete)"), bar);
    connect(delete_, &QToolButton::clicked, this, [this] { model_.deleteSelection(); });
    for (QToolButton* button : {undo_, redo_, delete_}) {
        button->setFocusPolicy(Qt::NoFocus);
        row->addWidget(button);
    }
    return bar;
}

// Lays out, from left to right, the frame controls, the zoom, the status text and the export
// actions. Widgets whose look depends on the model are kept in members for refresh(); the others
// need only their click handlers.
QWidget* ScreenshotEditorView::makeExportBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);

    frame_ = new QPushButton(QStringLiteral("Frame"), bar);
    frame_->setAccessibleName(QStringLiteral("Frame"));
    frame_->setToolTip(QStringLiteral("Background frame with padding, rounded corners and a shadow"));
    frame_->setFocusPolicy(Qt::NoFocus);
    connect(frame_, &QPushButton::clicked, this, [this] { model_.toggleFrame(); });
    row->addWidget(frame_);
    frameStyle_ = symbolButton("slider.horizontal.3", QStringLiteral("Frame style"), QStringLiteral("Frame style"), bar);
    frameStyle_->setFocusPolicy(Qt::NoFocus);
    connect(frameStyle_, &QToolButton::clicked, this, [this] {
        // Created on first use and then reused; as a child of the view it is destroyed with it.
        if (!framePopup_) framePopup_ = new FrameSettingsPopup(model_, this);
        framePopup_->refresh();
        // Size comes before position: the popup opens upwards, so its height must be known to
        // place it. With a height of 300 its top edge lands 304 above the button's top, leaving a
        // gap of 4.
        framePopup_->adjustSize();
        QPoint at = frameStyle_->mapToGlobal(QPoint(0, 0));
        at.ry() -= framePopup_->sizeHint().height() + 4;
        framePopup_->move(at);
        framePopup_->show();
    });
    row->addWidget(frameStyle_);
    row->addWidget(barDivider(bar, 18));

    auto* out = symbolButton("minus.magnifyingglass", QStringLiteral("Zoom out"), QStringLiteral("Zoom out (Ctrl+\u2212)"), bar);
    connect(out, &QToolButton::clicked, this, [this] { zoomOut(); });
    auto* fit = new QToolButton(bar);
    fit->setText(QStringLiteral("Fit"));
    fit->setToolTip(QStringLiteral("Zoom to fit (Ctrl+0)"));
    connect(fit, &QToolButton::clicked, this, [this] { zoomToFit(); });
    auto* actual = new QToolButton(bar);
    actual->setText(QStringLiteral("100%"));
    actual->setToolTip(QStringLiteral("Actual size"));
    connect(actual, &QToolButton::clicked, this, [this] { actualSize(); });
    auto* in = symbolButton("plus.magnifyingglass", QStringLiteral("Zoom in"), QStringLiteral("Zoom in (Ctrl++)"), bar);
    connect(in, &QToolButton::clicked, this, [this] { zoomIn(); });
    for (QWidget* w : std::initializer_list<QWidget*>{out, fit, actual, in}) {
        w->setFocusPolicy(Qt::NoFocus);
        row->addWidget(w);
    }
    toast_ = new ElidedLabel(QString(), bar);
    // The text can contain file names and error messages, so it is shown literally; with automatic
    // detection, angle brackets in it could be taken for markup.
    toast_->setTextFormat(Qt::PlainText);
    toast_->setAccessibleName(QStringLiteral("Status"));
    QPalette muted = toast_->palette();
    muted.setColor(QPalette::WindowText, muted.color(QPalette::PlaceholderText));
    toast_->setPalette(muted);
    toast_->setMinimumWidth(40);
    // The only stretching item in the row: the status text takes up the free width and is the part
    // that gives way when the window narrows.
    row->addWidget(toast_, 1);
    show_ = new QPushButton(QStringLiteral("Show"), bar);
    show_->setFlat(true);
    show_->setFocusPolicy(Qt::NoFocus);
    show_->setAccessibleName(QStringLiteral("Show"));
    connect(show_, &QPushButton::clicked, this, [this] { model_.revealLastSaved(); });
    row->addWidget(show_);

    preset_ = new QToolButton(bar);
    preset_->setPopupMode(QToolButton::InstantPopup);
    preset_->setAutoRaise(true);
    preset_->setFocusPolicy(Qt::NoFocus);
    preset_->setAccessibleName(QStringLiteral("Export format"));
    preset_->setToolTip(QStringLiteral("Format and size for Save and drag"));
    auto* menu = new QMenu(preset_);
    for (const ExportPreset& preset : ExportPreset::all()) {
        QAction* item = menu->addAction(QString::fromStdString(preset.title));
        item->setCheckable(true);
        // The id, not the visible title, identifies the entry when the menu opens.
        item->setData(QString::fromStdString(preset.id));
        connect(item, &QAction::triggered, this, [this, preset] { model_.choosePreset(preset); });
    }
    // Check marks are set on each opening because triggering a checkable entry toggles its own
    // mark, and because the preset is shared by every editor and may have been chosen in another
    // one.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        const QString current = QString::fromStdString(model_.currentPreset().id);
        for (QAction* item : menu->actions()) item->setChecked(item->data().toString() == current);
    });
    preset_->setMenu(menu);
    row->addWidget(preset_);

    row->addWidget(new DragOutHandle(model_, bar));
    auto* copy = new QPushButton(QStringLiteral("Copy"), bar);
    copy->setToolTip(QStringLiteral("Copy as PNG (Ctrl+C)"));
    copy->setFocusPolicy(Qt::NoFocus);
    connect(copy, &QPushButton::clicked, this, [this] { model_.copy(); });
    row->addWidget(copy);
    save_ = new QPushButton(QStringLiteral("Save"), bar);
    save_->setDefault(true);
    save_->setFocusPolicy(Qt::NoFocus);
    connect(save_, &QPushButton::clicked, this, [this] { model_.save(); });
    row->addWidget(save_);
    return bar;
}

// Sets the controls from the model alone, so it can run after any change and in any state,
// including without a selection, frame or toast.
void ScreenshotEditorView::refresh() {
    for (std::size_t i = 0; i < toolButtons_.size(); ++i)
        toolButtons_[i]->setChecked(AnnotationTools::allCases[i] == model_.tool());
    // Both sides are compared in upper case, as the stored colour may be written either way. A
    // colour that isn't among the swatches leaves them all unchecked.
    const QString color = QString::fromStdString(model_.color()).toUpper();
    for (std::size_t i = 0; i < swatchButtons_.size(); ++i)
        swatchButtons_[i]->setChecked(QString::fromStdString(swatches()[i]).toUpper() == color);
    {
        // Without the blocker setValue() would report back through valueChanged and overwrite the
        // model with the slider's rounded, limited value: a stroke of 3.4 would become 3, and one
        // of 20 would become 16, merely from being displayed.
        const QSignalBlocker quiet(stroke_);
        stroke_->setValue(int(std::lround(model_.strokePoints())));
    }
    strokeValue_->setText(QString::number(static_cast<long long>(model_.strokePoints())));
    undo_->setEnabled(model_.canUndo());
    redo_->setEnabled(model_.canRedo());
    delete_->setEnabled(model_.selection().has_value());
    const bool framed = model_.document().frame.has_value();
    frame_->setIcon(SymbolIcon::icon(framed ? "photo.artframe.circle.fill" : "photo.artframe"));
    frameStyle_->setVisible(framed);
    // The frame can vanish while its popup is open, for instance through undo. Hiding the popup
    // also ends its gesture through hideEvent().
    if (!framed && framePopup_) framePopup_->hide();
    const std::optional<QString>& toast = model_.toast();
    toast_->setText(toast ? *toast : QString());
    toast_->setAccessibleName(toast ? *toast : QStringLiteral("Status"));
    // The button depends on the wording: it appears only while the toast begins with "Saved" and a
    // saved file is known. Changing that text in the model or translating it would make the button
    // disappear.
    show_->setVisible(toast && model_.lastSaved() && toast->startsWith(QLatin1String("Saved")));
    preset_->setText(QString::fromStdString(model_.currentPreset().title));
    // Measured after the new title is set, so a longer title isn't cut off and a shorter one frees
    // the room.
    preset_->setMinimumWidth(preset_->sizeHint().width());
    // Only this copy is shortened for the tooltip; the folder that Save writes to is unaffected.
    QString folder = model_.saveFolder();
    const QString home = QDir::homePath();
    if (folder.startsWith(home)) folder = QLatin1Char('~') + folder.mid(home.size());
    save_->setToolTip(QStringLiteral("Save to ") + folder + QStringLiteral(" (Ctrl+S)"));
}

// Opens with the current mark colour selected; cancelling returns an invalid colour and changes
// nothing.
void ScreenshotEditorView::chooseColor() {
    const QColor chosen = QColorDialog::getColor(ScreenshotRenderer::color(model_.color()), this, QStringLiteral("Mark colour"));
    if (chosen.isValid()) model_.setColor(hexOf(chosen).toStdString());
}

// Fitting is switched off first so that the chosen zoom replaces the fitted one. The factor 0.8 is
// the inverse of zoomIn()'s 1.25, so one step each way returns to the start: 1 to 0.8 and back to
// 1.
void ScreenshotEditorView::zoomOut() {
    canvas_->setFitting(false);
    canvas_->setZoom(canvas_->zoom() * 0.8);
}

void ScreenshotEditorView::zoomIn() {
    canvas_->setFitting(false);
    canvas_->setZoom(canvas_->zoom() * 1.25);
}

void ScreenshotEditorView::zoomToFit() { canvas_->zoomToFit(); }

// Sets an absolute zoom of 1, whatever the zoom was before, where the two steps above multiply the
// present one.
void ScreenshotEditorView::actualSize() {
    canvas_->setFitting(false);
    canvas_->setZoom(1, false);
}

} // namespace tocka
