// The preview's captions strip over the tool with a scripted recogniser: what it shows for each
// state of the movie's captions and what its buttons do.

#include "app/tools/auto_captions/captions_preview_accessory.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/settings/controls/toggle.h"
#include "app/shell/notification_bus.h"
#include "app/tools/auto_captions/auto_captions_tool.h"
#include "platform/fake/fake_desktop_opener.h"
#include "platform/fake/fake_movie_audio.h"
#include "platform/fake/fake_speech_recognizer.h"
#include "tests/app/event_loop.h"

namespace tocka {
namespace {

class CaptionsStripTest : public testing::Test {
protected:
    void SetUp() override {
        tool = std::make_unique<AutoCaptionsTool>(
            AutoCaptionsTool::Services{audio, recognizer, [this] { return model; }, [this] { return &opener; }, bus},
            std::make_shared<DefaultsStore>(dir.filePath("defaults.json").toStdString(), 3600));
        const QString path = dir.filePath("m.mov");
        audio.add(path.toStdString(), {std::vector<std::int16_t>(16000 * 5), 0, 5.0, {}});
        movie = QUrl::fromLocalFile(path);
        strip = std::make_unique<CaptionsPreviewAccessory>(movie, *tool);
        strip->show();
    }
    QPushButton* button(const QString& name) {
        for (QPushButton* b : strip->findChildren<QPushButton*>())
            if (b->text() == name) return b;
        return nullptr;
    }
    bool showing(const QString& name) { return button(name) && button(name)->isVisible(); }
    QString status() {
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
    std::unique_ptr<AutoCaptionsTool> tool;
    QUrl movie;
    std::unique_ptr<CaptionsPreviewAccessory> strip;
};

TEST_F(CaptionsStripTest, ShowsNothingWhileCaptionsAreOff) {
    EXPECT_FALSE(strip->isVisible());
    tool->setEnabled(true);
    ASSERT_TRUE(processEventsUntil([&] { return strip->isVisible(); }));
    EXPECT_TRUE(showing("Transcribe"));
    EXPECT_FALSE(burnIn()->isEnabled()) << "no caption file yet";
}

TEST_F(CaptionsStripTest, WalksFromTranscribeToSavedAndShows) {
    tool->setEnabled(true);
    recognizer.script({{{"hello", 1, 0.5}}});
    ASSERT_TRUE(processEventsUntil([&] { return showing("Transcribe"); }));
    button("Transcribe")->click();
    button("Transcribe")->click(); // queued once
    EXPECT_TRUE(status() == "Captions queued…" || status() == "Transcribing on this computer…") << status().toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return status() == "Captions saved (.srt)"; }, 30'000)) << status().toStdString();
    EXPECT_EQ(recognizer.opened(), 1);
    EXPECT_TRUE(showing("Show"));
    EXPECT_TRUE(showing("Redo"));
    EXPECT_TRUE(burnIn()->isEnabled());
    button("Show")->click();
    ASSERT_EQ(opener.revealed().size(), 1u);
    EXPECT_EQ(opener.revealed()[0], QStringList{dir.filePath("m.srt")});
    // Removed by someone else: back to "Transcribe" at the next look.
    QFile::remove(dir.filePath("m.srt"));
    strip->refresh();
    EXPECT_TRUE(showing("Transcribe"));
    EXPECT_FALSE(burnIn()->isEnabled());
}

TEST_F(CaptionsStripTest, FailuresAndNoSpeechOfferTryAgain) {
    tool->setEnabled(true);
    const QString mute = dir.filePath("mute.mov");
    audio.add(mute.toStdString(), {{}, 0, std::nullopt, MovieAudioFailure{MovieAudioFailure::Kind::noAudio, {}}});
    CaptionsPreviewAccessory failed(QUrl::fromLocalFile(mute), *tool);
    failed.show();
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

TEST_F(CaptionsStripTest, WithoutTheModelTheJobButtonsAreDisabledWithTheReason) {
    model = Availability::no(QStringLiteral("The English speech model is not installed."));
    tool->setEnabled(true);
    ASSERT_TRUE(processEventsUntil([&] { return showing("Transcribe"); }));
    strip->refresh();
    EXPECT_FALSE(button("Transcribe")->isEnabled());
    EXPECT_EQ(button("Transcribe")->toolTip(), "The English speech model is not installed.");
}

} // namespace
} // namespace tocka
