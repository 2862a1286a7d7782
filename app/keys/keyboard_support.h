#pragma once
// KeyboardSupport: how tocka types into other apps. It posts keys (XTest) marked as tocka's own,
// saves the whole clipboard and puts it back, pastes through a synthetic paste key and restores
// the user's clipboard shortly after, and finds which key types a character in the current
// layout. The text expander and clipboard history paste through it, the text expander deletes
// typed abbreviations with its Backspace presses, and voice prompt looks up key codes with it.
//
// Keys are Mac key codes (9 is "v" on the US layout, 51 Backspace, 123 Left Arrow), as stored
// everywhere else; modifiers are the Linux set. Pasting uses the key the app in front pastes
// with: Ctrl+V, or Ctrl+Shift+V in terminals known to paste so; xterm and urxvt paste no
// clipboard by key, so the text is typed into them instead (core/keys/paste_method.h).
//
// The restore after a paste: the app in front fetches the pasted text from the clipboard when it
// handles the paste key, which a busy app does late. The user's contents come back
// `restoreDelayMs` after the keys, but not before the pasted text was fetched once, and at the
// latest `restoreLimitMs` after the keys. They come back only while the clipboard still holds
// what the caller wrote: a copy made meanwhile (by the user or another app) stays.
//
// The calling order for a paste (paste() does all of it): savePasteboard(); when the saved
// contents are not complete, stop: writing now would lose what could not be saved. Else write
// the text with the transient type; read the change count; pasteText().
//
// Main thread only. The delayed restore and the completion run on the main thread's event loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include "core/keys/key_codes.h"
#include "core/keys/paste_method.h"
#include "platform/ports/clipboard.h"

namespace tocka {

class FrontAppWatcher;
class SyntheticKeys;

// The clipboard's contents, saved to be put back. The X clipboard holds one item offered in
// several formats: `formats` has each with a copy of its bytes; empty when the clipboard was
// empty.
struct SavedPasteboard {
    ClipboardFormats formats;
    // False when some format could not be read: such contents must not be written over.
    bool complete = true;

    bool operator==(const SavedPasteboard&) const = default;
};

struct KeyboardSupportTiming {
    int restoreDelayMs = 450;
    int restoreLimitMs = 2000;
};

class KeyboardSupport : public QObject {
    Q_OBJECT
public:
    static constexpr std::uint16_t kVKeyCode = 9;           // "v" on the US layout
    static constexpr std::uint16_t kLeftArrowKeyCode = 123; // Left Arrow
    // Marks contents tocka puts on the clipboard only for a moment.
    static constexpr const char* transientType = Clipboard::kTransientType;
    // The format pasted text is written in.
    static constexpr const char* kTextType = "text/plain;charset=utf-8";

    struct Services {
        SyntheticKeys& keys;
        Clipboard& clipboard;
        FrontAppWatcher* apps = nullptr; // none: every app pastes with Ctrl+V
    };
    using Timing = KeyboardSupportTiming;

    explicit KeyboardSupport(Services services, Timing timing = {}, QObject* parent = nullptr);
    ~KeyboardSupport() override;
    KeyboardSupport(const KeyboardSupport&) = delete;
    KeyboardSupport& operator=(const KeyboardSupport&) = delete;

    // The one instance of the running app, created on first use over the desktop's X server, or
    // over the services handed to useServicesForShared() before that.
    static KeyboardSupport& shared();
    static void useServicesForShared(Services services);
    // The desktop's front-app watcher for the instance made over the X server (which app is in
    // front decides how text is pasted). Only before the first shared().
    static void useFrontAppsForShared(FrontAppWatcher* apps);

    // The clipboard the instance works on (the app's one clipboard).
    Clipboard& clipboard() const { return services_.clipboard; }
    // The keys it posts (whether it can post any: keys().available()).
    SyntheticKeys& keys() const { return services_.keys; }

    // `count` taps of the key with exactly `modifiers` held (keys the user holds are lifted
    // first). Nothing for a count of 0 or less or a key code no Linux key has.
    void postKey(std::uint16_t keyCode, const KeyModifiers& modifiers, int count);

    // The whole clipboard. While an earlier paste still waits to put the user's contents back and
    // the clipboard still holds what that paste wrote, those saved contents are given instead:
    // the user's, not the pasted text.
    SavedPasteboard savePasteboard() const;
    // Puts the saved contents back, marked transient; an empty save leaves the clipboard empty.
    void restorePasteboard(const SavedPasteboard& saved);

    // Pastes what the caller just put on the clipboard (`changeCount` read right after its
    // write), presses Left Arrow `leftArrowCount` times once the app in front has fetched the
    // text (typed text: right after it), and later restores `saved` as described above; then
    // runs `completion`. Returns at once. While a key other than a modifier is held (the hot key
    // that asked for the paste, whose grab has the keyboard until its key is up), the keys wait
    // for its release, at most kKeyReleaseWaitMs.
    // `restoreDelayMs`: the caller's own delay before the restore, instead of the timing's.
    void pasteText(int leftArrowCount, qint64 changeCount, const SavedPasteboard& saved,
                   std::function<void()> completion = {}, std::optional<int> restoreDelayMs = {});

    // The whole paste of `text`, in the calling order above. False when nothing was done: no way
    // to post keys, the clipboard could not be saved whole, or it could not be written.
    bool paste(const QString& text, int leftArrowCount = 0, std::function<void()> completion = {},
               std::optional<int> restoreDelayMs = {});

    // The Mac key code of the key that types `character` without modifiers in the current layout
    // (the first Latin layout when the current one is not Latin): the first such key in X key
    // code order that has a Mac key code. None when no key does, e.g. for "V".
    std::optional<std::uint16_t> keyCodeForCharacter(const QString& character) const;

    // How the app in front pastes.
    PasteMethod pasteMethod() const;

    static constexpr int kKeyReleaseWaitMs = 1000;

private:
    struct PendingPaste;
    void postPaste(const std::shared_ptr<PendingPaste>& paste, int leftArrowCount);
    void finish(const std::shared_ptr<PendingPaste>& paste);

    Services services_;
    Timing timing_;
    std::vector<std::shared_ptr<PendingPaste>> pending_;
};

} // namespace tocka
