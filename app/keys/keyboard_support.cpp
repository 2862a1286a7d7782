/*
 * Carries a paste from saving the clipboard to putting it back. paste() saves, writes and calls
 * pasteText(), which records a PendingPaste and waits out a held key; postPaste() then sends the
 * paste key or types the text, and finish() restores the saved contents and runs the completion.
 * The clipboard's change count links the steps: while it equals the paste's own, the clipboard
 * still holds what that paste wrote. pending_ lets a later paste find the user's contents behind
 * an earlier one's text.
 */
#include "app/keys/keyboard_support.h"

#include <mutex>

#include <QElapsedTimer>
#include <QTimer>
#include <utility>

#include "platform/linux/xcb_clipboard.h"
#include "platform/linux/xtest_synthetic_keys.h"
#include "platform/ports/front_app_watcher.h"
#include "platform/ports/synthetic_keys.h"

namespace tocka {

namespace {

// This and the two functions below keep their statics local, so they are built on first use and do
// not depend on the initialization order of other files.
std::mutex& sharedLock() {
    static std::mutex lock;
    return lock;
}

std::optional<KeyboardSupport::Services>& sharedServices() {
    static std::optional<KeyboardSupport::Services> services;
    return services;
}

FrontAppWatcher*& sharedFrontApps() {
    static FrontAppWatcher* apps = nullptr;
    return apps;
}

} // namespace

// One paste whose restore is still to come.
struct KeyboardSupport::PendingPaste {
    // The clipboard's count after this paste's write; a different count later means something else
    // has been written since.
    qint64 changeCount = 0;
    SavedPasteboard saved;
    std::function<void()> completion;
    bool fetched = false;    // the app in front took the pasted text
    int leftArrows = 0;      // still to press once it has
    bool delayOver = false;  // restoreDelayMs have passed
    bool finished = false;
    int restoreDelayMs = 0;
    QObject* context = nullptr; // owns the timers and the watch on the clipboard
};

KeyboardSupport::KeyboardSupport(Services services, Timing timing, QObject* parent)
    : QObject(parent), services_(services), timing_(timing) {}

KeyboardSupport::~KeyboardSupport() = default;

KeyboardSupport& KeyboardSupport::shared() {
    // Never destroyed: pastes may still be pending while the process ends.
    static KeyboardSupport* instance = [] {
        {
            std::lock_guard guard(sharedLock());
            // Handed-over services win over the X server. The lock covers only this look, so it is
            // not held while the X objects are built below.
            if (const std::optional<Services>& handed = sharedServices()) return new KeyboardSupport(*handed);
        }
        auto* keys = new XTestSyntheticKeys;
        auto* clipboard = new XcbClipboard;
        FrontAppWatcher* apps = nullptr;
        {
            std::lock_guard guard(sharedLock());
            apps = sharedFrontApps();
        }
        return new KeyboardSupport(Services{*keys, *clipboard, apps});
    }();
    return *instance;
}

void KeyboardSupport::useFrontAppsForShared(FrontAppWatcher* apps) {
    std::lock_guard guard(sharedLock());
    sharedFrontApps() = apps;
}

void KeyboardSupport::useServicesForShared(Services services) {
    std::lock_guard guard(sharedLock());
    // Services has reference members and cannot be assigned, so the optional's value is built anew
    // with emplace().
    sharedServices().emplace(services);
}

void KeyboardSupport::postKey(std::uint16_t keyCode, const KeyModifiers& modifiers, int count) {
    if (count <= 0) return;
    const std::optional<std::uint16_t> evdev = KeyCodes::evdevFromMac(keyCode);
    if (!evdev) return;
    services_.keys.postKey(*evdev, modifiers, count);
}

SavedPasteboard KeyboardSupport::savePasteboard() const {
    const qint64 now = services_.clipboard.changeCount();
    // Suppose the user's contents are A and a first paste wrote B at count 7. A second paste
    // starting at count 7 saves A, not B. Its own write moves the count on, so the first paste's
    // finish() restores nothing and the second brings back A.
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it)
        if (!(*it)->finished && (*it)->changeCount == now) return (*it)->saved;
    ClipboardContents contents = services_.clipboard.contents();
    return {std::move(contents.formats), contents.complete};
}

void KeyboardSupport::restorePasteboard(const SavedPasteboard& saved) {
    // Cleared rather than written: the transient marker alone would leave an item on a clipboard
    // that was empty.
    if (saved.formats.isEmpty()) {
        services_.clipboard.clear();
        return;
    }
    ClipboardFormats formats = saved.formats;
    formats.insert(QLatin1String(transientType), QByteArray());
    services_.clipboard.write(formats);
}

PasteMethod KeyboardSupport::pasteMethod() const {
    if (!services_.apps) return PasteMethod::ctrlV;
    const std::optional<AppInfo> front = services_.apps->frontApp();
    return front ? pasteMethodForApp(front->id.toStdString()) : PasteMethod::ctrlV;
}

void KeyboardSupport::pasteText(int leftArrowCount, qint64 changeCount, const SavedPasteboard& saved,
                                std::function<void()> completion, std::optional<int> restoreDelayMs) {
    auto paste = std::make_shared<PendingPaste>();
    paste->restoreDelayMs = restoreDelayMs.value_or(timing_.restoreDelayMs);
    paste->changeCount = changeCount;
    paste->saved = saved;
    paste->completion = std::move(completion);
    paste->context = new QObject(this);
    // Registered before the wait for held keys, so a savePasteboard() call during that wait
    // already finds the user's contents.
    pending_.push_back(paste);
    if (!services_.keys.keyHeld()) {
        postPaste(paste, leftArrowCount);
        return;
    }
    auto* wait = new QTimer(paste->context);
    wait->setInterval(10);
    QElapsedTimer waited;
    waited.start();
    connect(wait, &QTimer::timeout, paste->context, [this, paste, wait, leftArrowCount, waited] {
        // Checked every 10 ms. After kKeyReleaseWaitMs the paste goes ahead even with the key
        // still down, so a stuck key cannot block it for good.
        if (services_.keys.keyHeld() && !waited.hasExpired(kKeyReleaseWaitMs)) return;
        // The timer repeats and lives until the paste's context is deleted, so without the stop it
        // would post the paste again on the next tick.
        wait->stop();
        postPaste(paste, leftArrowCount);
    });
    wait->start();
}

void KeyboardSupport::postPaste(const std::shared_ptr<PendingPaste>& paste, int leftArrowCount) {
    Clipboard& clipboard = services_.clipboard;
    const qint64 changeCount = paste->changeCount;

    const PasteMethod method = pasteMethod();
    if (method == PasteMethod::typed) {
        // Typed, key by key: the text is what the caller wrote, while the clipboard still holds it.
        std::optional<QByteArray> bytes;
        // The count is checked again because another copy may have been made during the wait for
        // the key, and that text must not be typed. The first format that yields data is used.
        if (clipboard.changeCount() == changeCount)
            for (const char* type : {kTextType, "UTF8_STRING", "text/plain"})
                if (!bytes) bytes = clipboard.data(QLatin1String(type));
        if (bytes) services_.keys.typeText(QString::fromUtf8(*bytes));
        postKey(kLeftArrowKeyCode, {}, leftArrowCount);
        // Nothing fetches the clipboard: it is put back at once.
        QTimer::singleShot(0, paste->context, [this, paste] { finish(paste); });
        return;
    }

    // Watched from before the keys go out: a fetch right after them counts.
    // The caret moves once the app has the text: it inserts what it fetched when the answer
    // arrives, and a Left Arrow sent with the paste keys would reach it first.
    paste->leftArrows = leftArrowCount;
    connect(&clipboard, &Clipboard::fetched, paste->context, [this, paste] {
        paste->fetched = true;
        // exchange() leaves 0 behind, so a second fetch of the same text does not move the caret
        // again.
        postKey(kLeftArrowKeyCode, {}, std::exchange(paste->leftArrows, 0));
        if (paste->delayOver) finish(paste);
    });
    // Looked up in the current layout, because "v" may sit on another key there; the US position
    // is the fallback.
    const std::uint16_t v = keyCodeForCharacter(QStringLiteral("v")).value_or(kVKeyCode);
    postKey(v, {.ctrl = true, .shift = method == PasteMethod::ctrlShiftV}, 1);
    // The restore needs both the delay and a fetch, and whichever comes second calls finish().
    // With the default timing, a fetch at 100 ms restores at 450, one at 700 ms restores at 700,
    // and without a fetch the limit restores at 2000.
    QTimer::singleShot(paste->restoreDelayMs, paste->context, [this, paste] {
        paste->delayOver = true;
        if (paste->fetched) finish(paste);
    });
    // The larger value keeps the limit from cutting a caller's longer delay short: a delay of 3000
    // ms moves the limit from 2000 to 3000.
    QTimer::singleShot(std::max(timing_.restoreLimitMs, paste->restoreDelayMs), paste->context, [this, paste] { finish(paste); });
}

void KeyboardSupport::finish(const std::shared_ptr<PendingPaste>& paste) {
    // The fetch, the delay and the limit can each lead here; only the first call restores and
    // completes.
    if (paste->finished) return;
    paste->finished = true;
    std::erase(pending_, paste);
    paste->context->deleteLater(); // ends its timers and its watch; it may be running one of them now
    // Restored before the completion runs, so a completion that starts another paste does not save
    // this paste's text as the user's contents.
    if (services_.clipboard.changeCount() == paste->changeCount) restorePasteboard(paste->saved);
    if (paste->completion) paste->completion();
}

bool KeyboardSupport::paste(const QString& text, int leftArrowCount, std::function<void()> completion,
                            std::optional<int> restoreDelayMs) {
    // Checked before the clipboard is touched, so a paste that could not send keys leaves it as it
    // was.
    if (!services_.keys.available()) return false;
    const SavedPasteboard saved = savePasteboard();
    if (!saved.complete) return false;
    const ClipboardFormats formats{{QLatin1String(kTextType), text.toUtf8()}, {QLatin1String(transientType), QByteArray()}};
    if (!services_.clipboard.write(formats)) return false;
    pasteText(leftArrowCount, services_.clipboard.changeCount(), saved, std::move(completion), restoreDelayMs);
    return true;
}

std::optional<std::uint16_t> KeyboardSupport::keyCodeForCharacter(const QString& character) const {
    for (int evdev : services_.keys.keysTyping(character)) {
        // Skipped before the cast, which would wrap a larger code into a different key: 65537
        // would become 1.
        if (evdev < 0 || evdev > 0xffff) continue;
        if (auto mac = KeyCodes::macFromEvdev(static_cast<std::uint16_t>(evdev))) return mac;
    }
    return std::nullopt;
}

} // namespace tocka
