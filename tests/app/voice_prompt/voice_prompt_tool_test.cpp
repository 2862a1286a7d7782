/*
 * Runs the voice prompt tool from key press to paste against fakes for the microphone, the
 * recognizer, the held keys, the clipboard and key posting. A test builds the tool with
 * makeTool(), marks the talk key as held, calls beginListening() and pushes sound; the tool finds
 * the let go by itself while events are processed. Three moments follow and are waited for
 * separately: listening() turns false, then sessionRunning(), and pastesFinished() grows once the
 * clipboard has been given back. Prompt length and decoder age run on the ManualClock, while waits
 * for the final words and the paste take real time.
 */
#include "app/tools/voice_prompt/voice_prompt_tool.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/keys/keyboard_support.h"
#include "app/shell/hot_key_center.h"
#include "app/tools/voice_prompt/voice_prompt_pane.h"
#include "app/tools/voice_prompt/voice_session.h"
#include "core/foundation/defaults_store.h"
#include "core/keys/key_codes.h"
#include "platform/fake/fake_audio_capture.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_held_keys.h"
#include "platform/fake/fake_hot_key_grabber.h"
#include "platform/fake/fake_speech_recognizer.h"
#include "platform/fake/fake_synthetic_keys.h"
#include "tests/app/event_loop.h"

namespace tocka::testing {
namespace {

// Two formats, so that a test can tell a full restore from one that brings back the plain text
// only.
const ClipboardFormats kUsersCopy{{"text/html", "<b>mine</b>"}, {"text/plain;charset=utf-8", "mine"}};
constexpr int kEvdevV = 47;
constexpr int kEvdevReturn = 28;

// The services read most fields through lambdas, so a test changes a field and the tool sees it at
// its next call, without being rebuilt.
class VoicePromptToolTest : public ::testing::Test {
protected:
    // The keymap knows only "v", the one key that has to be looked up for Ctrl+V. The user's copy
    // is placed before any tool exists, so a later entry in clipboard.writes() comes from the
    // tool.
    VoicePromptToolTest() : defaults(std::make_shared<DefaultsStore>(dir.filePath("defaults.json").toStdString())) {
        audio.setMicrophone(Availability::yes());
        keys.setKeymap({{QStringLiteral("v"), {kEvdevV}}});
        clipboard.copyFromElsewhere(kUsersCopy);
    }
    ~VoicePromptToolTest() override { tool.reset(); }

    // The settings go into the store first, because the tool reads its record from there when it
    // is built. `enabled` overrides the field of the same name in `stored`.
    VoicePromptTool& makeTool(bool enabled = true, VoicePromptSettings stored = {}) {
        stored.enabled = enabled;
        defaults->setData("tool.voice-to-prompt", *encodeToolSettings(stored));
        tool = std::make_unique<VoicePromptTool>(
            VoicePromptTool::Services{
                [this]() -> HotKeyCenter& { return hotKeys; },
                [this]() -> HeldKeys& { return held; },
                [this]() -> AudioCapture& { return audio; },
                [this]() -> SpeechRecognizer& { return recognizer; },
                [this]() -> KeyboardSupport& { return keyboard; },
                [this] { return secureInput.load(); },
                [this] { return microphone; },
                [this] { return model; },
                [this] { return typing; },
                [this] { return locale; },
                [this](bool active) { ownMicrophone.push_back(active); },
                &clock,
                false,
                [this]() -> PhoneticSpeller* { return speller; },
                idleCheckMs,
            },
            defaults);
        // Events are processed once so that work queued by start() has run before the test looks
        // at the tool.
        tool->start();
        QCoreApplication::processEvents();
        return *tool;
    }

    // Ctrl+Alt+Space held (down) or let go.
    void holdTalkKey(bool down) {
        // Only the fake's state changes here and the tool is not told: a press needs
        // beginListening() as well, while a let go is noticed when the tool next looks at the held
        // keys.
        held.held = KeyModifiers{down, down, false, false};
        held.keys.clear();
        if (down) held.keys.insert(*KeyCodes::xKeycodeFromMac(49));
    }

    // `seconds` of quiet microphone sound, as the capture hands it over.
    bool speak(double seconds) {
        // Two floats for each frame, left and right. The frame count is cut to a whole number
        // before it is doubled, so a block never ends in half a frame.
        const std::vector<float> block(std::size_t(seconds * AudioCapture::kSampleRate) * 2, 0.01f);
        return audio.push(AudioCaptureSource::microphone, block, 0);
    }

    // Holds the key, says `seconds` of sound and lets go; the words come from the script.
    void talk(double seconds) {
        holdTalkKey(true);
        tool->beginListening();
        ASSERT_TRUE(tool->sessionRunning());
        ASSERT_TRUE(speak(seconds));
        holdTalkKey(false);
        // Returns when the recording has ended, which is before the final words are in; prompted()
        // waits for those.
        ASSERT_TRUE(processEventsUntil([&] { return !tool->listening(); }, 10'000));
    }

    // True once the session is over. The paste may still be on its way then, so tests that expect
    // a key post wait for it separately.
    bool prompted() {
        return processEventsUntil([&] { return !tool->sessionRunning(); }, 20'000);
    }

    QByteArray clipboardText() const { return clipboard.formats().value("text/plain;charset=utf-8"); }

    // Order matters from here on: `defaults` is opened inside `dir`, `hotKeys` and `keyboard`
    // refer to fakes declared above them, and `tool`, being last, is destroyed before what it
    // uses.
    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> defaults;
    FakeHotKeyGrabber grabber;
    HotKeyCenter hotKeys{grabber};
    FakeHeldKeys held;
    FakeAudioCapture audio;
    FakeSpeechRecognizer recognizer;
    FakeSyntheticKeys keys;
    FakeClipboard clipboard;
    KeyboardSupport keyboard{{keys, clipboard, nullptr}, {50, 4000}};
    std::atomic<bool> secureInput = false;
    Availability microphone = Availability::yes();
    Availability model = Availability::yes();
    Availability typing = Availability::yes();
    QString locale = QStringLiteral("en_US.UTF-8");
    // What the tool reported about its own use of the microphone, oldest first; a full prompt adds
    // true and then false.
    std::vector<bool> ownMicrophone;
    ManualClock clock;
    // Copied into the services by makeTool(), unlike the fields read through lambdas, so a test
    // must set it before that call.
    int idleCheckMs = 30'000;
    PhoneticSpeller* speller = nullptr;
    std::unique_ptr<VoicePromptTool> tool;
};

// The language has to match as a whole part: "eng_XX" begins with "en" and is still refused, while
// an encoding or "@euro" after the language does no harm. An empty locale passes like "C".
TEST(VoicePromptLocale, EnglishCAndPosixPassOthersSayWhy) {
    for (const char* ok : {"en_US.UTF-8", "en_GB", "en", "C", "C.UTF-8", "POSIX", "", "en_IE@euro"})
        EXPECT_FALSE(VoicePromptTool::localeRefusal(QString::fromLatin1(ok))) << ok;
    for (const char* no : {"de_DE.UTF-8", "fr_FR", "eng_XX", "ja_JP.eucJP"}) {
        const std::optional<QString> reason = VoicePromptTool::localeRefusal(QString::fromLatin1(no));
        ASSERT_TRUE(reason) << no;
        EXPECT_TRUE(reason->contains(QStringLiteral("English only"))) << reason->toStdString();
    }
}

TEST(VoiceResamplerTest, AveragesChannelsTakesAThirdAndHoldsLoudAndBrokenSoundInRange) {
    VoiceResampler resampler;
    // Steady stereo sound: one sample for every three frames, across blocks of any size; once the
    // filter has filled, the mean of the two channels.
    std::vector<float> steady;
    for (int i = 0; i < 300; ++i) steady.insert(steady.end(), {0.5f, 0.1f});
    // push() counts frames, not floats, so the next block starts 4 * 2 = 8 floats in. Four frames
    // give one sample and leave one frame over; that frame must be carried into the next block,
    // since 296 frames alone give only 98 samples and the total would be 99 instead of 100.
    std::vector<std::int16_t> out = resampler.push(steady.data(), 4);
    EXPECT_EQ(out.size(), 1u);
    const std::vector<std::int16_t> rest = resampler.push(steady.data() + 8, 296);
    EXPECT_EQ(out.size() + rest.size(), 100u);
    // The mean of 0.5 and 0.1 is 0.3, about 9830 as a 16-bit sample. Only the last sample is
    // compared, as the first ones still contain the silence the filter started with.
    EXPECT_NEAR(rest.back(), 0.3 * 32767, 2);
    // Far too loud: the largest sample; not a number: silence.
    for (const auto& [sample, expected] : std::vector<std::pair<float, std::int16_t>>{{5.0f, 32767}, {-5.0f, -32767},
                                                                                       {std::nanf(""), 0}}) {
        // A new resampler for each value, so nothing of the previous sound is left in the filter.
        VoiceResampler fresh;
        const std::vector<float> block(600, sample);
        EXPECT_EQ(fresh.push(block.data(), 300).back(), expected) << sample;
    }
}

TEST_F(VoicePromptToolTest, SwitchingOnChecksEachNeedAndSaysWhyItStaysOff) {
    VoicePromptTool& voice = makeTool(false);
    EXPECT_FALSE(hotKeys.registrations().count(VoicePromptTool::kTalkHotKeyID));

    struct Case {
        Availability microphone, model;
        QString locale;
        QString problem;
    };
    const QString noMic = QStringLiteral("No microphone");
    const QString noModel = QStringLiteral("The speech model is not installed.");
    // Each case breaks exactly one need. The last expects the text for "de_DE" although the locale
    // is "de_DE.UTF-8", so the message must not depend on the encoding.
    for (const Case& c : std::vector<Case>{
             {Availability::no(noMic), Availability::yes(), QStringLiteral("en_US.UTF-8"), noMic},
             {Availability::yes(), Availability::no(noModel), QStringLiteral("C"), noModel},
             {Availability::yes(), Availability::yes(), QStringLiteral("de_DE.UTF-8"), *VoicePromptTool::localeRefusal("de_DE")},
         }) {
        microphone = c.microphone;
        model = c.model;
        locale = c.locale;
        voice.setEnabled(true);
        EXPECT_EQ(voice.problem(), std::optional<QString>(c.problem));
        EXPECT_FALSE(voice.settings.value().enabled);
        // The keys are really held, so that it is the switched-off tool that refuses the session
        // and not a missing key press.
        holdTalkKey(true);
        voice.beginListening();
        EXPECT_FALSE(voice.sessionRunning());
    }

    // The same tool is used after three refusals: a successful switch-on has to clear the old
    // problem as well as store the setting.
    microphone = model = Availability::yes();
    locale = QStringLiteral("POSIX");
    voice.setEnabled(true);
    EXPECT_FALSE(voice.problem());
    EXPECT_TRUE(voice.settings.value().enabled);
    EXPECT_TRUE(hotKeys.registrations().count(VoicePromptTool::kTalkHotKeyID));
    // The decoder loads in the background at switch-on.
    EXPECT_TRUE(processEventsUntil([&] { return voice.decoderLoaded(); }, 10'000));
    // The speech language is "en-US" even under the POSIX locale. A single entry also shows that
    // the refused attempts opened no decoder.
    EXPECT_EQ(recognizer.openedLanguages(), std::vector<std::string>{"en-US"});

    voice.setEnabled(false);
    EXPECT_FALSE(voice.settings.value().enabled);
    EXPECT_FALSE(hotKeys.registrations().count(VoicePromptTool::kTalkHotKeyID));
    EXPECT_FALSE(voice.decoderLoaded());
}

TEST_F(VoicePromptToolTest, HoldShowsTheWordsSoFarAndLettingGoPastesThemAndPutsTheClipboardBack) {
    VoicePromptTool& voice = makeTool();
    // A word shows once its end, start plus length, was heard: "hello" ends at 0.5 s and "world"
    // at 0.9 s, so one second of sound brings both. "again" ends at 1.8 s and appears only in the
    // final words.
    recognizer.script({{{"hello", 0.2, 0.3}, {"world", 0.6, 0.3}, {"again", 1.5, 0.3}}});
    holdTalkKey(true);
    voice.beginListening();
    ASSERT_TRUE(voice.listening());
    EXPECT_EQ(ownMicrophone, std::vector<bool>{true});
    EXPECT_TRUE(voice.hud().visible);
    EXPECT_TRUE(voice.hud().text.isEmpty()); // "Listening…"
    voice.beginListening(); // a press while listening changes nothing

    // One second heard: the words whose end was heard show.
    ASSERT_TRUE(speak(1.0));
    ASSERT_TRUE(processEventsUntil([&] { return voice.hud().text == QStringLiteral("hello world"); }, 10'000))
        << voice.hud().text.toStdString();
    EXPECT_EQ(recognizer.opened(), 1); // one decoder, loaded at switch-on, for both presses
    clock.advance(7.5);
    // The elapsed time is refreshed while events run, so it is waited for; the bound lies just
    // under 7.5 to allow for rounding.
    ASSERT_TRUE(processEventsUntil([&] { return voice.hud().elapsed >= 7.49; }, 5'000));

    // Letting go of Alt alone ends it though Space is still down; an extra Shift would not have.
    held.held.shift = true;
    QCoreApplication::processEvents();
    EXPECT_TRUE(voice.listening());
    held.held.alt = false;
    ASSERT_TRUE(processEventsUntil([&] { return !voice.listening(); }, 5'000));
    ASSERT_TRUE(prompted());
    // The session ended with Ctrl, Shift and Space still down; the paste comes after this.
    holdTalkKey(false);

    // The final words (the whole stream) are pasted with Ctrl+V once the modifiers are up.
    ASSERT_TRUE(processEventsUntil([&] { return !keys.posts().empty(); }, 10'000));
    EXPECT_EQ(clipboardText(), QByteArray("hello world again"));
    // The marker type tells that the clipboard now holds the tool's passing text and not something
    // the user copied.
    EXPECT_TRUE(clipboard.formats().contains(KeyboardSupport::transientType));
    ASSERT_EQ(keys.posts().size(), 1);
    EXPECT_EQ(keys.posts()[0].evdevCode, kEvdevV);
    EXPECT_TRUE(keys.posts()[0].modifiers.ctrl);
    EXPECT_FALSE(voice.hud().visible);
    EXPECT_EQ(ownMicrophone, (std::vector<bool>{true, false}));
    // The user's copy comes back once the app fetched the text.
    clipboard.fetchFromElsewhere();
    ASSERT_TRUE(processEventsUntil([&] { return voice.pastesFinished() == 1; }, 10'000));
    EXPECT_EQ(clipboardText(), QByteArray("mine"));
    EXPECT_EQ(clipboard.formats().value("text/html"), QByteArray("<b>mine</b>"));
    // Nothing that was heard is kept.
    EXPECT_EQ(recognizer.streamSamples(), std::vector<std::size_t>{16000});
}

// Spells every word alike, or nothing with its reason (eSpeak NG missing).
class VoicePromptStubSpeller final : public PhoneticSpeller {
public:
    explicit VoicePromptStubSpeller(std::string problem) : problem_(std::move(problem)) {}
    std::optional<std::string> spell(const std::string&) override {
        // The phones are separated by underscores, the form in which the tool expects a spelling.
        // The word itself is ignored, so a term left out despite this speller was not refused for
        // want of a spelling.
        return problem_.empty() ? std::optional<std::string>("h_ə_l_ˈoʊ") : std::nullopt;
    }
    std::string problem() override { return problem_; }

private:
    std::string problem_;
};

TEST_F(VoicePromptToolTest, ThePaneListsTermsNotLearntAndWhyTheSpellerCouldNotSpellThem) {
    const std::string missing = "eSpeak NG's data is missing. Install the package \"espeak-ng-data\".";
    struct Case {
        std::string problem;
        QString shown; // empty: the line is hidden
    };
    for (const Case& c : std::vector<Case>{
             {"", QStringLiteral("The speech model could not learn these words, so it may not hear them: <s>")},
             {missing, QStringLiteral("The speech model could not learn these words, so it may not hear them: Zorblax, "
                                      "<s>\n") + QString::fromStdString(missing)},
         }) {
        // With only "hello" in the dictionary, "Zorblax" depends on the speller: it is learnt in
        // the first case and listed in the second. "<s>" is listed in both, even though the stub
        // would spell it.
        recognizer.setDictionary(std::set<std::string>{"hello"});
        VoicePromptStubSpeller stub(c.problem);
        speller = &stub;
        VoicePromptSettings stored;
        stored.vocabulary = "hello, Zorblax, <s>";
        VoicePromptTool& voice = makeTool(true, stored);
        // Terms are checked after the decoder has loaded in the background, so the pane is made
        // only when the result is there.
        ASSERT_TRUE(processEventsUntil([&] { return !voice.termsNotAdded().empty(); }, 10'000));
        std::unique_ptr<QWidget> pane(voice.makeSettingsPane());
        QLabel* line = nullptr;
        for (QLabel* label : pane->findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("The speech model could not learn"))) line = label;
        ASSERT_TRUE(line) << c.problem;
        EXPECT_EQ(line->text(), c.shown);
        EXPECT_EQ(line->accessibleName(), c.shown);
        // As rich text, "<s>" would be taken for a tag and vanish from the line.
        EXPECT_EQ(line->textFormat(), Qt::PlainText);
        // The pane is never shown, so isVisible() would be false in any case; isHidden() tells
        // whether the line itself was hidden.
        EXPECT_FALSE(line->isHidden());
        // The pane goes before its tool, and the tool before the stub it spells with, which ends
        // with this round of the loop.
        pane.reset();
        tool.reset();
    }
}

TEST_F(VoicePromptToolTest, TheDecoderIsFreedAfterTenMinutesWithoutAPrompt) {
    // Set before makeTool(), which copies it. At 5 ms, the 100 ms waited below leave room for many
    // idle checks.
    idleCheckMs = 5;
    VoicePromptTool& voice = makeTool();
    ASSERT_TRUE(processEventsUntil([&] { return voice.decoderLoaded(); }, 10'000));
    // Idle checks keep running; the age counts on the tool's clock only.
    auto idleChecksPass = [] {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    clock.advance(9 * 60);
    idleChecksPass();
    EXPECT_TRUE(voice.decoderLoaded());

    // A prompt at nine minutes starts the ten minutes anew from its end.
    recognizer.script({{}});
    talk(0.5);
    ASSERT_TRUE(prompted());
    clock.advance(9 * 60);
    idleChecksPass();
    EXPECT_TRUE(voice.decoderLoaded());
    EXPECT_EQ(recognizer.openNow(), 1);
    // 540 + 60 = 600 seconds since the prompt ended, so reaching the limit exactly is enough to
    // free the decoder.
    clock.advance(60);
    ASSERT_TRUE(processEventsUntil([&] { return !voice.decoderLoaded(); }, 10'000));
    EXPECT_EQ(recognizer.openNow(), 0);
    EXPECT_EQ(recognizer.opened(), 1);

    // The next press loads it again and records at once.
    recognizer.script({{{"back", 0.1, 0.2}}});
    talk(0.5);
    ASSERT_TRUE(prompted());
    EXPECT_EQ(recognizer.opened(), 2);
    EXPECT_EQ(clipboardText(), QByteArray("back"));
}

TEST_F(VoicePromptToolTest, TheFinalWordsWaitAtMostTwoAndAHalfSecondsThenTheWordsSoFarAreTyped) {
    VoicePromptTool& voice = makeTool();
    recognizer.script({{{"slow", 0.1, 0.2}, {"decoder", 2.0, 0.2}}});
    // The decoder falls behind after its first block and only catches up when told.
    std::atomic<bool> release = false;
    std::atomic<int> feeds = 0;
    recognizer.onFeed([&](std::size_t) {
        if (++feeds == 1) return;
        // Holds up the decoder's feed, not the event loop. The bound of three seconds ends the
        // wait even if a failed ASSERT leaves the test before `release` is set.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!release && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    holdTalkKey(true);
    voice.beginListening();
    ASSERT_TRUE(speak(0.5));
    ASSERT_TRUE(processEventsUntil([&] { return voice.hud().text == QStringLiteral("slow"); }, 10'000));
    // "decoder" ends at 2.2 s, inside the 2.5 s spoken by now. A decoder that kept up would give
    // both words, so "slow" alone on the clipboard shows that the words so far were used.
    ASSERT_TRUE(speak(2.0));
    holdTalkKey(false);
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(processEventsUntil([&] { return !voice.listening(); }, 5'000));
    EXPECT_TRUE(voice.hud().finishing);
    ASSERT_TRUE(processEventsUntil([&] { return !keys.posts().empty(); }, 10'000));
    // Words typed much earlier would mean that the tool had not waited for the decoder; the 100 ms
    // allow for timer inaccuracy.
    EXPECT_GE(waited.elapsed(), VoiceSession::kFinishWaitMs - 100);
    EXPECT_EQ(clipboardText(), QByteArray("slow"));
    release = true;
}

// Four endings with one tool. The clipboard's list of writes is not cleared in between, so its
// being empty after the third covers the first two as well.
TEST_F(VoicePromptToolTest, EndingsThatTypeNothingOrOnlyLeaveTheWordsOnTheClipboard) {
    VoicePromptTool& voice = makeTool();
    const std::vector<SpeechWord> words{{"ship", 0.1, 0.2}, {"it", 0.4, 0.1}};

    // Nothing heard: the HUD goes, nothing is typed, the clipboard is the user's.
    recognizer.script({{}});
    talk(0.6);
    ASSERT_TRUE(prompted());
    EXPECT_FALSE(voice.hud().visible);
    EXPECT_TRUE(keys.posts().empty());
    EXPECT_TRUE(clipboard.writes().empty());

    // A password field has the keyboard at the end: the message, nothing typed or written.
    secureInput = true;
    recognizer.script({words});
    talk(0.6);
    ASSERT_TRUE(prompted());
    EXPECT_EQ(voice.hud().message, std::optional<QString>(VoicePromptTool::passwordMessage()));
    EXPECT_TRUE(keys.posts().empty());
    EXPECT_TRUE(clipboard.writes().empty());
    secureInput = false;

    // The clipboard cannot be saved whole: it is not written over, the words are typed.
    clipboard.setUnanswered({QStringLiteral("text/html")});
    recognizer.script({words});
    talk(0.6);
    ASSERT_TRUE(prompted());
    ASSERT_TRUE(processEventsUntil([&] { return !keys.posts().empty(); }, 10'000));
    // The post carries the text itself instead of a key code, which tells typing from a paste.
    EXPECT_EQ(keys.posts()[0].text, QStringLiteral("ship it"));
    EXPECT_TRUE(clipboard.writes().empty());
    // Both are undone so that the next case meets an answering clipboard and an empty list of
    // posts.
    clipboard.setUnanswered({});
    keys.clearPosts();

    // No way to post keys: the words stay on the clipboard, and the user is told.
    typing = Availability::no(QStringLiteral("The X server has no XTEST."));
    recognizer.script({words});
    talk(0.6);
    ASSERT_TRUE(prompted());
    EXPECT_EQ(clipboardText(), QByteArray("ship it"));
    EXPECT_EQ(voice.hud().message, std::optional<QString>(VoicePromptTool::noTypingMessage()));
    EXPECT_TRUE(keys.posts().empty());
}

TEST_F(VoicePromptToolTest, ReturnFollowsTheFetchOfTheTextAndNeverComesWithoutOne) {
    VoicePromptSettings stored;
    stored.autoReturn = true;
    VoicePromptTool& voice = makeTool(true, stored);
    const std::vector<SpeechWord> words{{"send", 0.1, 0.2}};

    recognizer.script({words});
    talk(0.5);
    ASSERT_TRUE(prompted());
    ASSERT_TRUE(processEventsUntil([&] { return keys.posts().size() == 1; }, 10'000));
    // Started just before the fetch, so the time measured covers the whole pause between the fetch
    // and Return.
    QElapsedTimer sinceFetch;
    sinceFetch.start();
    clipboard.fetchFromElsewhere();
    ASSERT_TRUE(processEventsUntil([&] { return keys.posts().size() == 2; }, 10'000));
    EXPECT_GE(sinceFetch.elapsed(), VoicePromptTool::kReturnAfterFetchMs - 20);
    EXPECT_EQ(keys.posts()[1].evdevCode, kEvdevReturn);
    ASSERT_TRUE(processEventsUntil([&] { return voice.pastesFinished() == 1; }, 10'000));

    // No fetch: the clipboard comes back at the limit and no Return is pressed.
    keys.clearPosts();
    recognizer.script({words});
    talk(0.5);
    ASSERT_TRUE(prompted());
    // The count covers both prompts. Waiting for the end of the paste, not just for Ctrl+V, gives
    // a wrongly sent Return time to show up in the posts.
    ASSERT_TRUE(processEventsUntil([&] { return voice.pastesFinished() == 2; }, 20'000));
    ASSERT_EQ(keys.posts().size(), 1);
    EXPECT_EQ(keys.posts()[0].evdevCode, kEvdevV);
}

TEST_F(VoicePromptToolTest, TheLimitEndsAPromptAsALetGoAndSwitchingOffTypesNothing) {
    VoicePromptTool& voice = makeTool();
    // One stream for each prompt, used in order: "long" for the first, "never" for the one that is
    // cut off.
    recognizer.script({{{"long", 0.1, 0.2}}, {{"never", 0.1, 0.2}}});
    holdTalkKey(true);
    voice.beginListening();
    ASSERT_TRUE(speak(0.5));
    // Just short of the 900 seconds a prompt may last. The key stays down throughout, so only the
    // clock can end this one.
    clock.advance(899.9);
    QCoreApplication::processEvents();
    EXPECT_TRUE(voice.listening());
    clock.advance(0.1);
    ASSERT_TRUE(processEventsUntil([&] { return !voice.listening(); }, 5'000));
    ASSERT_TRUE(prompted());
    holdTalkKey(false);
    ASSERT_TRUE(processEventsUntil([&] { return !keys.posts().empty(); }, 10'000));
    EXPECT_EQ(clipboardText(), QByteArray("long"));
    // No app fetches the text here, so this waits until the clipboard is given back by itself.
    // Only then is the number of writes noted, or the restore would count as one made by the
    // second prompt.
    ASSERT_TRUE(processEventsUntil([&] { return voice.pastesFinished() == 1; }, 10'000));
    keys.clearPosts();
    const std::size_t writes = clipboard.writes().size();

    holdTalkKey(true);
    voice.beginListening();
    ASSERT_TRUE(speak(0.5));
    // Switching off ends the session within the call: the checks below come without any events
    // being processed.
    voice.setEnabled(false);
    EXPECT_FALSE(voice.sessionRunning());
    EXPECT_FALSE(voice.hud().visible);
    EXPECT_FALSE(audio.running(AudioCaptureSource::microphone));
    // The condition never holds, so this lets the full time pass, longer than final words may
    // take, to catch anything typed late.
    processEventsUntil([] { return false; }, VoiceSession::kFinishWaitMs + 200);
    EXPECT_TRUE(keys.posts().empty());
    EXPECT_EQ(clipboard.writes().size(), writes);
    EXPECT_EQ(ownMicrophone.back(), false);
}

} // namespace
} // namespace tocka::testing
