// The transcriber over real speech: a movie with text A spoken on its first audio track and text
// B on its second gives B's words, as Debian's own decoder hears the ffmpeg program's extraction
// of that track.

#include "app/tools/auto_captions/transcriber.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/linux/ffmpeg_movie_audio.h"
#include "platform/linux/pocketsphinx_recognizer.h"
#include "tests/app/speech_fixtures.h"

namespace tocka {
namespace {

namespace sf = speech_fixtures;

// Speaks two texts into WAV files, muxes them as two audio tracks of one movie and transcribes it
// with the real reader and recogniser. The same track is also extracted by ffmpeg and decoded by
// the command line program, and both results are scored against the spoken text. Judging against
// that peer keeps the test about track choice and conversion, since a synthetic voice is not heard
// perfectly by either.
const std::string kTextA = "red green blue yellow purple orange black white";
// Shares no word with text A, so a single word of A in the transcript points to the wrong track.
const std::string kTextB =
    "the weather today is cold and windy. we will meet at the station at nine in the morning. "
    "please bring the map and a warm coat.";

std::vector<std::string> texts(const std::vector<TranscriptWord>& words) {
    std::vector<std::string> out;
    for (const TranscriptWord& w : words) out.push_back(w.text);
    return out;
}

TEST(TranscriberSpeech, HearsTheLastTrackAsTheCommandLineDecoderDoes) {
    if (const QString missing = sf::missingTools(); !missing.isEmpty()) GTEST_SKIP() << "missing: " << missing.toStdString();
    QTemporaryDir dir;
    const std::filesystem::path a = dir.filePath("a.wav").toStdString();
    const std::filesystem::path b = dir.filePath("b.wav").toStdString();
    ASSERT_TRUE(sf::speak(kTextA, a));
    ASSERT_TRUE(sf::speak(kTextB, b));
    const QString movie = dir.filePath("speech.mov");
    // The maps fix the order of the streams: picture, A, B. B is thus the last track for the
    // reader and 0:a:1 for ffmpeg below. Its 48000 Hz audio has to be converted for the
    // recogniser.
    sf::run(sf::program("ffmpeg"),
            {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=gray:size=160x90:rate=10:duration=12", "-i",
             QString::fromStdString(a.string()), "-i", QString::fromStdString(b.string()), "-map", "0", "-map", "1",
             "-map", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ar", "48000", movie});
    // The result of the run is not looked at, so the file's existence is the check that the movie
    // was made.
    ASSERT_TRUE(QFile::exists(movie));

    FfmpegMovieAudio audio;
    PocketsphinxRecognizer recognizer(sf::kModelFolder);
    Transcriber::Inputs inputs{audio, recognizer, {}};
    const Transcriber::Result result = Transcriber::transcribe(inputs, movie.toStdString(), "en-US", {});
    ASSERT_TRUE(std::holds_alternative<std::vector<TranscriptWord>>(result));
    const std::vector<std::string> heard = texts(std::get<std::vector<TranscriptWord>>(result));

    // The peer: the track extracted by ffmpeg, decoded by pocketsphinx_continuous.
    const QString extracted = dir.filePath("track2.wav");
    // Mono, 16000 Hz and 16-bit. The bitexact flags keep ffmpeg's version text out of the WAV
    // file.
    sf::run(sf::program("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-i", movie, "-map", "0:a:1", "-ac", "1", "-ar",
                                    "16000", "-c:a", "pcm_s16le", "-fflags", "+bitexact", "-flags:a", "+bitexact", extracted});
    std::vector<std::string> peer;
    for (const SpeechWord& w : sf::referenceWords(extracted.toStdString())) peer.push_back(w.text);

    const std::vector<std::string> truth = sf::splitWords(kTextB);
    const double ours = sf::wordError(truth, heard);
    const double theirs = sf::wordError(truth, peer);
    // If the peer's error is 0.20, ours may reach 0.25.
    EXPECT_LE(ours, theirs + 0.05) << "ours " << ours << ", pocketsphinx_continuous " << theirs;
    // An absolute limit as well, because two equally bad transcripts would pass the comparison:
    // 0.60 against 0.60 fails here.
    EXPECT_LT(ours, 0.5);
    // Nothing of track A.
    for (const std::string& w : sf::splitWords(kTextA)) EXPECT_EQ(std::count(heard.begin(), heard.end(), w), 0) << w;
}

} // namespace
} // namespace tocka
