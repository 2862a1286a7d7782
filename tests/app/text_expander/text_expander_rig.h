#pragma once
// The text expander over fakes: a scratch user-defaults file, the real key tap over
// FakeKeyEvents, the real keyboard support over a fake clipboard and fake synthetic keys, a fake
// front-app watcher and a manual clock; dates and times in US English, UTC.

#include <linux/input-event-codes.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/keys/keyboard_support.h"
#include "app/keys/keyboard_tap.h"
#include "app/tools/text_expander/text_expander_tool.h"
#include "core/foundation/clock.h"
#include "core/foundation/defaults_store.h"
#include "core/foundation/uuid.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_front_app_watcher.h"
#include "platform/fake/fake_key_events.h"
#include "platform/fake/fake_synthetic_keys.h"
#include "tests/app/event_loop.h"

namespace tocka::testing {

inline constexpr int kDeadlineMs = 30'000;

inline Snippet snippet(std::string abbreviation, std::string text) {
    return Snippet{newUuidText(), std::move(abbreviation), std::move(text)};
}

class TextExpanderRig : public ::testing::Test {
protected:
    TextExpanderRig() {
        EXPECT_TRUE(dir_.isValid());
        keys.setKeymap({{QStringLiteral("v"), {KEY_V}}});
    }
    ~TextExpanderRig() override { tool.reset(); }

    std::filesystem::path root() const { return std::filesystem::path(dir_.path().toStdString()); }

    std::unique_ptr<TextExpanderTool> makeTool() {
        return std::make_unique<TextExpanderTool>(
            TextExpanderTool::Services{[this]() -> KeyboardTap& { return tap; },
                                       [this]() -> KeyboardSupport& { return support; }, &apps, &clock, "en_US", "UTC"},
            defaults);
    }

    // The tool started with these settings, once it listens (or has settled not to).
    void startWith(bool enabled, std::vector<Snippet> snippets) {
        if (!tool) tool = makeTool();
        tool->start();
        tool->settings.setValue(TextExpanderSettings{enabled, std::move(snippets)});
        settle();
    }
    // Returns once the subscribe passes queued so far have run (they run from the event loop in
    // the order queued).
    void settle() {
        bool passed = false;
        QMetaObject::invokeMethod(tool.get(), [&] { passed = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(processEventsUntil([&] { return passed; }, kDeadlineMs));
    }

    // One key press per character, on the tap's thread, with these modifiers; returns once the
    // handlers have seen them all.
    void type(const QString& text, KeyModifiers modifiers = {}) {
        std::vector<KeyEvent> presses;
        for (const QChar c : text) {
            KeyEvent press;
            press.evdevCode = KEY_A; // which key does not matter to the expander, only what it typed
            press.characters = QString(c);
            press.modifiers = modifiers;
            presses.push_back(press);
        }
        events.pushOnOwnThread(std::move(presses));
    }
    // A key that types nothing the expander keeps (Left, Return, Backspace...).
    void press(int evdevCode, const QString& characters = {}) {
        KeyEvent key;
        key.evdevCode = evdevCode;
        key.characters = characters;
        events.pushOnOwnThread({key});
    }
    void click() {
        KeyEvent click;
        click.kind = KeyEvent::Kind::click;
        events.pushOnOwnThread({click});
    }

    bool expansionFinished() {
        return processEventsUntil([this] { return !tool->expanding(); }, kDeadlineMs);
    }
    QByteArray clipboardText() const { return clipboard.formats().value(KeyboardSupport::kTextType); }

private:
    QTemporaryDir dir_;

protected:
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(root() / "defaults.json", 3600);
    FakeKeyEvents events;
    KeyboardTap tap{events};
    FakeSyntheticKeys keys;
    FakeClipboard clipboard;
    FakeFrontAppWatcher apps;
    // The user's contents come back 50 ms after the paste key once the app fetched them.
    KeyboardSupport support{{keys, clipboard, &apps}, {50, 60'000}};
    ManualClock clock{1000.0, 1'700'000'000.0}; // 2023-11-14 22:13:20 UTC
    std::unique_ptr<TextExpanderTool> tool;
};

} // namespace tocka::testing
