// The PocketSphinx recogniser against Debian's own command-line decoder: the same samples give
// the same words at the same times.

#include "platform/linux/pocketsphinx_recognizer.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/app/speech_fixtures.h"

namespace tocka {
namespace {

namespace sf = speech_fixtures;

TEST(PocketsphinxRecognizer, PlainWordsDropFillersAndPronunciationMarks) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"hello", "hello"},   {"to(3)", "to"},       {"<s>", std::nullopt},   {"</s>", std::nullopt},
        {"<sil>", std::nullopt}, {"[NOISE]", std::nullopt}, {"+SPN+", std::nullopt}, {"", std::nullopt},
        {"(2)", "(2)"},       {"don't", "don't"},
    };
    for (const auto& [word, plain] : cases) EXPECT_EQ(PocketsphinxRecognizer::plainWord(word), plain) << word;
}

TEST(PocketsphinxRecognizer, AMissingModelOffersNoLanguageAndSaysWhy) {
    QTemporaryDir empty;
    PocketsphinxRecognizer recognizer(empty.path().toStdString());
    EXPECT_TRUE(recognizer.languages().empty());
    auto opened = recognizer.open("en-US");
    ASSERT_TRUE(std::holds_alternative<QString>(opened));
    EXPECT_THAT(std::get<QString>(opened).toStdString(), testing::HasSubstr("pocketsphinx-en-us"));
}

// Damaged model files make the library refuse them, end the process or crash it; each must end
// in a reason naming the folder, with tocka (here: this test) still running.
TEST(PocketsphinxRecognizer, ADamagedModelIsRefusedWithAReasonAndNeverTakesThisProcessDown) {
    if (!std::filesystem::exists(std::filesystem::path(sf::kModelFolder) / "en-us.lm.bin")) GTEST_SKIP() << "no model";
    using D = sf::ModelDamage;
    struct Case {
        const char* file;
        D damage;
        std::size_t keep;
        const char* why; // part of the reason
    };
    const std::vector<Case> cases = {
        {"en-us/mdef", D::truncated, 100'000, "is damaged: "},                 // the library crashes
        {"en-us/transition_matrices", D::truncated, 100, "transition matrix"},  // the library would exit()
        {"en-us/means", D::garbage, 838'732, "end_comment"},                    // the library would exit()
        {"en-us/variances", D::truncated, 800'000, "variances"},                // refused
        {"en-us.lm.bin", D::garbage, 4096, "dump file"},                        // refused
        {"cmudict-en-us.dict", D::garbage, 5000, "commonest words"},            // loads, knows no word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QTemporaryDir dir;
        const std::filesystem::path folder = dir.path().toStdString();
        sf::damagedModel(folder, c.file, c.damage, c.keep);
        const std::optional<QString> problem =
            PocketsphinxRecognizer::modelProblem(folder, PocketsphinxRecognizer::Trial::wait);
        ASSERT_TRUE(problem.has_value());
        EXPECT_THAT(problem->toStdString(), testing::HasSubstr("The speech model in " + folder.string() + " is damaged"));
        EXPECT_THAT(problem->toStdString(), testing::HasSubstr(c.why));
        EXPECT_THAT(problem->toStdString(), testing::HasSubstr("pocketsphinx-en-us"));
        PocketsphinxRecognizer recognizer(folder);
        auto opened = recognizer.open("en-US");
        ASSERT_TRUE(std::holds_alternative<QString>(opened));
        EXPECT_EQ(std::get<QString>(opened), *problem);
    }

    // The answer follows the files: a damaged file put right is tried again and loads.
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    sf::damagedModel(folder, "en-us/mdef", D::truncated, 100'000);
    EXPECT_EQ(PocketsphinxRecognizer::modelProblem(folder, PocketsphinxRecognizer::Trial::inBackground), std::nullopt)
        << "not tried yet";
    ASSERT_TRUE(PocketsphinxRecognizer::modelProblem(folder, PocketsphinxRecognizer::Trial::wait).has_value());
    std::filesystem::remove(folder / "en-us/mdef");
    std::filesystem::create_symlink(std::filesystem::path(sf::kModelFolder) / "en-us/mdef", folder / "en-us/mdef");
    EXPECT_EQ(PocketsphinxRecognizer::modelProblem(folder, PocketsphinxRecognizer::Trial::wait), std::nullopt);
    PocketsphinxRecognizer recognizer(folder);
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<SpeechSession>>(recognizer.open("en-US")));
}

// Both searches: all passes as the command-line decoder makes them by default, and the first
// pass alone as it makes it with "-fwdflat no" (the two hear this speech differently, so a
// setting that does not reach the decoder shows).
TEST(PocketsphinxRecognizer, HearsWhatTheCommandLineDecoderHears) {
    if (const QString missing = sf::missingTools(); !missing.isEmpty()) GTEST_SKIP() << "missing: " << missing.toStdString();
    QTemporaryDir dir;
    const std::filesystem::path wav = dir.filePath("speech.wav").toStdString();
    // Two sentences with a pause between them: two utterances, the second's times counted from
    // the stream's start.
    ASSERT_TRUE(sf::speak("the quick brown fox jumps over the lazy dog. "
                          "she sells sea shells by the sea shore.",
                          wav));
    const std::vector<std::int16_t> samples = sf::samples(wav);
    struct Search {
        PocketsphinxRecognizer::Passes passes;
        QStringList decoderArguments;
    };
    const std::vector<Search> searches = {{PocketsphinxRecognizer::Passes::all, {}},
                                          {PocketsphinxRecognizer::Passes::firstOnly, {"-fwdflat", "no"}}};
    std::vector<std::vector<SpeechWord>> references;
    for (const Search& search : searches) {
        SCOPED_TRACE(search.decoderArguments.join(' ').toStdString());
        const std::vector<SpeechWord> reference = sf::referenceWords(wav, 120'000, search.decoderArguments);
        references.push_back(reference);
        ASSERT_GE(reference.size(), 10u);

        PocketsphinxRecognizer recognizer(sf::kModelFolder, search.passes);
        ASSERT_EQ(recognizer.languages(), std::vector<std::string>{"en-US"});
        auto opened = recognizer.open("en-US");
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SpeechSession>>(opened)) << std::get<QString>(opened).toStdString();
        SpeechSession& session = *std::get<std::unique_ptr<SpeechSession>>(opened);

        std::vector<std::vector<SpeechWord>> partials;
        auto hear = [&] {
            session.begin();
            partials.clear();
            // Fed in uneven pieces, as audio arrives; the words so far asked as it goes.
            for (std::size_t at = 0; at < samples.size(); at += 1601) {
                session.feed(samples.data() + at, std::min<std::size_t>(1601, samples.size() - at));
                partials.push_back(session.partial());
            }
            return session.end();
        };
        const std::vector<SpeechWord> words = hear();
        ASSERT_EQ(words.size(), reference.size());
        // Words show before the end: none at the start, the first sentence's once it has ended.
        ASSERT_FALSE(partials.empty());
        EXPECT_TRUE(partials.front().empty());
        ASSERT_FALSE(partials.back().empty());
        EXPECT_EQ(partials.back().front().text, reference.front().text);
        EXPECT_GE(partials.back().size(), 9u);
        for (std::size_t i = 0; i < words.size(); ++i) {
            EXPECT_EQ(words[i].text, reference[i].text) << i;
            EXPECT_NEAR(words[i].start, reference[i].start, 0.0051) << words[i].text;
            EXPECT_NEAR(words[i].duration, reference[i].duration, 0.0051) << words[i].text;
        }
        // A second stream on the same session counts its times from 0 again (the decoder keeps
        // what it learnt of the voice, so the words may differ a little).
        const std::vector<SpeechWord> again = hear();
        ASSERT_FALSE(again.empty());
        EXPECT_LT(again.front().start, 1.0);
        EXPECT_LT(again.back().start, words.back().start + 1.0);
    }
    ASSERT_EQ(references.size(), 2u);
    EXPECT_NE(references[0], references[1]) << "the two searches hear this speech alike: the table cannot tell them apart";
}

TEST(PocketsphinxRecognizer, OnlyEnglishHasAModel) {
    PocketsphinxRecognizer recognizer(sf::kModelFolder);
    auto opened = recognizer.open("de-DE");
    ASSERT_TRUE(std::holds_alternative<QString>(opened));
}

} // namespace
} // namespace tocka
