/*
 * Replaces typed abbreviations with their snippets, and imports and exports the list. Key events
 * arrive on the tap's thread in KeyPath::handle, which feeds the matcher; a match is queued to the
 * main thread, where pasteSnippet saves the clipboard, puts the expansion on it, deletes the
 * abbreviation and pastes. The two threads share the matcher and the expanding flag, both behind
 * Locked. The flag goes up at the match and drops further key events until it is lowered, so each
 * way out of pasteSnippet has to lower it. subscribe brings the matcher and the tap's handler in
 * line with the settings.
 */
#include "app/tools/text_expander/text_expander_tool.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "app/keys/keyboard_menu_item.h"
#include "app/keys/keyboard_support.h"
#include "app/shell/app_services.h"
#include "app/tools/text_expander/text_expander_pane.h"
#include "core/foundation/atomic_file.h"
#include "core/foundation/locked.h"
#include "core/foundation/unicode_text.h"
#include "core/foundation/uuid.h"
#include "core/foundation/xdg_dirs.h"
#include "core/text_expander/abbreviation_matcher.h"
#include "core/text_expander/placeholder_expander.h"
#include "platform/ports/front_app_watcher.h"
#include "platform/ports/synthetic_keys.h"

namespace tocka {

namespace {

// A file written by export that did not exist before is readable by the user's other programs.
constexpr mode_t kNewFileMode = 0644;


// A scalar the key typed that is no text: control and format characters, and the private-use
// range where some layouts put function keys.
bool isNonTypingScalar(char32_t c) {
    // Escape, U+001B, is a control character and the zero width joiner, U+200D, a format
    // character, so both count as no text.
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format || (c >= 0xF700 && c <= 0xF8FF);
}

// Looks at whole code points, two units at a time for a surrogate pair. Taken as halves, a format
// character such as U+E0001 would go unnoticed, since a half has the surrogate category.
bool hasNonTypingScalar(const QString& characters) {
    const qsizetype size = characters.size();
    for (qsizetype i = 0; i < size;) {
        char32_t c = characters.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < size && characters.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(characters.at(i), characters.at(i + 1));
            i += 2;
        } else {
            ++i;
        }
        if (isNonTypingScalar(c)) return true;
    }
    return false;
}

// The plain text on the clipboard, or the empty text.
std::string clipboardText(const Clipboard& clipboard) {
    // The first type the clipboard has data for wins, even if that data is empty; the bytes are
    // passed on without conversion.
    for (const char* type : {KeyboardSupport::kTextType, "UTF8_STRING", "text/plain"})
        if (std::optional<QByteArray> bytes = clipboard.data(QLatin1String(type))) return bytes->toStdString();
    return {};
}

void showAlert(const SnippetFile::Alert& alert, QWidget* parent) {
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(alert.message), QString::fromStdString(alert.message), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QString::fromStdString(alert.informativeText));
    box.setWindowModality(Qt::ApplicationModal);
    // The zero timer fires inside exec's event loop, when the box is already shown; raising it
    // before exec would act on a hidden window.
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    box.exec();
}

// A modal file dialog in front of whatever app is active; the chosen path, or none.
std::optional<QString> chooseFile(QWidget* parent, bool save) {
    // exec runs an event loop in which the parent can be destroyed and take the dialog with it.
    // The QPointer then turns null, and the check after exec treats that as a cancel.
    QPointer<QFileDialog> dialog =
        new QFileDialog(parent, save ? QStringLiteral("Export Snippets") : QStringLiteral("Import Snippets"),
                        QFile::decodeName(XdgDirs::home().c_str()), QStringLiteral("JSON (*.json)"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::ApplicationModal);
    if (save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        // A name typed without a suffix gets one: "mine" becomes "mine.json".
        dialog->setDefaultSuffix(QStringLiteral("json"));
        dialog->selectFile(QString::fromStdString(std::string(SnippetFile::kProposedFileName)));
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    QTimer::singleShot(0, dialog, [dialog] {
        if (!dialog) return;
        dialog->raise();
        dialog->activateWindow();
    });
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog) return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    delete dialog;
    if (!accepted || files.isEmpty() || files.first().isEmpty()) return std::nullopt;
    return files.first();
}

// The whole file, at most SnippetFile::kMaxFileBytes; none when it is no regular file, larger,
// or cannot be read.
std::optional<std::string> readSnippetsFile(const QString& path) {
    const QFileInfo info(path);
    // Refuses directories, pipes and oversized files before opening; opening a pipe could block.
    if (!info.isFile() || info.size() > qint64(SnippetFile::kMaxFileBytes)) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Asks for one byte more than allowed, so a file that grew after the size check is noticed:
    // with a limit of N, getting N + 1 bytes means too large, not silently cut off.
    const QByteArray bytes = file.read(qint64(SnippetFile::kMaxFileBytes) + 1);
    // read returns an empty array on failure too, so the error has to be checked to tell that from
    // an empty file.
    if (file.error() != QFileDevice::NoError || bytes.size() > qsizetype(SnippetFile::kMaxFileBytes))
        return std::nullopt;
    return bytes.toStdString();
}

} // namespace

// The part of the tool the key tap's thread reaches. The handler holds it weakly.
struct TextExpanderTool::KeyPath {
    // Called from the tap's thread and from the main thread.
    void reset() {
        matcher.modify([](AbbreviationMatcher& m) { m.reset(); });
    }

    // Key tap thread.
    void handle(const KeyboardTap::Event& event) {
        // Also drops the Delete and paste keys the tool posts itself, which would otherwise be
        // matched as typing.
        if (expanding.read()) return;
        // Shift is not in the set, since capitals and many symbols are typed with it.
        constexpr std::uint64_t kNotTyping =
            KeyboardTap::kFlagControl | KeyboardTap::kFlagOption | KeyboardTap::kFlagCommand;
        // Tested before the Delete key, so Control with Delete clears the matcher instead of
        // taking back one character.
        if (event.kind == KeyboardTap::Event::Kind::click || (event.flags & kNotTyping) != 0 ||
            resetKeyCodes().contains(event.code)) {
            reset();
            return;
        }
        if (event.code == kDeleteKeyCode) {
            // A corrected typo still matches: ";adr", one Delete, then "dr" gives ";addr".
            matcher.modify([](AbbreviationMatcher& m) { m.deleteBackward(); });
            return;
        }
        if (event.characters.isEmpty()) return; // a dead key: what was typed still counts
        if (hasNonTypingScalar(event.characters)) {
            reset();
            return;
        }
        const QByteArray typed = event.characters.toUtf8();
        std::optional<Snippet> matched = matcher.modify([&](AbbreviationMatcher& m) {
            return m.feed(std::string_view(typed.constData(), std::size_t(typed.size())));
        });
        if (!matched) return;
        // Raised here and not on the main thread, so that the next key event already finds it up
        // and cannot start a second expansion.
        expanding.write(true);
        // The tool is reached on the main thread only; a pointer copy is all that happens here.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target = tool, snippet = std::move(*matched)] {
                // Checked here and again after the delay, as the tool can be destroyed during
                // either wait.
                if (!target) return;
                QTimer::singleShot(kExpandDelayMs, target.data(), [target, snippet] {
                    if (target) target->pasteSnippet(snippet);
                });
            },
            Qt::QueuedConnection);
    }

    Locked<AbbreviationMatcher> matcher;
    // True from a match until its paste is finished or given up.
    Locked<bool> expanding{false};
    // Set at creation, only dereferenced on the main thread.
    QPointer<TextExpanderTool> tool;
};

const std::set<std::int64_t>& TextExpanderTool::resetKeyCodes() {
    // A function's static is initialised once even when threads race to it, so the tap's thread
    // can call this too.
    static const std::set<std::int64_t> codes{36, 76, 48, 53, 117, 123, 124, 126, 125, 115, 119, 116, 121};
    return codes;
}

// Made at the first call and not deleted. The tap and the keyboard are passed as functions, so
// they are looked up when needed, not here.
TextExpanderTool& TextExpanderTool::shared() {
    static TextExpanderTool* tool = new TextExpanderTool(Services{
        [] () -> KeyboardTap& { return KeyboardTap::shared(); },
        [] () -> KeyboardSupport& { return KeyboardSupport::shared(); },
        AppServices::shared().frontApps(),
        &Clock::system(),
        {},
        {}});
    return *tool;
}

TextExpanderTool::TextExpanderTool(Services services, std::shared_ptr<DefaultsStore> store, QObject* parent)
    : QObject(parent),
      TockaTool({kID, "Text Expander", "text.badge.plus",
                 "Type a short abbreviation and tocka replaces it with the full text.", ToolCategory::keyboard}),
      settings(kID, TextExpanderSettings{}, std::move(store)), services_(std::move(services)),
      keyPath_(std::make_shared<KeyPath>()) {
    // Set before a handler can be added, so the tap's thread does not see it change.
    keyPath_->tool = this;
    // pasteSnippet uses the clock without a null check. The app watcher may stay null; subscribe
    // tests for it.
    if (!services_.clock) services_.clock = &Clock::system();
}

// A handler call still running holds its own reference to the KeyPath, so that object outlives the
// tool until the call ends, and a match queued by it finds the QPointer null.
TextExpanderTool::~TextExpanderTool() {
    if (!subscribed_) return;
    KeyboardTap& tap = services_.tap();
    tap.removeHandler(kID);
    // The tap serves other handlers as well, so it is stopped only when none is left.
    if (!tap.hasHandlers()) tap.stop();
    disconnect(appObserver_);
}

void TextExpanderTool::start() {
    if (started_) return;
    started_ = true;
    // The callback gets no record: subscribe reads the settings itself and so works on the value
    // current when it runs.
    settings.subscribeCoalesced(this, [this] { subscribe(); });
}

QWidget* TextExpanderTool::makeSettingsPane() { return new TextExpanderPane(*this); }

QList<QAction*> TextExpanderTool::menuItems() {
    QPointer<TextExpanderTool> self(this);
    // A QPointer, because the menu item may be triggered after the tool is gone.
    auto* item = new KeyboardMenuItem(QString::fromStdString(title()), [self] {
        if (self) self->toggleEnabled();
    });
    item->setCheckable(true);
    item->setChecked(settings.value().enabled);
    return {item};
}

// Can run after any settings change: each branch returns early when the tap is already in the
// wanted state, so the handler is added and removed once per switch.
void TextExpanderTool::subscribe() {
    const TextExpanderSettings current = settings.value();
    const std::vector<Snippet> active = SnippetLimits::activeSnippets(current.snippets);
    // Replaced in either case, so a handler already in place uses the new snippets without being
    // added again.
    keyPath_->matcher.write(AbbreviationMatcher(active));

    if (current.enabled && !active.empty()) {
        if (subscribed_) return;
        subscribed_ = true;
        // The tap's handler must not keep the KeyPath alive past the tool; lock() holds it just
        // for the length of a call.
        std::weak_ptr<KeyPath> path = keyPath_;
        KeyboardTap& tap = services_.tap();
        tap.addHandler(kID, [path](const KeyboardTap::Event& event) {
            if (const std::shared_ptr<KeyPath> live = path.lock()) live->handle(event);
        });
        tap.start();
        // After an app switch the caret is in other text: ";ad" typed in one app and "dr" in the
        // next must not make ";addr".
        if (services_.apps)
            appObserver_ = connect(services_.apps, &FrontAppWatcher::frontAppChanged, this,
                                   [this] { keyPath_->reset(); });
        return;
    }

    if (!subscribed_) return;
    subscribed_ = false;
    KeyboardTap& tap = services_.tap();
    tap.removeHandler(kID);
    if (!tap.hasHandlers()) tap.stop();
    disconnect(appObserver_);
    appObserver_ = {};
    // Typed characters should not stay in memory while the expander is off.
    keyPath_->reset();
}

void TextExpanderTool::toggleEnabled() {
    settings.update([](TextExpanderSettings& s) { s.enabled = !s.enabled; });
}

void TextExpanderTool::addSnippet() {
    // The new snippet starts blank, with an id of its own, as the pane finds rows and edits
    // snippets by id.
    settings.update([](TextExpanderSettings& s) { s.snippets.push_back(Snippet{newUuidText(), {}, {}}); });
}

void TextExpanderTool::deleteSnippet(const std::string& id) {
    settings.update([&](TextExpanderSettings& s) {
        std::erase_if(s.snippets, [&](const Snippet& snippet) { return snippet.id == id; });
    });
}

void TextExpanderTool::handleKeyEvent(const KeyboardTap::Event& event) { keyPath_->handle(event); }

bool TextExpanderTool::expanding() const { return keyPath_->expanding.read(); }

Availability TextExpanderTool::canPostKeys() const { return services_.keyboard().keys().available(); }

// The matcher is cleared first: with the flag lowered first, a key arriving in between would be
// added to the text typed before the expansion.
void TextExpanderTool::finishExpansion() {
    keyPath_->reset();
    keyPath_->expanding.write(false);
}

// The order matters: the clipboard is saved and read for the placeholders before the expansion
// overwrites it, and the abbreviation is deleted only after that write succeeded.
void TextExpanderTool::pasteSnippet(const Snippet& snippet) {
    KeyboardSupport& keyboard = services_.keyboard();
    // No way to post keys, or a password field took the focus meanwhile: the abbreviation stays.
    if (!keyboard.keys().available() || services_.tap().secureInputActive()) {
        keyPath_->expanding.write(false);
        return;
    }
    // Contents that could not be saved whole would be lost by the paste: leave everything as typed.
    const SavedPasteboard saved = keyboard.savePasteboard();
    if (!saved.complete) {
        finishExpansion();
        return;
    }
    Clipboard& clipboard = keyboard.clipboard();
    const std::string locale =
        services_.localeID.empty() ? QLocale::system().name().toStdString() : services_.localeID;
    // Read before the write below, so {clipboard} gives the user's text and not the expansion.
    const PlaceholderValues values =
        PlaceholderValues::at(services_.clock->now(), locale, services_.timeZoneID, clipboardText(clipboard));
    const Expansion expansion = PlaceholderExpander::expand(snippet.text, values);

    // Written before the abbreviation goes, so a clipboard that cannot be taken leaves it typed.
    const ClipboardFormats formats{{QLatin1String(KeyboardSupport::kTextType), QByteArray::fromStdString(expansion.text)},
                                   {QLatin1String(KeyboardSupport::transientType), QByteArray()}};
    if (!clipboard.write(formats)) {
        finishExpansion();
        return;
    }
    // Taken after the write, so the count includes the tool's own change; pasteText gets it
    // together with the saved contents.
    const qint64 changeCount = clipboard.changeCount();
    // Counts what a reader sees as characters, one Delete press for each: ";addr" needs 5, and an
    // e followed by a combining accent needs 1, not 2. Spaces around the stored abbreviation are
    // not counted.
    const int typedCount = int(UnicodeText::graphemeCount(snippet.trimmedAbbreviation()));
    keyboard.postKey(std::uint16_t(kDeleteKeyCode), {}, typedCount);

    QPointer<TextExpanderTool> self(this);
    // For "Dear {cursor}," the caret belongs one character before the end, so one left arrow
    // follows the paste.
    const int leftArrows = int(expansion.caretOffsetFromEnd);
    // The saved contents are copied into the timer's function, as this call returns before the
    // paste. The expansion ends in pasteText's callback, so the flag is still up while the posted
    // keys come through the tap.
    QTimer::singleShot(kPasteDelayMs, this, [self, leftArrows, changeCount, saved] {
        if (!self) return;
        self->services_.keyboard().pasteText(leftArrows, changeCount, saved, [self] {
            if (self) self->finishExpansion();
        });
    });
}

// Writes the active snippets only, not the whole list. No alert in the result means success.
std::optional<SnippetFile::Alert> TextExpanderTool::exportSnippetsTo(const QString& path) {
    const std::string bytes = SnippetFile::exportBytes(SnippetLimits::activeSnippets(settings.value().snippets));
    const AtomicFile::Result written =
        AtomicFile::write(std::filesystem::path(QFile::encodeName(path).toStdString()), bytes, kNewFileMode);
    if (written.ok) return std::nullopt;
    return SnippetFile::exportFailure(written.reason);
}

// The settings are touched only after the file was read and parsed, so a failed import leaves the
// list as it was. Both failures give the same alert.
std::optional<SnippetFile::Alert> TextExpanderTool::importSnippetsFrom(const QString& path) {
    const std::optional<std::string> bytes = readSnippetsFile(path);
    if (!bytes) return SnippetFile::importFailure();
    auto parsed = SnippetFile::parse(*bytes);
    auto* imported = std::get_if<std::vector<Snippet>>(&parsed);
    if (!imported) return SnippetFile::importFailure();
    // Merged inside update, so the file's snippets join the list as it stands now, not a copy
    // taken before the file was read.
    settings.update([&](TextExpanderSettings& s) { s.snippets = SnippetFile::merge(std::move(s.snippets), *imported); });
    return std::nullopt;
}

// Cancelling the dialog ends here without a message; an alert is shown only for a failed write.
void TextExpanderTool::exportSnippets(QWidget* dialogParent) {
    const std::optional<QString> path = chooseFile(dialogParent, true);
    if (!path) return;
    if (const std::optional<SnippetFile::Alert> alert = exportSnippetsTo(*path)) showAlert(*alert, dialogParent);
}

void TextExpanderTool::importSnippets(QWidget* dialogParent) {
    const std::optional<QString> path = chooseFile(dialogParent, false);
    if (!path) return;
    if (const std::optional<SnippetFile::Alert> alert = importSnippetsFrom(*path)) showAlert(*alert, dialogParent);
}

} // namespace tocka
