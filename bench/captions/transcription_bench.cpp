// Transcription against its peer, side by side in one run: about ten minutes of flite speech
// (voice slt) in a movie, transcribed by tocka's Transcriber (FFmpeg decoding of the track +
// PocketSphinx in-process) and by `ffmpeg` extraction + `pocketsphinx_continuous -infile`.
// Prints wall time, word error against the text and peak memory of each.
//
//   transcription_bench [MINUTES]     (default 10)

#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "app/tools/auto_captions/transcriber.h"
#include "platform/linux/ffmpeg_movie_audio.h"
#include "platform/linux/pocketsphinx_recognizer.h"
#include "tests/app/speech_fixtures.h"

using namespace tocka;
namespace sf = tocka::speech_fixtures;

namespace {

// A plain story that never repeats a sentence back to back, about 150 words a minute.
const std::vector<std::string> kSentences = {
    "the morning train was late again so we walked along the river to the old bridge.",
    "she opened the window and listened to the rain falling on the garden.",
    "my brother likes to cook dinner for the whole family on sunday evenings.",
    "the small shop on the corner sells fresh bread and cheese every day.",
    "we should check the weather before we drive up into the mountains.",
    "the children played football in the park until it was too dark to see.",
    "please remember to close the door and turn off the lights when you leave.",
    "he read the letter twice and then put it back into the drawer.",
    "the meeting will start at ten and should be over before lunch.",
    "a cold wind came down from the hills and the leaves began to fall.",
};

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

long peakKilobytes(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double minutes = argc > 1 ? std::atof(argv[1]) : 10;
    if (const QString missing = sf::missingTools(); !missing.isEmpty()) {
        std::printf("skipped: missing %s\n", missing.toStdString().c_str());
        return 0;
    }
    QTemporaryDir dir;
    std::string text;
    std::size_t words = 0;
    for (std::size_t i = 0; words < std::size_t(minutes * 150); ++i) {
        const std::string& s = kSentences[(i * 7) % kSentences.size()];
        text += s + " ";
        words += sf::splitWords(s).size();
    }
    const std::filesystem::path wav = dir.filePath("speech.wav").toStdString();
    if (!sf::speak(text, wav)) return 1;
    const QString movie = dir.filePath("speech.mov");
    sf::run(sf::program("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=gray:size=320x180:rate=5",
                                    "-i", QString::fromStdString(wav.string()), "-shortest", "-c:v", "libx264", "-preset",
                                    "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ar", "48000", movie},
            600'000);
    const std::vector<std::string> truth = sf::splitWords(text);

    // Peer: ffmpeg extraction, then the command-line decoder.
    const auto peerStart = std::chrono::steady_clock::now();
    const QString extracted = dir.filePath("track.wav");
    sf::run(sf::program("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-i", movie, "-map", "0:a:0", "-ac", "1", "-ar", "16000",
                                    "-c:a", "pcm_s16le", "-fflags", "+bitexact", "-flags:a", "+bitexact", extracted},
            600'000);
    std::vector<std::string> peer;
    // Minutes of speech on a shared core take far longer than a test's deadline.
    for (const SpeechWord& w : sf::referenceWords(extracted.toStdString(), 3'600'000)) peer.push_back(w.text);
    if (peer.empty()) std::fprintf(stderr, "pocketsphinx_continuous heard nothing (or failed)\n");
    const double peerSeconds = seconds(std::chrono::steady_clock::now() - peerStart);
    const long peerPeak = peakKilobytes(RUSAGE_CHILDREN);

    // tocka.
    FfmpegMovieAudio audio;
    PocketsphinxRecognizer recognizer(sf::kModelFolder);
    const long before = peakKilobytes(RUSAGE_SELF);
    const auto ourStart = std::chrono::steady_clock::now();
    const Transcriber::Result result = Transcriber::transcribe({audio, recognizer, {}}, movie.toStdString(), "en-US", {});
    const double ourSeconds = seconds(std::chrono::steady_clock::now() - ourStart);
    std::vector<std::string> ours;
    if (const auto* heard = std::get_if<std::vector<TranscriptWord>>(&result))
        for (const TranscriptWord& w : *heard) ours.push_back(w.text);

    std::printf("speech: %.1f min, %zu words\n", minutes, truth.size());
    std::printf("%-34s %8s %8s %10s\n", "", "wall s", "WER", "peak MB");
    std::printf("%-34s %8.1f %8.3f %10.0f\n", "ffmpeg + pocketsphinx_continuous", peerSeconds, sf::wordError(truth, peer),
                peerPeak / 1024.0);
    std::printf("%-34s %8.1f %8.3f %10.0f (process, %0.f before)\n", "tocka Transcriber", ourSeconds,
                sf::wordError(truth, ours), peakKilobytes(RUSAGE_SELF) / 1024.0, before / 1024.0);
    std::printf("time ratio tocka / peer: %.2f\n", ourSeconds / peerSeconds);
    return 0;
}
