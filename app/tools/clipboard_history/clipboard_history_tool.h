#pragma once
// Clipboard history: while it is on, tocka looks at the clipboard twice a second and keeps new
// texts, and new images as PNG files, in its ClipboardHistoryStore. The panel "Clipboard History"
// (show hot key or the tray menu) copies an entry back; a second hot key pastes the clipboard as
// plain text.
//
// What is never kept: tocka's own copy-backs, anything copied while a password field has the
// keyboard focus, contents offering a marker target (concealed, transient, generated, a password
// manager's; "x-kde-passwordManagerHint" too), blank texts, texts over the length limit, texts
// that are not UTF-8 or hold a NUL. Markers are decided from the offered targets alone, so marked
// contents are never fetched.
//
// Threads: the poll runs on the main thread and only compares the change count there; the
// targets and the bytes of another program's contents are read on the tool's read thread (the
// clipboard port bounds every read in time and size), and the result comes back to the main
// thread. One read at a time. Image work and files belong to the store's io queue.
//
// Privacy: nothing copied reaches a log line.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include "app/tools/clipboard_history/clipboard_history_store.h"
#include "app/tools/recent_clipboard_providing.h"
#include "app/tools/tocka_tool.h"
#include "app/tools/tool_settings.h"
#include "core/clipboard/clipboard_history_settings.h"
#include "platform/ports/availability.h"

namespace tocka {

class Clipboard;
class HotKeyCenter;
class WindowManager;

class ClipboardHistoryTool final : public QObject, public TockaTool, public RecentClipboardProviding {
    Q_OBJECT
public:
    static constexpr const char* kID = "clipboard-history";
    static constexpr const char* kShowHotKeyID = "clipboard-history.show";
    static constexpr const char* kPlainPasteHotKeyID = "clipboard-history.plain-paste";
    static constexpr const char* kWindowIdentifier = "clipboard-history";
    static constexpr int kPollIntervalMs = 500;
    static constexpr int kPanelWidth = 480;
    static constexpr int kPanelHeight = 580;
    // The longest plain paste waits for a read of the clipboard already under way.
    static constexpr int kPlainPasteWaitMs = 2000;
    // Recording starts with the app; its history is read once start-up is over.
    static constexpr int kFirstLoadDelayMs = 1500;
    // The mark of a password manager's copy on Linux desktops.
    static constexpr const char* kPasswordManagerHint = "x-kde-passwordManagerHint";
    // Plain text formats, in the order they are taken; "STRING" holds Latin-1.
    static const std::vector<QString>& textFormats();

    struct Services {
        std::function<Clipboard&()> clipboard;
        std::function<HotKeyCenter&()> hotKeys;
        std::function<WindowManager&()> windows;
        // The name of the app in front, or none.
        std::function<std::optional<std::string>()> frontAppName;
        // A password field has the keyboard focus (any thread).
        std::function<bool()> secureInputActive;
        // Recording starts (true) or stops (false): password fields need watching meanwhile.
        std::function<void(bool)> watchPasswordFields;
        // tocka can press keys for the user (the paste of plain text needs it).
        std::function<Availability()> syntheticInput;
        // Pastes the text into the app in front and brings the clipboard back afterwards; false
        // when nothing was done.
        std::function<bool(const QString&)> paste;
        std::function<void()> beep;
        // The folder of "clipboard.json" and "ClipboardImages".
        std::filesystem::path folder;
        Clock* clock = nullptr; // none: the system clock
        // How long after recording starts the history is read, unless needed sooner.
        int firstLoadDelayMs = kFirstLoadDelayMs;
    };

    // The app's tool over the desktop's clipboard, hot keys and windows, created on first use and
    // kept for the life of the process.
    static ClipboardHistoryTool& shared();

    explicit ClipboardHistoryTool(Services services,
                                  std::shared_ptr<DefaultsStore> defaults = ToolSettingsBase::standardDefaults(),
                                  QObject* parent = nullptr);
    // Waits for a read in flight.
    ~ClipboardHistoryTool() override;

    // Follows the settings from here on (each distinct record applied from the event loop) and
    // saves a pending history when the app quits.
    void start() override;
    QWidget* makeSettingsPane() override;
    // "Clipboard History…", opening the panel.
    QList<QAction*> menuItems() override;

    std::vector<std::string> recentTexts(int count) override;

    // Starts or stops recording and registers both hot keys again.
    void applySettings();
    // One look at the clipboard.
    void poll();
    enum class CopyOutcome {
        copied,
        // An image entry whose picture file is gone or unreadable.
        pictureMissing,
        // The clipboard could not be taken.
        clipboardRefused,
    };
    // Puts the entry back on the clipboard and moves it to the top. When it is not copied, the
    // clipboard and the history stay as they were.
    CopyOutcome copyItem(const ClipItem& item);
    // What the panel tells the user of an outcome other than copied.
    static QString copyFailureText(CopyOutcome outcome);
    // Reads the clipboard's plain text on the read thread (after a read already under way, waited
    // for at most kPlainPasteWaitMs) and pastes it; beeps when it cannot.
    void pasteAsPlainText();
    void showPanel();
    // Hands image data to the store (data of the limit or more is dropped there).
    void captureImage(QByteArray data, std::optional<std::string> sourceApp, int limit);

    // Why the desktop refused a hot key of the current settings; none when accepted or unset.
    std::optional<QString> hotKeyRefusal(const char* hotKeyID) const;
    HotKeyCenter& hotKeyCenter() const { return services_.hotKeys(); }
    Availability syntheticInput() const { return services_.syntheticInput(); }

    ToolSettings<ClipboardHistorySettings> settings;
    ClipboardHistoryStore& store() { return store_; }

    bool recording() const { return timer_ != nullptr; }
    // A read of the clipboard is under way on the read thread.
    bool reading() const { return reading_; }
    // A plain paste waits for its read or is reading.
    bool plainPasteWaiting() const { return plainPasteWaiting_; }
    qint64 lastChangeCount() const { return lastChangeCount_; }
    qint64 ownChangeCount() const { return ownChangeCount_; }
    // Writes a pending save and waits for it, boundedly.
    void saveAtTermination() { store_.saveAtTermination(); }

    // What one read of the clipboard found.
    struct Read {
        enum class Kind { nothing, text, image };
        Kind kind = Kind::nothing;
        std::string text;
        QByteArray image;
    };
    // Read thread: the targets, then the plain text, else an image; nothing for marked contents.
    static Read readClipboard(Clipboard& clipboard);
    // The UTF-8 text of a plain text format's bytes; none when it is not clean text.
    static std::optional<std::string> plainText(const QString& format, const QByteArray& bytes);

signals:
    // A poll's read came back (tests wait for it).
    void pollFinished();

private:
    void finishPoll(const Read& read, const std::optional<std::string>& sourceApp);

    Services services_;
    ClipboardHistoryStore store_;
    std::unique_ptr<QTimer> timer_;
    qint64 lastChangeCount_ = 0;
    qint64 ownChangeCount_ = -1;
    bool started_ = false;
    bool reading_ = false;
    bool plainPasteWaiting_ = false;
    QThreadPool readQueue_;
};

} // namespace tocka
