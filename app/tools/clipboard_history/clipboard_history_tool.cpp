/*
 * Records what is copied and puts it back on request, with the store holding the entries and the
 * clipboard, hot keys and front app reached through injected services. A timer on the main thread
 * compares the clipboard's change count; a new count starts a read on a single read thread, and
 * the result is queued back to the main thread, which hands it to the store. Pasting as plain text
 * uses the same read thread, so the two kinds of read take turns. The settings drive it all:
 * start() subscribes to them, and applySettings() turns polling on or off and registers the hot
 * keys. Because jobs hold plain pointers to the tool, its destructor waits for the read thread
 * first.
 */
#include "app/tools/clipboard_history/clipboard_history_tool.h"

#include <atomic>

#include <QApplication>
#include <QCoreApplication>
#include <QImageReader>
#include <QMetaObject>
#include <QPointer>
#include <QStringDecoder>

#include "app/keys/keyboard_menu_item.h"
#include "app/keys/keyboard_support.h"
#include "app/keys/keyboard_tap.h"
#include "app/shell/app_services.h"
#include "app/shell/hot_key_center.h"
#include "app/shell/permissions.h"
#include "app/shell/window_registry.h"
#include "app/tools/clipboard_history/clipboard_history_pane.h"
#include "app/tools/clipboard_history/clipboard_history_view.h"
#include "core/clipboard/clipboard_filter.h"
#include "core/foundation/app_config.h"
#include "core/foundation/atomic_file.h"
#include "platform/ports/clipboard.h"
#include "platform/ports/front_app_watcher.h"

namespace tocka {

namespace {

constexpr const char* kPngType = "image/png";
// The format a copied-back text is written in (the port offers it under the X names too).
constexpr const char* kTextType = "text/plain;charset=utf-8";

// Falls back to the system clock when none is injected; the store and the entries' dates both go
// through here, so they agree on the time.
Clock& clockOf(const ClipboardHistoryTool::Services& services) {
    return services.clock ? *services.clock : Clock::system();
}

} // namespace

// In order of preference: readers take the first of these on offer, whatever order the owner lists
// them in. With STRING and UTF8_STRING both offered, UTF8_STRING is read, since Latin-1 cannot
// hold every character.
const std::vector<QString>& ClipboardHistoryTool::textFormats() {
    static const std::vector<QString> formats{QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("UTF8_STRING"),
                                              QStringLiteral("text/plain"), QStringLiteral("STRING")};
    return formats;
}

// Created on first use and never deleted, so its destructor does not run at exit; a pending save
// is written through the aboutToQuit connection made in start().
ClipboardHistoryTool& ClipboardHistoryTool::shared() {
    static ClipboardHistoryTool* tool = new ClipboardHistoryTool(Services{
        [] () -> Clipboard& { return KeyboardSupport::shared().clipboard(); },
        [] () -> HotKeyCenter& { return HotKeyCenter::shared(); },
        [] () -> WindowManager& { return WindowManager::shared(); },
        []() -> std::optional<std::string> {
            FrontAppWatcher* apps = AppServices::shared().frontApps();
            if (!apps) return std::nullopt;
            const std::optional<AppInfo> front = apps->frontApp();
            if (!front || front->name.isEmpty()) return std::nullopt;
            return front->name.toStdString();
        },
        [] { return KeyboardTap::shared().secureInputActive(); },
        [](bool watch) {
            // The key tap runs its password-field watcher while any handler is registered; this
            // one ignores every key.
            KeyboardTap& tap = KeyboardTap::shared();
            // Adding and removing use the same id, so a change here must keep the two in step.
            if (watch) tap.addHandler(kID, [](const KeyboardTap::Event&) {});
            else tap.removeHandler(kID);
        },
        [] { return Permissions::syntheticInput(); },
        [](const QString& text) { return KeyboardSupport::shared().paste(text); },
        [] { QApplication::beep(); },
        AppConfig::appSupportFolder()});
    return *tool;
}

// store_ is built from services_, so services_ has to be declared before it in the class: members
// are initialized in declaration order, not in the order listed here.
ClipboardHistoryTool::ClipboardHistoryTool(Services services, std::shared_ptr<DefaultsStore> defaults,
                                           QObject* parent)
    : QObject(parent),
      TockaTool({kID, "Clipboard History", "doc.on.clipboard",
                 "Everything you copy, searchable, one click from being copied again.", ToolCategory::keyboard}),
      settings(kID, ClipboardHistorySettings{}, std::move(defaults)), services_(std::move(services)),
      store_(services_.folder, clockOf(services_)) {
    // One thread means one clipboard read at a time, in the order queued; pasteAsPlainText()
    // relies on this.
    readQueue_.setMaxThreadCount(1);
    readQueue_.setObjectName(QStringLiteral("com.tocka.clipboard-history.read"));
    readQueue_.setExpiryTimeout(-1);
    lastChangeCount_ = services_.clipboard().changeCount();
}

// The wait comes first because a running job still uses this object. Results it has queued by then
// are dropped by Qt along with the receiver. A non-null timer_ means recording is on, so the
// password-field watch is released only if it was taken.
ClipboardHistoryTool::~ClipboardHistoryTool() {
    readQueue_.waitForDone();
    if (timer_ && services_.watchPasswordFields) services_.watchPasswordFields(false);
}

void ClipboardHistoryTool::start() {
    if (started_) return;
    started_ = true;
    settings.subscribeCoalesced(this, [this] { applySettings(); });
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { saveAtTermination(); });
}

QWidget* ClipboardHistoryTool::makeSettingsPane() { return new ClipboardHistoryPane(*this); }

QList<QAction*> ClipboardHistoryTool::menuItems() {
    QPointer<ClipboardHistoryTool> self(this);
    return {new KeyboardMenuItem(QStringLiteral("Clipboard History…"), [self] {
        if (self) self->showPanel();
    })};
}

// timer_ doubles as the record of whether recording is on. A change to a hot key alone therefore
// leaves the running timer and the change count untouched, while both keys are registered again on
// each call, with recording on or off.
void ClipboardHistoryTool::applySettings() {
    const ClipboardHistorySettings current = settings.value();
    if (!current.enabled) {
        if (timer_) {
            timer_.reset();
            if (services_.watchPasswordFields) services_.watchPasswordFields(false);
        }
    } else if (!timer_) {
        // Start-up comes first: the history is read a moment later, or at once when a copy, the
        // panel or the pane needs it sooner.
        if (!store_.loaded()) {
            QPointer<ClipboardHistoryTool> self(this);
            QTimer::singleShot(services_.firstLoadDelayMs, this, [self] {
                if (self) self->store_.ensureLoaded();
            });
        }
        // What is on the clipboard when recording starts is not recorded.
        lastChangeCount_ = services_.clipboard().changeCount();
        timer_ = std::make_unique<QTimer>();
        timer_->setInterval(kPollIntervalMs);
        // A coarse timer may drift by about 5 percent, which costs nothing here: the change count
        // keeps its value until the next tick looks at it.
        timer_->setTimerType(Qt::CoarseTimer);
        QPointer<ClipboardHistoryTool> self(this);
        connect(timer_.get(), &QTimer::timeout, this, [self] {
            if (self) self->poll();
        });
        timer_->start();
        if (services_.watchPasswordFields) services_.watchPasswordFields(true);
    }

    HotKeyCenter& center = services_.hotKeys();
    QPointer<ClipboardHistoryTool> self(this);
    // The key is passed even when it is empty, so the center also hears that a key was cleared.
    center.registerHotKey(kShowHotKeyID, current.showHotKey, [self] {
        if (self) self->showPanel();
    });
    center.registerHotKey(kPlainPasteHotKeyID, current.plainPasteHotKey, [self] {
        if (self) self->pasteAsPlainText();
    });
}

// Gives a reason only when a key is set and its last registration failed; no key, no result yet
// and success all give none. The ids are compared as text, and any id other than the show key's is
// taken as the plain-paste key.
std::optional<QString> ClipboardHistoryTool::hotKeyRefusal(const char* hotKeyID) const {
    const ClipboardHistorySettings current = settings.value();
    const bool set = std::string_view(hotKeyID) == kShowHotKeyID ? current.showHotKey.has_value()
                                                                 : current.plainPasteHotKey.has_value();
    if (!set) return std::nullopt;
    const std::optional<HotKeyResult> result = services_.hotKeys().lastResult(hotKeyID);
    if (!result || result->ok) return std::nullopt;
    return result->reason;
}

std::optional<std::string> ClipboardHistoryTool::plainText(const QString& format, const QByteArray& bytes) {
    // Text with a zero byte is refused before decoding, since zero is valid UTF-8 and would pass.
    // UTF-16 sent under a text name is caught this way: "A" arrives as 41 00.
    if (bytes.contains('\0')) return std::nullopt;
    // Each Latin-1 byte is a character, so this cannot fail; E9 becomes the two UTF-8 bytes C3 A9.
    if (format == QLatin1String("STRING")) return QString::fromLatin1(bytes).toStdString();
    // Stateless makes a sequence cut off at the end an error instead of holding it for a next
    // call: E2 82, the start of a euro sign, is refused.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoder, so hasError() means something only after
    // this line, even though the string itself is not used.
    const QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    (void)decoded;
    // The bytes are clean UTF-8 (a byte order mark, if any, stays as the owner sent it).
    return bytes.toStdString();
}

// Runs on the read thread and touches no member of the tool; whatever it finds goes back by value.
// An early return hands back the result unfilled.
ClipboardHistoryTool::Read ClipboardHistoryTool::readClipboard(Clipboard& clipboard) {
    Read out;
    const QStringList types = clipboard.types();
    std::vector<std::string> names;
    names.reserve(size_t(types.size()));
    for (const QString& type : types) names.push_back(type.toStdString());
    // Decided from the type names alone, before any data is requested, so the content of a marked
    // item is never fetched.
    if (ClipboardFilter::hasMarkerType(names) || types.contains(QLatin1String(kPasswordManagerHint))) return out;

    for (const QString& format : textFormats()) {
        if (!types.contains(format)) continue;
        // A string is on offer: images are not considered, whatever becomes of the text.
        const std::optional<QByteArray> bytes = clipboard.data(format);
        if (!bytes) return out;
        std::optional<std::string> text = plainText(format, *bytes);
        if (!text || !ClipboardFilter::acceptsText(*text)) return out;
        out.kind = Read::Kind::text;
        out.text = std::move(*text);
        return out;
    }

    QString imageFormat;
    // PNG wins wherever it stands in the list; otherwise the owner's order decides, limited to
    // formats Qt can decode. Offered image/bmp and then image/png, this takes the PNG.
    if (types.contains(QLatin1String(kPngType))) {
        imageFormat = QLatin1String(kPngType);
    } else {
        const QList<QByteArray> decodable = QImageReader::supportedMimeTypes();
        for (const QString& type : types)
            if (type.startsWith(QLatin1String("image/")) && decodable.contains(type.toLatin1())) {
                imageFormat = type;
                break;
            }
    }
    if (imageFormat.isEmpty()) return out;
    std::optional<QByteArray> bytes = clipboard.data(imageFormat);
    if (!bytes || bytes->isEmpty()) return out;
    out.kind = Read::Kind::image;
    out.image = std::move(*bytes);
    return out;
}

void ClipboardHistoryTool::poll() {
    // One read at a time; a change meanwhile is seen by the next poll after it.
    if (reading_) return;
    Clipboard& clipboard = services_.clipboard();
    const qint64 count = clipboard.changeCount();
    if (count == lastChangeCount_) return;
    // Noted before the checks below, so a skipped change stays skipped: something copied while a
    // password field is active is not picked up once the field is left.
    lastChangeCount_ = count;
    if (count == ownChangeCount_) return;
    if (services_.secureInputActive && services_.secureInputActive()) return;
    // Asked now and carried along with the read, because the user may have switched to another app
    // by the time the data arrives.
    std::optional<std::string> sourceApp = services_.frontAppName ? services_.frontAppName() : std::nullopt;

    reading_ = true;
    // The tool waits for its read thread before it goes, so the job may hold it plainly.
    ClipboardHistoryTool* self = this;
    Clipboard* board = &clipboard;
    // Fetching the data can depend on a slow owner, so it happens off the main thread. reading_ is
    // set and cleared on the main thread only, which is why it needs no lock and why the result is
    // queued back.
    readQueue_.start([self, board, sourceApp = std::move(sourceApp)] {
        Read read = readClipboard(*board);
        QMetaObject::invokeMethod(
            self,
            [self, read = std::move(read), sourceApp] {
                // Cleared before the result is handled, and the signal comes last. For text the
                // entry is in the history by then; a picture is still being decoded on the store's
                // io queue.
                self->reading_ = false;
                self->finishPoll(read, sourceApp);
                emit self->pollFinished();
            },
            Qt::QueuedConnection);
    });
}

void ClipboardHistoryTool::finishPoll(const Read& read, const std::optional<std::string>& sourceApp) {
    switch (read.kind) {
    case Read::Kind::nothing:
        return;
    case Read::Kind::text:
        store_.record(ClipItem::makeText(read.text, clockOf(services_).now(), sourceApp), ClipboardLimits::maxItems);
        return;
    case Read::Kind::image:
        captureImage(read.image, sourceApp, ClipboardLimits::maxItems);
        return;
    }
}

void ClipboardHistoryTool::captureImage(QByteArray data, std::optional<std::string> sourceApp, int limit) {
    if (data.size() >= ClipboardHistoryStore::kMaxImageDataBytes) return;
    store_.storeImage(std::move(data), std::move(sourceApp), limit);
}

// The content is gathered before the clipboard is touched, so a picture whose file is gone leaves
// the current clipboard as it was.
ClipboardHistoryTool::CopyOutcome ClipboardHistoryTool::copyItem(const ClipItem& item) {
    ClipboardFormats formats;
    if (item.kind == ClipItem::Kind::text) {
        formats.insert(QLatin1String(kTextType), QByteArray::fromStdString(item.text.value_or(std::string())));
    } else {
        const std::optional<std::filesystem::path> url = store_.imageURL(item);
        if (!url) return CopyOutcome::pictureMissing;
        const AtomicFile::ReadResult file = AtomicFile::read(*url);
        if (file.outcome != AtomicFile::ReadResult::Outcome::read) return CopyOutcome::pictureMissing;
        formats.insert(QLatin1String(kPngType), QByteArray::fromStdString(file.text));
    }
    Clipboard& clipboard = services_.clipboard();
    if (!clipboard.write(formats)) return CopyOutcome::clipboardRefused;
    // Has to follow the write, which moves the count. If it goes from 7 to 8, the next poll sees
    // 8, finds it equal to this value and records nothing; the entry is raised by moveToTop()
    // instead.
    ownChangeCount_ = clipboard.changeCount();
    store_.moveToTop(item.id, clockOf(services_).now());
    return CopyOutcome::copied;
}

QString ClipboardHistoryTool::copyFailureText(CopyOutcome outcome) {
    switch (outcome) {
    case CopyOutcome::copied:
        return {};
    case CopyOutcome::pictureMissing:
        return QStringLiteral("Not copied: the picture's file is gone.");
    case CopyOutcome::clipboardRefused:
        return QStringLiteral("Not copied: the clipboard could not be taken.");
    }
    return {};
}

// Checks that keys can be pressed, then queues the read and pastes from the main thread. Each way
// it can fail ends in a beep, except a repeated press, which is ignored.
void ClipboardHistoryTool::pasteAsPlainText() {
    const bool canPress = services_.syntheticInput ? bool(services_.syntheticInput()) : false;
    if (!canPress || (services_.secureInputActive && services_.secureInputActive())) {
        services_.beep();
        return;
    }
    // A second press while the first still waits adds nothing.
    if (plainPasteWaiting_) return;
    plainPasteWaiting_ = true;
    // The text is read on the read thread like any other program's data. A poll's read under way
    // goes first (the thread reads one at a time); when it keeps the paste waiting too long, the
    // paste is given up with a beep, and its read, when its turn comes, does nothing.
    enum : int { waiting, reading, givenUp };
    // The timer and the read job both try to move the state away from waiting, and the atomic
    // exchange lets just one succeed. Shared ownership keeps the state alive for whichever runs
    // last.
    auto state = std::make_shared<std::atomic<int>>(waiting);
    QTimer::singleShot(kPlainPasteWaitMs, this, [this, state] {
        int expected = waiting;
        // Once the read has begun the timeout does nothing: the limit covers the wait for a turn,
        // not the read itself.
        if (!state->compare_exchange_strong(expected, givenUp)) return;
        plainPasteWaiting_ = false;
        services_.beep();
    });
    ClipboardHistoryTool* self = this;
    Clipboard* board = &services_.clipboard();
    readQueue_.start([self, board, state] {
        int expected = waiting;
        if (!state->compare_exchange_strong(expected, reading)) return;
        std::optional<std::string> text;
        const QStringList types = board->types();
        for (const QString& format : textFormats()) {
            if (!types.contains(format)) continue;
            // Only the first format on offer is tried. If its data is missing or not valid text,
            // text stays empty and the press ends in a beep.
            if (const std::optional<QByteArray> bytes = board->data(format)) text = plainText(format, *bytes);
            break;
        }
        QMetaObject::invokeMethod(
            self,
            [self, text] {
                self->plainPasteWaiting_ = false;
                if (!text || !self->services_.paste(QString::fromStdString(*text))) self->services_.beep();
            },
            Qt::QueuedConnection);
    });
}

void ClipboardHistoryTool::showPanel() {
    store_.ensureLoaded();
    // On a small or highly scaled screen the panel shrinks to fit it, footer included; the
    // list scrolls within whatever height is left.
    const QSize size = WindowManager::fittedContentSize(QSize(kPanelWidth, kPanelHeight));
    services_.windows().show(QString::fromLatin1(kWindowIdentifier), QString::fromStdString(title()), size, true,
                             [this, size] {
                                 auto* view = new ClipboardHistoryView(*this);
                                 // The window can be no smaller than the view's minimum, so that
                                 // is lowered where it exceeds the fitted size. A minimum of 400
                                 // by 500 with a fitted size of 380 by 600 becomes 380 by 500.
                                 view->setMinimumSize(view->minimumSize().boundedTo(size));
                                 return view;
                             });
}

// Gives nothing while the history is off or count is not positive. The load is started but not
// waited for, so an early call may see only what was recorded in this run.
std::vector<std::string> ClipboardHistoryTool::recentTexts(int count) {
    std::vector<std::string> texts;
    if (!settings.value().enabled || count <= 0) return texts;
    store_.ensureLoaded();
    int taken = 0;
    for (const ClipItem& item : store_.history().search("")) {
        if (taken >= count) break;
        // Pictures do not use up the count: for text, picture, text and a count of 2, both texts
        // are returned.
        if (item.kind != ClipItem::Kind::text) continue;
        ++taken;
        if (item.text) texts.push_back(*item.text);
    }
    return texts;
}

} // namespace tocka
