#pragma once
// The text expander: while the user types in any app, an abbreviation of one of their snippets
// (";sig") is replaced by the snippet's text.
//
// While the tool is on and has at least one usable snippet it keeps a handler in the shared key
// tap and feeds every typed character to its abbreviation matcher. Anything that is not plain
// typing empties the matcher: a click, a key held with Ctrl, Alt or Super (Alt+letter types
// nothing here), Return, Tab, Escape, Delete, the arrows, Home, End, Page Up and Down, a key
// typing a control character, and a switch to another app. Shift and AltGr are plain typing.
// Backspace forgets the last buffered character, so a corrected typo still completes.
//
// On a match the expansion runs on the main thread: the typed abbreviation is removed with
// Backspace presses, the expanded text goes on the clipboard (marked transient so clipboard
// managers leave it out), the app in front pastes it (keyboard support picks the paste key, or
// types the text into terminals that paste no clipboard by key), Left Arrow presses put the
// caret where "{cursor}" was, and the user's clipboard comes back afterwards. Keys and clicks
// during an expansion are ignored. Nothing expands while a password field has the focus (the
// key tap reports nothing then, and the expansion checks again before it deletes anything) or
// when tocka cannot post keys.
//
// Privacy: typed characters live only in the matcher's short buffer (the longest abbreviation
// plus one character) and are never logged or stored.
//
// Threads: handleKeyEvent runs on the key tap's thread and takes only the matcher's and the
// expanding flag's locks (never both at once); everything else runs on the main thread.

#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QMetaObject>
#include <QObject>
#include <QString>

#include "app/keys/keyboard_tap.h"
#include "app/tools/tocka_tool.h"
#include "app/tools/tool_settings.h"
#include "core/foundation/clock.h"
#include "core/text_expander/snippet_file.h"
#include "core/text_expander/text_expander_settings.h"
#include "platform/ports/availability.h"

class QWidget;

namespace tocka {

class FrontAppWatcher;
class KeyboardSupport;

class TextExpanderTool final : public QObject, public TockaTool {
    Q_OBJECT
public:
    static constexpr const char* kID = "text-expander";
    // Backspace, the key that removes the typed abbreviation; Left Arrow moves the caret back.
    static constexpr std::int64_t kDeleteKeyCode = 51;
    // From the key that completed an abbreviation to the Backspace presses, and from those to
    // the paste: the app in front handles each step before the next one arrives.
    static constexpr int kExpandDelayMs = 30;
    static constexpr int kPasteDelayMs = 30;

    // Return, keypad Enter, Tab, Escape, Forward Delete, the four arrows, Home, End, Page Up
    // and Page Down: keys that move the caret or leave the field, so what was typed before no
    // longer ends at the caret.
    static const std::set<std::int64_t>& resetKeyCodes();

    struct Services {
        // The shared key tap and keyboard support, asked for when first needed.
        std::function<KeyboardTap&()> tap;
        std::function<KeyboardSupport&()> keyboard;
        // Its front-app changes empty the matcher; none: only keys and clicks do.
        FrontAppWatcher* apps = nullptr;
        // The wall clock of {date} and {time}.
        Clock* clock = nullptr;
        // The locale and time zone of {date} and {time}; empty: the user's locale and the
        // process's zone.
        std::string localeID;
        std::string timeZoneID;
    };

    // The tool of the app over the shared key tap and keyboard support and the desktop's
    // front-app watcher, created on first use and kept for the life of the process.
    static TextExpanderTool& shared();

    // The services must outlive the tool. The settings box reads `store`.
    explicit TextExpanderTool(Services services,
                              std::shared_ptr<DefaultsStore> store = ToolSettingsBase::standardDefaults(),
                              QObject* parent = nullptr);
    // Leaves the key tap.
    ~TextExpanderTool() override;

    // Follows the settings: every distinct record leads to a subscribe pass from the event loop,
    // the first one shortly after this returns.
    void start() override;
    QWidget* makeSettingsPane() override;
    // One checkable item "Text Expander", checked while the tool is on; choosing it switches the
    // tool on or off.
    QList<QAction*> menuItems() override;

    ToolSettings<TextExpanderSettings> settings;

    // Rebuilds the matcher from the current snippets (forgetting what was typed) and joins the
    // key tap while on with a usable snippet, else leaves it (stopping it when no other tool
    // uses it).
    void subscribe();
    void toggleEnabled();
    // Appends an empty snippet with a fresh id.
    void addSnippet();
    // Removes every snippet with this id.
    void deleteSnippet(const std::string& id);

    // Save dialog, then the usable snippets written atomically to the chosen file. A failed
    // write says so in an alert with the reason; nothing else changes.
    void exportSnippets(QWidget* dialogParent = nullptr);
    // Open dialog, then the file's snippets merged into the list; a file that cannot be read or
    // is not a snippets file shows the one import alert and changes nothing.
    void importSnippets(QWidget* dialogParent = nullptr);
    // The two steps after the dialogs, for a chosen path. Export: none on success, else the
    // alert to show. Import: none on success (snippets merged), else the alert.
    std::optional<SnippetFile::Alert> exportSnippetsTo(const QString& path);
    std::optional<SnippetFile::Alert> importSnippetsFrom(const QString& path);

    // Key tap thread (any thread). One key press or click of the user.
    void handleKeyEvent(const KeyboardTap::Event& event);
    // Main thread: expands `snippet`, whose abbreviation was just typed.
    void pasteSnippet(const Snippet& snippet);

    // Whether tocka can delete and paste in other apps: it can post keys (XTest).
    Availability canPostKeys() const;
    // The handler is in the key tap.
    bool subscribed() const { return subscribed_; }
    // A match is being expanded.
    bool expanding() const;

private:
    struct KeyPath;

    // Empties the matcher and ends the expansion.
    void finishExpansion();

    Services services_;
    std::shared_ptr<KeyPath> keyPath_;
    bool started_ = false;
    bool subscribed_ = false;
    QMetaObject::Connection appObserver_;
};

} // namespace tocka
