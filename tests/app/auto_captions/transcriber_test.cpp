// The transcriber over a scripted recogniser and movies made of samples.

#include "app/tools/auto_captions/transcriber.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/fake/fake_movie_audio.h"
#include "platform/fake/fake_speech_recognizer.h"

namespace tocka {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Checks how a movie's audio becomes timed words: how it is split into streams, what progress is
// reported, where the words land in time, which refusal comes first and how a stop ends the work.
// The fixture holds a fake audio source, a scripted recogniser and the model's availability, and
// run() passes them to Transcriber::transcribe, which returns words, an error or Stopped in one
// variant. A test fills the fakes first, then calls run() and unpacks the result with words() or
// error().
constexpr int kRate = SpeechRecognizer::kSampleRate;

// The product is cut to whole samples, and each sample has the same nonzero level, so only the
// length tells one movie from another.
std::vector<std::int16_t> seconds(double s) { return std::vector<std::int16_t>(std::size_t(s * kRate), 100); }

class TranscriberTest : public testing::Test {
protected:
    FakeMovieAudio audio;
    FakeSpeechRecognizer recognizer;
    // Read through the lambda in run() when the transcriber asks, so a test can change it between
    // two runs.
    Availability model = Availability::yes();
    // Grows over successive runs in one test; a test that compares the whole list has to clear it
    // first.
    std::vector<double> progress;

    Transcriber::Result run(const std::string& movie, std::optional<std::string> locale = "en-US",
                            const std::atomic<bool>* stop = nullptr) {
        Transcriber::Inputs inputs{audio, recognizer, [this] { return model; }};
        return Transcriber::transcribe(inputs, movie, locale, [this](double p) { progress.push_back(p); }, stop);
    }
    // The wrong alternative adds a failure and yields an empty list, so a check for empty words
    // can't pass unnoticed on an error.
    static std::vector<TranscriptWord> words(const Transcriber::Result& r) {
        if (const auto* w = std::get_if<std::vector<TranscriptWord>>(&r)) return *w;
        ADD_FAILURE() << "no words";
        return {};
    }
    static TranscriberError error(const Transcriber::Result& r) {
        if (const auto* e = std::get_if<TranscriberError>(&r)) return *e;
        ADD_FAILURE() << "no error";
        return {};
    }
};

TEST_F(TranscriberTest, ChunksFollowTheDecodedAudio) {
    struct Case {
        double audioSeconds;
        std::optional<double> stated;
        std::vector<std::size_t> streams;
        std::vector<double> progress;
    };
    // The second number is the duration the header states, which may be absent or wrong. Streams
    // are 50 s long, but 101 s gives 50 and 51 because a 1 s remainder is not worth a stream,
    // while the 20 s left of 120 s is. With no stated duration the progress after each chunk fits
    // done / (done + 1): 1/2, then 2/3, and 1 at the end.
    const std::vector<Case> cases = {
        {101, 101, {50 * kRate, 51 * kRate}, {0.5, 1.0}},             // a 1 s tail joins the second chunk
        {100, 100, {50 * kRate, 50 * kRate}, {0.5, 1.0}},             // no sliver
        {30, 30, {30 * kRate}, {1.0}},
        {10, 5 * 3600.0, {10 * kRate}, {1.0}},                         // a header promising hours over 10 s
        {120, std::nullopt, {50 * kRate, 50 * kRate, 20 * kRate}, {0.5, 0.66666666666666663, 1.0}},
        {1.5, 1.5, {std::size_t(1.5 * kRate)}, {1.0}},
    };
    for (const Case& c : cases) {
        // A new recogniser for each case, so its stream list and open count hold nothing from the
        // case before.
        FakeSpeechRecognizer fresh;
        recognizer.script({});
        FakeMovieAudio::Movie movie{seconds(c.audioSeconds), 0, c.stated, std::nullopt};
        audio.add("m.mov", movie);
        progress.clear();
        // The availability function is left empty here, and words are still expected: an empty
        // function does not refuse.
        Transcriber::Inputs inputs{audio, fresh, {}};
        const auto result = Transcriber::transcribe(inputs, "m.mov", "en-US", [this](double p) { progress.push_back(p); });
        ASSERT_TRUE(std::holds_alternative<std::vector<TranscriptWord>>(result)) << c.audioSeconds;
        EXPECT_EQ(fresh.streamSamples(), c.streams) << c.audioSeconds;
        EXPECT_EQ(progress, c.progress) << c.audioSeconds;
        EXPECT_EQ(fresh.openNow(), 0) << "the decoder is freed";
    }
}

TEST_F(TranscriberTest, WordsMoveToTheMoviesTimeline) {
    audio.add("m.mov", {seconds(101), 1.5, 101.0, std::nullopt});
    // Times in the script are relative to their own stream. The movie's audio starts at 1.5 s, so
    // "hello" lands at 1.0 + 1.5 = 2.5, and "again" in the second stream at 0.25 + 50 + 1.5 =
    // 51.75. The negative duration of "world" becomes 0.
    recognizer.script({{{"hello", 1.0, 0.4}, {"world", 1.5, -1}}, {{"again", 0.25, 0.5}}});
    EXPECT_THAT(words(run("m.mov")), ElementsAre(TranscriptWord("hello", 2.5, 0.4), TranscriptWord("world", 3.0, 0),
                                                 TranscriptWord("again", 51.75, 0.5)));
    // The samples reach the recogniser as decoded, all of them.
    EXPECT_EQ(recognizer.allSamples().size(), std::size_t(101 * kRate));
}

TEST_F(TranscriberTest, RefusesInOrderWithWordedErrors) {
    audio.add("m.mov", {seconds(5), 0, 5.0, std::nullopt});
    audio.add("silent-short.mov", {seconds(0.04), 0, 0.04, std::nullopt});
    audio.add("mute.mov", {{}, 0, std::nullopt, MovieAudioFailure{MovieAudioFailure::Kind::noAudio, {}}});
    audio.add("junk.mov", {{}, 0, std::nullopt, MovieAudioFailure{MovieAudioFailure::Kind::unreadable, "Not a movie."}});

    model = Availability::no("gone");
    EXPECT_EQ(error(run("m.mov", "de-DE")), TranscriberError::notAuthorized()); // before the language
    EXPECT_THAT(error(run("m.mov")).message(), HasSubstr("pocketsphinx-en-us"));
    model = Availability::yes();

    const TranscriberError german = error(run("m.mov", "de-DE"));
    EXPECT_EQ(german, TranscriberError::onDeviceUnsupported("Deutsch (Deutschland)"));
    EXPECT_THAT(german.message(), testing::StartsWith("On-device recognition isn't available for Deutsch (Deutschland)"));
    EXPECT_THAT(german.message(), HasSubstr("English (United States)"));
    EXPECT_EQ(error(run("m.mov", "")), TranscriberError::onDeviceUnsupported(""));

    EXPECT_EQ(error(run("mute.mov")), TranscriberError::noAudio());
    // This audio decodes without a failure, but 0.04 s is too short to count as audio.
    EXPECT_EQ(error(run("silent-short.mov")), TranscriberError::noAudio());
    EXPECT_EQ(error(run("junk.mov")).message(), "Transcription failed: Not a movie.");
    // The count covers the runs above, so this has to stand before the first run that gets as far
    // as opening a model.
    EXPECT_EQ(recognizer.opened(), 0) << "no model is loaded for a movie without audio";

    recognizer.setOpenError(QStringLiteral("The speech model could not be loaded."));
    EXPECT_EQ(error(run("m.mov")).message(), "Transcription failed: The speech model could not be loaded.");
    recognizer.setOpenError(std::nullopt);

    // en-GB is heard by the US model.
    EXPECT_TRUE(words(run("m.mov", "en-GB")).empty());
    // One entry only: the open that failed above is not listed.
    EXPECT_THAT(recognizer.openedLanguages(), ElementsAre("en-US"));
    EXPECT_EQ(progress.back(), 1.0);
}

TEST_F(TranscriberTest, StopsBetweenBlocks) {
    audio.add("long.mov", {seconds(120), 0, 120.0, std::nullopt});
    std::atomic<bool> stop{false};
    std::size_t fedWhenStopped = 0;
    // The callback gets the running total of samples. Testing stop as well keeps the total of the
    // first block that reached 10 s; a block fed later would make the sizes below differ.
    recognizer.onFeed([&](std::size_t fed) {
        if (fed >= std::size_t(10 * kRate) && !stop) {
            stop = true;
            fedWhenStopped = fed;
        }
    });
    EXPECT_TRUE(std::holds_alternative<Transcriber::Stopped>(run("long.mov", "en-US", &stop)));
    EXPECT_EQ(recognizer.allSamples().size(), fedWhenStopped) << "nothing is fed after the stop";
    EXPECT_EQ(recognizer.openNow(), 0);
}

} // namespace
} // namespace tocka
