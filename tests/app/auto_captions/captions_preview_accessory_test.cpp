// The preview's captions strip over the tool with a scripted recogniser: what it shows for each
// state of the movie's captions and what its buttons do.

#include "app/tools/auto_captions/captions_preview_accessory.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/settings/controls/toggle.h"
#include "app/shell/notification_bus.h"
#include "app/shell/permissions.h"
#include "app/tools/auto_captions/auto_captions_tool.h"
#include "platform/fake/fake_desktop_opener.h"
#include "platform/fake/fake_movie_audio.h"
#include "platform/fake/fake_speech_recognizer.h"
#include "tests/app/event_loop.h"
#include "tests/app/speech_fixtures.h"

namespace tocka {
namespace {

// Drives the strip through its visible widgets, while fakes supply the audio, the recogniser, the
// desktop opener and the model check. Enabling the tool or queueing a job changes the tool's
// state, and the strip follows it through the event loop, so the tests wait with
// processEventsUntil before they look. Buttons and labels are found by their text, which makes the
// wording part of what is tested. The strip and the tool share one movie URL, by which a job's
// outcome reaches the right strip.
class CaptionsStripTest : public testing::Test {
protected:
    void SetUp() override {
        // The lambda reads `check` and `model` at each call, so a test can change the model's
        // availability after the tool and the strip exist.
        tool = std::make_unique<AutoCaptionsTool>(
            AutoCaptionsTool::Services{audio, recognizer, [this] { return check ? check() : model; }, [this] { return &opener; }, bus},
            std::make_shared<DefaultsStore>(dir.filePath("defaults.json").toStdString(), 3600));
        const QString path = dir.filePath("m.mov");
        // Five seconds of silence at 16000 samples a second, matching the stated duration of 5.0.
        // What is heard in it depends on the recogniser's script alone.
        audio.add(path.toStdString(), {std::vector<std::int16_t>(16000 * 5), 0, 5.0, {}});
        movie = QUrl::fromLocalFile(path);
        strip = std::make_unique<CaptionsPreviewAccessory>(movie, *tool);
        strip->show();
    }
    // Finds hidden buttons too and returns null when no button has the text; showing() adds the
    // visibility test.
    QPushButton* button(const QString& name) {
        for (QPushButton* b : strip->findChildren<QPushButton*>())
            if (b->text() == name) return b;
        return nullptr;
    }
    bool showing(const QString& name) { return button(name) && button(name)->isVisible(); }
    QString status() {
        // Takes the first visible label with text, so it suits a strip that shows one message at a
        // time. An empty string means no message.
        for (QLabel* l : strip->findChildren<QLabel*>())
            if (l->isVisible() && !l->text().isEmpty()) return l->text();
        return {};
    }
    Toggle* burnIn() { return strip->findChild<Toggle*>(); }

    QTemporaryDir dir;
    FakeMovieAudio audio;
    FakeSpeechRecognizer recognizer;
    FakeDesktopOpener opener;
    NotificationBus bus;
    Availability model = Availability::yes();
    std::function<Availability()> check; // when set, asked instead of `model`
    std::unique_ptr<AutoCaptionsTool> tool;
    QUrl movie;
    // Declared last, so the strip is destroyed before the tool it refers to.
    std::unique_ptr<CaptionsPreviewAccessory> strip;
};

TEST_F(CaptionsStripTest, ShowsNothingWhileCaptionsAreOff) {
    // SetUp has already called show(), so the strip keeps itself hidden while the tool is off.
    EXPECT_FALSE(strip->isVisible());
    tool->setEnabled(true);
    ASSERT_TRUE(processEventsUntil([&] { return strip->isVisible(); }));
    EXPECT_TRUE(showing("Transcribe"));
    EXPECT_FALSE(burnIn()->isEnabled()) << "no caption file yet";
}

TEST_F(CaptionsStripTest, WalksFromTranscribeToSavedAndShows) {
    tool->setEnabled(true);
    // The script is set before the click, because the job may start as soon as events are
    // processed.
    recognizer.script({{{"hello", 1, 0.5}}});
    ASSERT_TRUE(processEventsUntil([&] { return showing("Transcribe"); }));
    button("Transcribe")->click();
    button("Transcribe")->click(); // queued once
    // Either text is right, as the job may already have left the queue by the time the label is
    // read.
    EXPECT_TRUE(status() == "Captions queued…" || status() == "Transcribing on this computer…") << status().toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return status() == "Captions saved (.srt)"; }, 30'000)) << status().toStdString();
    // One opening of the recogniser for two clicks shows that the second click added no job.
    EXPECT_EQ(recognizer.opened(), 1);
    EXPECT_TRUE(showing("Show"));
    EXPECT_TRUE(showing("Redo"));
    EXPECT_TRUE(burnIn()->isEnabled());
    button("Show")->click();
    ASSERT_EQ(opener.revealed().size(), 1u);
    EXPECT_EQ(opener.revealed()[0], QStringList{dir.filePath("m.srt")});
    // Removed by someone else: back to "Transcribe" at the next look.
    QFile::remove(dir.filePath("m.srt"));
    // An explicit refresh makes the strip notice the removed file at once, without waiting for its
    // periodic look.
    strip->refresh();
    EXPECT_TRUE(showing("Transcribe"));
    EXPECT_FALSE(burnIn()->isEnabled());
}

TEST_F(CaptionsStripTest, FailuresAndNoSpeechOfferTryAgain) {
    tool->setEnabled(true);
    const QString mute = dir.filePath("mute.mov");
    audio.add(mute.toStdString(), {{}, 0, std::nullopt, MovieAudioFailure{MovieAudioFailure::Kind::noAudio, {}}});
    // A second strip on the same tool, for another movie. Its labels are searched directly below
    // because status() reads only the fixture's strip.
    CaptionsPreviewAccessory failed(QUrl::fromLocalFile(mute), *tool);
    failed.show();
    // Queued straight on the tool's jobs, so the strip must pick up a result that none of its own
    // buttons asked for.
    tool->jobs().enqueue(QUrl::fromLocalFile(mute), std::nullopt);
    const QString message = "This recording has no audio. Turn on the microphone or system audio for the next one.";
    ASSERT_TRUE(processEventsUntil([&] {
        for (QLabel* l : failed.findChildren<QLabel*>())
            if (l->isVisible() && l->text() == message) return l->toolTip() == message;
        return false;
    }, 30'000));

    tool->jobs().enqueue(movie, std::nullopt); // the script is empty: no words
    ASSERT_TRUE(processEventsUntil([&] { return status() == "No speech found."; }, 30'000)) << status().toStdString();
    EXPECT_TRUE(showing("Try again"));
}

// The real check over model folders that are missing or damaged: the buttons go disabled with
// the check's reason as their tooltip (a damaged model after its trial load in the background).
TEST_F(CaptionsStripTest, WithoutAUsableModelTheJobButtonsAreDisabledWithTheReason) {
    if (!std::filesystem::exists(std::filesystem::path(speech_fixtures::kModelFolder) / "en-us.lm.bin"))
        GTEST_SKIP() << "no model";
    using D = speech_fixtures::ModelDamage;
    struct Case {
        const char* file; // none: no model folder at all
        D damage;
        std::size_t keep;
        const char* why;
    };
    // Each reason is matched as a substring, so the third case fixes only its beginning and leaves
    // the detail after the colon open.
    const std::vector<Case> cases = {
        {nullptr, D::missing, 0, "is not installed"},
        {"en-us/sendump", D::missing, 0, "is incomplete"},
        {"en-us/mdef", D::truncated, 100'000, "is damaged: "},
        {"cmudict-en-us.dict", D::garbage, 5000, "is damaged: its dictionary lacks the commonest words"},
    };
    tool->setEnabled(true);
    ASSERT_TRUE(processEventsUntil([&] { return showing("Transcribe"); }));
    ASSERT_TRUE(button("Transcribe")->isEnabled());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir models;
        const std::filesystem::path folder = std::filesystem::path(models.path().toStdString()) / "en-us";
        // Without a file name nothing is created, and the folder handed to the check does not
        // exist.
        if (c.file) speech_fixtures::damagedModel(folder, c.file, c.damage, c.keep);
        // The folder is captured by value because `check` belongs to the fixture and can outlive
        // this round of the loop, for instance when an assertion ends the test early.
        check = [folder] { return Permissions::speechModel(folder); };
        // The strip looks again every few seconds by itself.
        ASSERT_TRUE(processEventsUntil([&] { return !button("Transcribe")->isEnabled(); }, 120'000));
        const QString reason = Permissions::speechModel(folder).reason;
        EXPECT_THAT(reason.toStdString(), testing::HasSubstr(c.why));
        // The reason is computed by a direct call and compared whole, so the tooltip must carry it
        // unaltered.
        EXPECT_EQ(button("Transcribe")->toolTip(), reason);
        // Back to a good model: enabled again, no tooltip.
        check = {};
        // This wait also separates the cases: if the button were still disabled, the next case's
        // wait would end at once on the old state and find the previous reason.
        ASSERT_TRUE(processEventsUntil([&] { return button("Transcribe")->isEnabled(); }, 30'000));
        EXPECT_EQ(button("Transcribe")->toolTip(), QString());
    }
}

} // namespace
} // namespace tocka
