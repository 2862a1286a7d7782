#pragma once
// The colour picker: picks any pixel on screen with a global hot key ("color-picker.pick"), the
// status-menu item "Pick Colour" or the pane's button, copies it in the chosen ColorFormat to the
// clipboard, shows the "Copied" toast next to the pointer and puts the colour at the top of the
// pick history (ColorHistory::limit entries kept). The settings (hot key, format, history,
// palettes) live under "tool.color-picker".
//
// A pick is a session of the ColorSampler port, which holds the pointer and the keyboard: the
// loupe follows the pointer, a click picks, Escape cancels and leaves the clipboard alone. While a
// session runs, further picks are ignored. When another program holds the pointer or the keyboard
// the session does not start: the toast says why and pickError() keeps the reason for the pane
// until the next pick starts.
//
// Screen pixels have no colour management on X11: a picked pixel is the value displayed, taken as
// sRGB, opaque.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include "app/tools/color_picker/color_overlays.h"
#include "app/tools/tocka_tool.h"
#include "app/tools/tool_settings.h"
#include "core/color_picker/color_picker_settings.h"
#include "platform/ports/clipboard.h"

namespace tocka {

class ColorSampler;
class HotKeyCenter;
class Screens;

class ColorPickerTool final : public QObject, public TockaTool {
    Q_OBJECT
public:
    static constexpr const char* kID = "color-picker";
    static constexpr const char* kPickHotKeyID = "color-picker.pick";
    // The two formats a copied text is offered in (the clipboard's own habit for plain text).
    static constexpr const char* kTextType = "text/plain;charset=utf-8";
    static constexpr const char* kLegacyTextType = "UTF8_STRING";

    // The shared services, reached when first needed.
    struct Services {
        std::function<ColorSampler&()> sampler;
        std::function<Clipboard&()> clipboard;
        std::function<Screens&()> screens;
        std::function<HotKeyCenter&()> hotKeys;
        // The pointer now, in device pixels of the desktop.
        std::function<QPoint()> pointer;
        // Whether the loupe and the toast are shown (off for headless runs).
        bool showsOverlays = true;
    };

    // The tool of the app over the desktop's sampler, clipboard, screens and hot-key centre.
    static ColorPickerTool& shared();

    explicit ColorPickerTool(Services services,
                             std::shared_ptr<DefaultsStore> store = ToolSettingsBase::standardDefaults(),
                             QObject* parent = nullptr);
    ~ColorPickerTool() override;

    const std::string& id() const override { return id_; }
    const std::string& title() const override { return title_; }
    const std::string& symbol() const override { return symbol_; }
    const std::string& summary() const override { return summary_; }
    ToolCategory category() const override { return ToolCategory::utilities; }

    // Keeps "color-picker.pick" registered with the settings' hot key (none unregisters it),
    // registering again only when the hot key changes. Once.
    void start() override;
    QWidget* makeSettingsPane() override;
    // One item, "Pick Colour", with the hot key as its tooltip when one is set.
    QList<QAction*> menuItems() override;

    ToolSettings<ColorPickerSettings> settings;

    // Starts a pick session unless one runs.
    void pick();
    bool picking() const { return picking_; }
    // Copies a picked pixel: its text in the settings' format to the clipboard, the toast at
    // `pointer`, the colour at the top of the history.
    void copyPicked(const QColor& color, QPoint pointer);
    // Copies `color` in `format` to the clipboard and shows the toast at the pointer; the history
    // stays as it is. False when the clipboard could not be taken.
    bool copy(const PickedColor& color, ColorFormat format);
    // Puts `text` on the clipboard as plain text, replacing what it held.
    bool copyText(const std::string& text);
    // The toast with `text` and `color` near the pointer (or `at`, device pixels).
    void showToast(const QString& text, const PickedColor& color, std::optional<QPoint> at = std::nullopt);

    // Why the last pick could not start; empty once a pick starts.
    const QString& pickError() const { return pickError_; }
    // The desktop's refusal of the stored hot key, when it refused it.
    std::optional<QString> hotKeyRefusal() const;
    HotKeyCenter& hotKeys() { return services_.hotKeys(); }

    ColorToast* toast() const { return toast_; }
    ColorLoupe* loupe() const { return loupe_; }

signals:
    void pickErrorChanged();

private:
    void registerHotKey(const std::optional<HotKeySpec>& spec);
    void connectSampler();
    void sessionMoved(QPoint pointer);
    void sessionEnded();
    void setPickError(const QString& error);
    ColorToast& ensureToast();

    const std::string id_ = kID;
    const std::string title_ = "Colour Picker";
    const std::string symbol_ = "eyedropper";
    const std::string summary_ = "Pick any colour on screen with a hotkey and copy it to the clipboard.";

    Services services_;
    std::optional<std::optional<HotKeySpec>> registered_; // the hot key last registered
    bool started_ = false;
    bool samplerConnected_ = false;
    bool picking_ = false;
    QString pickError_;
    QPointer<ColorToast> toast_;
    QPointer<ColorLoupe> loupe_;
};

} // namespace tocka
