#include "app/settings/ripple_pane.h"

#include <utility>
#include <vector>

#include <QColorDialog>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/click/ripple_overlay.h"
#include "app/settings/controls/brand_colors.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/slider_row.h"
#include "app/settings/controls/text_button.h"
#include "app/settings/controls/toggle.h"
#include "core/settings/value_texts.h"
#include "platform/ports/screens.h"

namespace tocka {

namespace {

// Space between the items of the colour row.
constexpr int kColourRowSpacing = 22;
// The swatch a colour well paints, in points.
constexpr QSize kSwatchSize(40, 22);

QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The pointer in desktop pixels (the overlay's coordinates: origin at the top-left of the
// desktop, y downwards). Qt reports it in device-independent pixels; under a scale factor a
// screen keeps its origin and scales its size, so the offset from the origin is scaled back.
QPointF pointerLocation() {
    const QPoint pos = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(pos);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return QPointF(pos);
    const QPointF origin(screen->geometry().topLeft());
    return origin + (QPointF(pos) - origin) * screen->devicePixelRatio();
}

// The swatch of a colour well: the colour in a rounded rectangle with a thin outline in the
// text colour, so a colour close to the background still shows its edge.
QIcon swatchIcon(const QColor& color, const QPalette& palette) {
    constexpr qreal kRatio = 2.0; // sharp at 2x, scaled down smoothly at 1x
    QPixmap pixmap(kSwatchSize * kRatio);
    pixmap.setDevicePixelRatio(kRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0.5, 0.5, kSwatchSize.width() - 1.0, kSwatchSize.height() - 1.0), 4, 4);
    painter.fillPath(path, color);
    QColor outline = palette.color(QPalette::WindowText);
    outline.setAlphaF(0.35f);
    painter.setPen(QPen(outline, 1.0));
    painter.drawPath(path);
    painter.end();
    return QIcon(pixmap);
}

// A colour well: its colour as a swatch above its name, a button that opens the colour dialog
// (without an opacity control). Only a colour picked there is written.
QToolButton* makeColourWell(const QString& name, Binding<QColor> colour, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(escapedMnemonic(name));
    button->setAccessibleName(name);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setIconSize(kSwatchSize);
    button->setFocusPolicy(Qt::StrongFocus);
    auto refresh = [button, colour] { button->setIcon(swatchIcon(colour.get(), button->palette())); };
    QObject::connect(button, &QToolButton::clicked, button, [button, name, colour] {
        auto* dialog = new QColorDialog(colour.get(), button);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setOption(QColorDialog::DontUseNativeDialog);
        dialog->setOption(QColorDialog::ShowAlphaChannel, false);
        dialog->setWindowTitle(name);
        QObject::connect(dialog, &QColorDialog::colorSelected, button, [colour](const QColor& picked) {
            if (picked.isValid()) colour.set(picked);
        });
        dialog->open();
    });
    if (colour.observe) colour.observe(button, refresh);
    refresh();
    return button;
}

} // namespace

RipplePane::RipplePane(PaneContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    PrefsStore& store = *context_.prefs;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    // On or off.
    auto* switchCard = new Card(std::nullopt, this);
    switchCard->add(new Toggle(QStringLiteral("Show a ripple where I click"), bindPrefs(store, &Prefs::rippleEnabled)));
    switchCard->add(new NoteText(
        QStringLiteral("Ripples are drawn on screen, so any screen recorder or video call picks them up.")));
    layout->addWidget(switchCard);

    // Presets, with "Custom" only while the look matches none.
    auto* presetCard = new Card(QStringLiteral("Preset"), this);
    auto* presets = new ChoicePicker(QStringLiteral("Preset"), ChoicePicker::Style::segmented, false);
    const auto ripple = bindPrefs(store, &Prefs::ripple);
    std::function<std::vector<Choice<std::optional<RipplePreset>>>()> presetChoices = [ripple] {
        std::vector<Choice<std::optional<RipplePreset>>> list;
        for (RipplePreset preset : kRipplePresetAllCases) list.push_back({fromView(title(preset)), preset});
        if (!matching(ripple.get())) list.push_back({QStringLiteral("Custom"), std::nullopt});
        return list;
    };
    bindChoices<std::optional<RipplePreset>>(presets, presetChoices, presetSelection());
    presetCard->add(presets);
    layout->addWidget(presetCard);

    // The look by hand.
    auto* lookCard = new Card(QStringLiteral("Look"), this);
    std::vector<Choice<RippleStyle>> styles;
    for (RippleStyle style : kRippleStyleAllCases) styles.push_back({fromView(title(style)), style});
    auto* style = new ChoicePicker(QStringLiteral("Style"), ChoicePicker::Style::segmented);
    style->label()->setFixedWidth(SliderRow::kLabelWidth); // in the sliders' label column
    lookCard->add(bindChoices<RippleStyle>(style, styles,
                                           ripple.map([](RippleSettings& s) -> RippleStyle& { return s.style; })));
    lookCard->add(new SliderRow(QStringLiteral("Size"), ripple.map([](RippleSettings& s) -> double& { return s.size; }),
                                20, 140, 2, ValueTexts::wholePointsText));
    lookCard->add(new SliderRow(QStringLiteral("Line weight"),
                                ripple.map([](RippleSettings& s) -> double& { return s.lineWeight; }), 1, 10, 0.5,
                                [](double v) { return ValueTexts::fixedText(v, 1, " px"); }));
    lookCard->add(new SliderRow(QStringLiteral("Opacity"),
                                ripple.map([](RippleSettings& s) -> double& { return s.opacity; }), 0.1, 1.0,
                                std::nullopt, percentText));
    lookCard->add(new SliderRow(QStringLiteral("Speed"), ripple.map([](RippleSettings& s) -> double& { return s.speed; }),
                                0.15, 1.2, 0.05, [](double v) { return ValueTexts::fixedText(v, 2, " s"); }));
    lookCard->add(new Toggle(QStringLiteral("Echo ripple on release"),
                             ripple.map([](RippleSettings& s) -> bool& { return s.releaseEcho; })));
    layout->addWidget(lookCard);

    // A colour per button.
    auto* colourCard = new Card(QStringLiteral("Colours"), this);
    auto* left = makeColourWell(QStringLiteral("Left click"),
                                colorBinding(ripple.map([](RippleSettings& s) -> std::string& { return s.leftColor; })),
                                colourCard);
    auto* right = makeColourWell(QStringLiteral("Right click"),
                                 colorBinding(ripple.map([](RippleSettings& s) -> std::string& { return s.rightColor; })),
                                 colourCard);
    auto* other = makeColourWell(QStringLiteral("Other buttons"),
                                 colorBinding(ripple.map([](RippleSettings& s) -> std::string& { return s.otherColor; })),
                                 colourCard);
    auto* reset = makeTextButton(QStringLiteral("Reset colours"), colourCard);
    connect(reset, &QPushButton::clicked, this, &RipplePane::resetColours);
    QHBoxLayout* colourRow = colourCard->addRow({left, right, other}, 3);
    colourRow->setSpacing(kColourRowSpacing);
    // On a row of its own, so large fonts never push the card past the window's edge.
    colourCard->addRow({reset}, 0);
    layout->addWidget(colourCard);

    // The Recording look while a recorder runs.
    auto* recordingCard = new Card(QStringLiteral("While recording"), this);
    recordingCard->add(new Toggle(QStringLiteral("Switch to the Recording preset when a screen recorder is running"),
                                  bindPrefs(store, &Prefs::autoRecordingPreset)));
    recordingCard->add(new NoteText(QStringLiteral(
        "Covers tocka's own recorder and common ones such as OBS, SimpleScreenRecorder, Kazam, Peek, Kooha and "
        "vokoscreenNG. Your colours are kept.")));
    layout->addWidget(recordingCard);

    auto* test = makeTextButton(QStringLiteral("Show a test ripple"), this);
    connect(test, &QPushButton::clicked, this, &RipplePane::showTestRipple);
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(test);
    testRow->addStretch(1);
    layout->addLayout(testRow);
    layout->addStretch(1);
}

Binding<std::optional<RipplePreset>> RipplePane::presetSelection() {
    const auto ripple = bindPrefs(*context_.prefs, &Prefs::ripple);
    Binding<std::optional<RipplePreset>> binding;
    binding.get = [ripple] { return matching(ripple.get()); };
    binding.set = [this, ripple](const std::optional<RipplePreset>& preset) {
        if (!preset) return; // "Custom" stands for the look as it is
        const RippleSettings current = ripple.get();
        RippleSettings look = settings(*preset);
        look.leftColor = current.leftColor;
        look.rightColor = current.rightColor;
        look.otherColor = current.otherColor;
        ripple.set(look);
        showTestRipple();
    };
    binding.observe = ripple.observe;
    return binding;
}

Binding<QColor> RipplePane::colorBinding(Binding<std::string> hex) {
    Binding<QColor> binding;
    binding.get = [hex] { return brandColor(hex.get()); };
    binding.set = [hex](const QColor& colour) {
        // Components outside sRGB (an extended-range colour) are clamped by the conversion.
        const QColor rgb = colour.spec() == QColor::Rgb ? colour : colour.toRgb();
        hex.set(RGBA{rgb.redF(), rgb.greenF(), rgb.blueF(), 1.0}.hex());
    };
    binding.observe = hex.observe;
    return binding;
}

void RipplePane::resetColours() {
    const auto ripple = bindPrefs(*context_.prefs, &Prefs::ripple);
    ripple.map([](RippleSettings& s) -> std::string& { return s.leftColor; }).set(std::string(Brand::orange));
    ripple.map([](RippleSettings& s) -> std::string& { return s.rightColor; }).set(std::string(Brand::cobalt));
    ripple.map([](RippleSettings& s) -> std::string& { return s.otherColor; }).set(std::string(Brand::mint));
}

void RipplePane::showTestRipple() {
    RippleOverlay* overlay = context_.ripple;
    if (!overlay || !context_.prefs) return;
    const bool noScreens =
        context_.screens ? context_.screens->screens().isEmpty() : QGuiApplication::screens().isEmpty();
    if (noScreens) return;
    const QPointF point = pointerLocation();
    const RippleSettings look = context_.prefs->prefs().ripple;
    overlay->show(MouseButton::left, look, false, point.x(), point.y());
    if (!look.releaseEcho) return;
    // Owned by the overlay: the echo still comes when the pane closes meanwhile.
    QTimer::singleShot(kTestEchoDelayMs, Qt::PreciseTimer, overlay,
                       [overlay, look, point] { overlay->show(MouseButton::left, look, true, point.x(), point.y()); });
}

} // namespace tocka
