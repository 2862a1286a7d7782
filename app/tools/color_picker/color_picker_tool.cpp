/*
 * Carries a colour pick from its trigger to the clipboard. The hot key and the menu item both end
 * in pick(), which hooks up the sampler's signals once and begins a session. Moves then drive the
 * loupe, and a pick or a cancel ends the session; a picked colour is formatted, copied, shown in
 * the toast and stored in the history, in that order. picking_ is the state the steps share: it
 * blocks a second session and makes stray moves harmless.
 */
#include "app/tools/color_picker/color_picker_tool.h"

#include <QAction>
#include <QCursor>

#include "app/keys/keyboard_support.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/shell/app_services.h"
#include "app/shell/hot_key_center.h"
#include "app/tools/color_picker/color_overlays.h"
#include "app/tools/color_picker/color_picker_pane.h"
#include "core/color_picker/color_history.h"
#include "platform/linux/x11_color_sampler.h"
#include "platform/ports/color_sampler.h"
#include "platform/ports/screens.h"

namespace tocka {

// Tool and sampler are created on first use and never deleted, so their destructors do not run
// during static teardown, when Qt's application object may be gone.
ColorPickerTool& ColorPickerTool::shared() {
    static ColorPickerTool* tool = new ColorPickerTool(Services{
        []() -> ColorSampler& {
            static X11ColorSampler* sampler = new X11ColorSampler;
            return *sampler;
        },
        []() -> Clipboard& { return KeyboardSupport::shared().clipboard(); },
        []() -> Screens& { return AppServices::shared().screens(); },
        []() -> HotKeyCenter& { return HotKeyCenter::shared(); },
        [] { return deviceFromLogical(QCursor::pos()); },
    });
    return *tool;
}

ColorPickerTool::ColorPickerTool(Services services, std::shared_ptr<DefaultsStore> store, QObject* parent)
    : QObject(parent),
      TockaTool({kID, "Colour Picker", "eyedropper",
                 "Pick any colour on screen with a hotkey and copy it to the clipboard.", ToolCategory::utilities}),
      settings(kID, ColorPickerSettings{}, std::move(store)), services_(std::move(services)) {}

ColorPickerTool::~ColorPickerTool() {
    // Both overlays are made without a parent, so the tool owns them. A QPointer reads null once
    // its widget is gone, and deleting null does nothing.
    delete toast_.data();
    delete loupe_.data();
}

void ColorPickerTool::start() {
    if (started_) return;
    started_ = true;
    settings.subscribe(this, [this](const ColorPickerSettings& value) { registerHotKey(value.hotKey); });
}

void ColorPickerTool::registerHotKey(const std::optional<HotKeySpec>& spec) {
    // The outer optional says whether anything was registered, the inner one whether there is a
    // key. So the first call goes through even with no hot key, while a later change of format
    // alone stops here.
    if (registered_ && *registered_ == spec) return;
    registered_ = spec;
    QPointer<ColorPickerTool> self(this);
    services_.hotKeys().registerHotKey(kPickHotKeyID, spec, [self] {
        if (self) self->pick();
    });
}

std::optional<QString> ColorPickerTool::hotKeyRefusal() const {
    // With no hot key stored, an old refusal no longer matters. A key without a result yet counts
    // as not refused.
    if (!settings.value().hotKey) return std::nullopt;
    const std::optional<HotKeyResult> result = services_.hotKeys().lastResult(kPickHotKeyID);
    if (!result || result->ok) return std::nullopt;
    return result->reason;
}

QWidget* ColorPickerTool::makeSettingsPane() { return new ColorPickerPane(*this); }

QList<QAction*> ColorPickerTool::menuItems() {
    auto* item = new QAction(QStringLiteral("Pick Colour"));
    item->setIcon(SymbolIcon::icon(symbol()));
    if (const std::optional<HotKeySpec> key = settings.value().hotKey)
        item->setToolTip(QStringLiteral("Shortcut: ") + QString::fromStdString(key->display));
    QPointer<ColorPickerTool> self(this);
    // The item has no parent, so the caller owns it. It can outlive the tool, which is why the
    // slot checks a QPointer.
    QObject::connect(item, &QAction::triggered, item, [self] {
        if (self) self->pick();
    });
    return {item};
}

void ColorPickerTool::connectSampler() {
    // A second set of connections would copy each picked colour twice.
    if (samplerConnected_) return;
    samplerConnected_ = true;
    ColorSampler& sampler = services_.sampler();
    connect(&sampler, &ColorSampler::moved, this, [this](QPoint at) { sessionMoved(at); });
    connect(&sampler, &ColorSampler::picked, this, [this](QColor color, QPoint at) {
        // Ends the session first, so the loupe is hidden before the toast appears.
        sessionEnded();
        copyPicked(color, at);
    });
    connect(&sampler, &ColorSampler::cancelled, this, [this] { sessionEnded(); });
}

void ColorPickerTool::pick() {
    if (picking_) return;
    connectSampler();
    // Set before begin(), because sessionMoved() drops any move that arrives while this is false.
    picking_ = true;
    const QString error = services_.sampler().begin();
    if (!error.isEmpty()) {
        // Without this reset, later picks would return at the guard above.
        picking_ = false;
        setPickError(error);
        if (services_.showsOverlays) ensureToast().showMessage(error, services_.pointer(), services_.screens().screens());
        return;
    }
    setPickError({});
}

void ColorPickerTool::sessionMoved(QPoint pointer) {
    if (!picking_ || !services_.showsOverlays) return;
    if (!loupe_) loupe_ = new ColorLoupe;
    const QImage pixels = services_.sampler().read(ColorLoupe::sampledArea(pointer));
    loupe_->showAt(pointer, pixels, services_.screens().screens());
}

void ColorPickerTool::sessionEnded() {
    picking_ = false;
    if (loupe_) loupe_->hide();
}

void ColorPickerTool::setPickError(const QString& error) {
    if (pickError_ == error) return;
    pickError_ = error;
    emit pickErrorChanged();
}

void ColorPickerTool::copyPicked(const QColor& color, QPoint pointer) {
    if (!color.isValid()) return;
    // A QColor may hold HSV or another model; the conversion gives plain RGB components.
    const QColor rgb = color.toRgb();
    const PickedColor picked(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
    const ColorPickerSettings current = settings.value();
    const std::string text = ColorFormat::string(current.format, picked);
    copyText(text);
    showToast(QString::fromStdString(text), picked, pointer);
    settings.update([&](ColorPickerSettings& s) { s.history = ColorHistory::insert(s.history, picked, ColorHistory::limit); });
}

bool ColorPickerTool::copy(const PickedColor& color, ColorFormat format) {
    const std::string text = ColorFormat::string(format, color);
    const bool ok = copyText(text);
    showToast(QString::fromStdString(text), color);
    return ok;
}

bool ColorPickerTool::copyText(const std::string& text) {
    const QByteArray bytes = QByteArray::fromStdString(text);
    return services_.clipboard().write({{QString::fromLatin1(kTextType), bytes}, {QString::fromLatin1(kLegacyTextType), bytes}});
}

ColorToast& ColorPickerTool::ensureToast() {
    // Makes a new toast if the earlier one was destroyed elsewhere.
    if (!toast_) toast_ = new ColorToast;
    return *toast_;
}

void ColorPickerTool::showToast(const QString& text, const PickedColor& color, std::optional<QPoint> at) {
    if (!services_.showsOverlays) return;
    // A pick passes the clicked position, since the pointer may have moved on; otherwise the
    // position is read now.
    ensureToast().showCopied(text, color, at ? *at : services_.pointer(), services_.screens().screens());
}

} // namespace tocka
