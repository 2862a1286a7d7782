// The user's vocabulary taught to the real decoder: words the dictionary lacks are spelt by
// eSpeak NG, converted to the model's phones and added.

#include <atomic>

#include <gtest/gtest.h>

#include "app/tools/voice_prompt/voice_session.h"
#include "platform/linux/espeak_speller.h"
#include "platform/linux/pocketsphinx_recognizer.h"
#include "tests/app/event_loop.h"
#include "tests/app/speech_fixtures.h"

namespace tocka::testing {
namespace {

using Terms = std::vector<std::string>;

TEST(VoiceVocabulary, MadeUpWordsAreSpeltAndAddedToTheRealDecoder) {
    if (const std::string problem = EspeakSpeller().problem(); !problem.empty()) GTEST_SKIP() << problem;
    PocketsphinxRecognizer recognizer(speech_fixtures::kModelFolder);
    if (recognizer.languages().empty()) GTEST_SKIP() << "no speech model";

    EspeakSpeller speller;
    EXPECT_EQ(speller.spell("hello"), "h_ə_l_ˈoʊ");
    EXPECT_EQ(speller.spell(""), std::nullopt);

    VoiceDecoderCache cache(recognizer, "en-US", &speller);
    std::atomic<int> checks = 0;
    cache.setOnVocabularyChecked([&] { ++checks; });
    // Added right after the load, off the main thread.
    cache.setVocabulary({"Zorblax Quentiv", "hello", "<s>", "Grafana"});
    cache.preload();
    ASSERT_TRUE(processEventsUntil([&] { return checks.load() == 1; }, 120'000));
    EXPECT_EQ(cache.termsNotAdded(), Terms{"<s>"});
    {
        auto got = cache.get();
        ASSERT_TRUE(std::holds_alternative<std::shared_ptr<SpeechSession>>(got)) << std::get<QString>(got).toStdString();
        SpeechSession& decoder = *std::get<std::shared_ptr<SpeechSession>>(got);
        for (const char* word : {"Zorblax", "Quentiv", "Grafana", "hello", "Hello"}) EXPECT_TRUE(decoder.knowsWord(word)) << word;
        EXPECT_FALSE(decoder.knowsWord("Frobnitzel"));
        // Without a speller nothing new goes in: the made-up word is listed, known words are not.
        EXPECT_EQ(VoiceDecoderCache::addVocabulary(decoder, nullptr, {"hello", "Frobnitzel"}), Terms{"Frobnitzel"});
        // The decoder still decodes a stream after words were added.
        const std::vector<std::int16_t> quiet(16000, 0);
        decoder.begin();
        decoder.feed(quiet.data(), quiet.size());
        EXPECT_TRUE(decoder.end().empty());
    }
    // A change while the decoder is loaded and idle goes in at once.
    cache.setVocabulary({"Frobnitzel"});
    ASSERT_TRUE(processEventsUntil([&] { return checks.load() == 2; }, 60'000));
    EXPECT_TRUE(cache.termsNotAdded().empty());
    auto got = cache.get();
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<SpeechSession>>(got));
    EXPECT_TRUE(std::get<std::shared_ptr<SpeechSession>>(got)->knowsWord("Frobnitzel"));
}

} // namespace
} // namespace tocka::testing
