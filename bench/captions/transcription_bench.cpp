// Transcription against its peer, side by side in one run. The movie's sound is the read speech
// of "pocketsphinx-testdata" (five librivox clips of a person reading, about 25 s) followed by
// about ten minutes of flite speech (voice slt). tocka's Transcriber (FFmpeg decoding of the track
// + PocketSphinx in-process) and `ffmpeg` extraction + `pocketsphinx_continuous -infile` each
// run as child processes, waited for with wait4, taking turns (the side going first alternates
// each round). Prints wall time, CPU, peak memory and the word error against the text, for the
// whole movie and for each of its two parts.
//
//   transcription_bench [MINUTES [ROUNDS]]     (default 10 minutes of flite speech, 2 rounds)
//   transcription_bench --transcribe MOVIE     (tocka's side: prints "word start" per line)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "app/tools/auto_captions/transcriber.h"
#include "bench/child_cost.h"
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

// Read speech shipped with PocketSphinx's test data: 16 kHz mono WAVs, their names in "fileids",
// their words in "transcription" ("<s> words </s> (name)" per line).
constexpr const char* kReadSpeechFolder = "/usr/share/pocketsphinx/test/data/librivox";
// Ties sample counts to seconds throughout: the silence after a clip is this many zeros, the WAV
// header carries it, and dividing by it gives where the flite speech begins.
constexpr int kRate = 16000;

// Samples and words stay in the same clip order, since the word error compares what was heard with
// the words as a sequence.
struct ReadSpeech {
    std::vector<std::int16_t> samples; // each clip followed by a second of silence
    std::vector<std::string> words;
};

ReadSpeech readSpeech() {
    ReadSpeech out;
    std::ifstream ids(std::string(kReadSpeechFolder) + "/fileids");
    std::ifstream transcription(std::string(kReadSpeechFolder) + "/transcription");
    std::string id;
    std::string line;
    // The two files are read in step, so line n of one must belong to line n of the other. A blank
    // id still uses up its transcription line, and reading stops at the end of the shorter file.
    while (std::getline(ids, id) && std::getline(transcription, line)) {
        if (id.empty()) continue;
        const std::vector<std::int16_t> clip = sf::samples(std::string(kReadSpeechFolder) + "/" + id + ".wav");
        // One clip without samples drops the whole set, so the expected words never include speech
        // the movie does not hold.
        if (clip.empty()) return {};
        out.samples.insert(out.samples.end(), clip.begin(), clip.end());
        out.samples.insert(out.samples.end(), kRate, 0);
        std::istringstream words(line);
        // For "<s> go on </s> (clip)" only "go" and "on" are kept, as the markers and the name are
        // not spoken. A word read by >> is never empty, so looking at its first character is fine.
        for (std::string w; words >> w;)
            if (w != "<s>" && w != "</s>" && w.front() != '(') out.words.push_back(w);
    }
    return out;
}

// Writes a 44-byte header and then the samples, as 16-bit mono PCM. Numbers go out in the
// machine's own byte order, so this relies on a little-endian machine, as WAV does.
void writeWav(const std::string& path, const std::vector<std::int16_t>& samples) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = std::uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36. One second of sound is 32,000 bytes, so 32,036 is
    // written.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

// tocka's side, in a process of its own.
int transcribeMovie(const std::string& movie) {
    FfmpegMovieAudio audio;
    PocketsphinxRecognizer recognizer(sf::kModelFolder);
    const Transcriber::Result result = Transcriber::transcribe({audio, recognizer, {}}, movie, "en-US", {});
    const auto* heard = std::get_if<std::vector<TranscriptWord>>(&result);
    if (!heard) return 1;
    // runOurs reads this back with >> as pairs of text and number, so a word must hold no spaces
    // and nothing else may be printed to standard output in this mode.
    for (const TranscriptWord& w : *heard) std::printf("%s %.3f\n", w.text.c_str(), w.start);
    return 0;
}

struct Heard {
    std::string text;
    double start = 0;
};

// The vectors gain one entry per round, while the error rates are overwritten and end up as those
// of the last round. Once set, failed stays set.
struct Side {
    std::vector<double> wall, cpu, peak;
    double werAll = 0, werRead = 0, werFlite = 0;
    bool failed = false;
};

// Takes a copy because it sorts. An even count gives the mean of the middle two: 1, 2, 4, 9 gives
// 3.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Truth {
    std::vector<std::string> read, flite, all;
    double boundary = 0; // where the flite speech starts, in seconds
};

// Sorts each heard word into a part by its start time alone. With a boundary of 25 s, a word at
// 24.9 counts as read and one at 25.0 as flite. With no read speech the boundary is 0, so all
// words from 0 on are flite.
void score(Side& side, const std::vector<Heard>& heard, const Truth& truth) {
    std::vector<std::string> all, read, flite;
    for (const Heard& h : heard) {
        all.push_back(h.text);
        (h.start < truth.boundary ? read : flite).push_back(h.text);
    }
    side.werAll = sf::wordError(truth.all, all);
    side.werRead = sf::wordError(truth.read, read);
    side.werFlite = sf::wordError(truth.flite, flite);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 2 && std::string(argv[1]) == "--transcribe") return transcribeMovie(argv[2]);
    const double minutes = argc > 1 ? std::atof(argv[1]) : 10;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    if (const QString missing = sf::missingTools(); !missing.isEmpty()) {
        std::printf("skipped: missing %s\n", missing.toStdString().c_str());
        return 0;
    }
    const ReadSpeech read = readSpeech();
    if (read.samples.empty()) std::printf("read speech missing (package pocketsphinx-testdata): flite speech only\n");

    QTemporaryDir dir;
    std::string text;
    std::size_t words = 0;
    // At 150 words a minute, 10 minutes asks for 1,500 words. The sentence that reaches the count
    // is kept whole, so the text may run slightly over.
    for (std::size_t i = 0; words < std::size_t(minutes * 150); ++i) {
        // 7 and the 10 sentences share no factor, so the order 0, 7, 4, 1, 8, 5, 2, 9, 6, 3 uses
        // each one before any returns. Keep that true when adding sentences.
        const std::string& s = kSentences[(i * 7) % kSentences.size()];
        text += s + " ";
        words += sf::splitWords(s).size();
    }
    const std::string flite = dir.filePath("flite.wav").toStdString();
    if (!sf::speak(text, flite)) return 1;
    std::vector<std::int16_t> samples = read.samples;
    const std::vector<std::int16_t> spoken = sf::samples(flite);
    samples.insert(samples.end(), spoken.begin(), spoken.end());
    const std::string wav = dir.filePath("speech.wav").toStdString();
    writeWav(wav, samples);

    Truth truth;
    truth.read = read.words;
    truth.flite = sf::splitWords(text);
    truth.all = truth.read;
    truth.all.insert(truth.all.end(), truth.flite.begin(), truth.flite.end());
    // Includes the silence after the last clip, so it falls exactly on the first flite sample:
    // 400,000 samples give 25 s.
    truth.boundary = double(read.samples.size()) / kRate;

    const std::string movie = dir.filePath("speech.mov").toStdString();
    // Only the status and error text matter here, not the cost. The grey picture has no end of its
    // own, so -shortest is what stops the movie with the sound.
    const bench::ChildCost made = bench::measureRun(
        {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=gray:size=320x180:rate=5", "-i", wav,
         "-shortest", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ar", "48000", movie});
    if (made.status != 0) {
        std::fprintf(stderr, "the movie could not be made: %s\n", made.err.c_str());
        return 1;
    }
    const std::string extracted = dir.filePath("track.wav").toStdString();
    const std::string self = QCoreApplication::applicationFilePath().toStdString();

    Side peer, ours;
    auto runPeer = [&] {
        const bench::ChildCost ex =
            bench::measureRun({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", movie, "-map", "0:a:0", "-ac", "1", "-ar",
                               "16000", "-c:a", "pcm_s16le", "-fflags", "+bitexact", "-flags:a", "+bitexact", extracted});
        // -time yes makes the decoder print word times, which score needs to tell the two parts
        // apart.
        const bench::ChildCost ps = bench::measureRun(
            {"pocketsphinx_continuous", "-infile", extracted, "-time", "yes", "-logfn", "/dev/null"});
        // The two programs run one after the other, so their times add up, but the peak is the
        // larger one: 40 MB and 200 MB give 200.
        peer.wall.push_back(ex.wall + ps.wall);
        peer.cpu.push_back(ex.cpu + ps.cpu);
        peer.peak.push_back(std::max(ex.peakMB, ps.peakMB));
        std::vector<Heard> heard;
        for (const SpeechWord& w : sf::decoderWords(QByteArray::fromStdString(ps.out))) heard.push_back({w.text, w.start});
        // A failed run does not end the bench. Its figures still enter the medians, and the table
        // row is marked instead.
        if (ex.status != 0 || ps.status != 0 || heard.empty()) peer.failed = true;
        score(peer, heard, truth);
        std::printf("  peer:  wall %.1f s, cpu %.1f s, peak %.0f MB, WER %.3f\n", peer.wall.back(), peer.cpu.back(),
                    peer.peak.back(), peer.werAll);
    };
    auto runOurs = [&] {
        // One child does both decoding and recognition, so its cost stands against the peer's two
        // steps together, process start included.
        const bench::ChildCost t = bench::measureRun({self, "--transcribe", movie});
        ours.wall.push_back(t.wall);
        ours.cpu.push_back(t.cpu);
        ours.peak.push_back(t.peakMB);
        std::vector<Heard> heard;
        std::istringstream lines(t.out);
        // Stops at the first line that is not a word and a number, keeping the words before it.
        for (Heard h; lines >> h.text >> h.start;) heard.push_back(h);
        if (t.status != 0 || heard.empty()) ours.failed = true;
        score(ours, heard, truth);
        std::printf("  tocka: wall %.1f s, cpu %.1f s, peak %.0f MB, WER %.3f\n", ours.wall.back(), ours.cpu.back(),
                    ours.peak.back(), ours.werAll);
    };

    std::printf("speech: %.1f s read (%zu words) + %.1f s flite slt (%zu words)\n", truth.boundary, truth.read.size(),
                double(spoken.size()) / kRate, truth.flite.size());
    for (int r = 0; r < rounds; ++r) {
        std::printf("round %d (%s first)\n", r + 1, r % 2 ? "tocka" : "peer");
        std::fflush(stdout);
        // An even number of rounds gives each side the first turn equally often.
        if (r % 2) {
            runOurs();
            runPeer();
        } else {
            runPeer();
            runOurs();
        }
        std::fflush(stdout);
    }

    std::printf("\nmedians over %d rounds\n", rounds);
    std::printf("%-34s %8s %8s %8s %8s %8s %8s\n", "", "wall s", "cpu s", "peak MB", "WER", "WER rd", "WER fl");
    // Times and memory are medians over the rounds, but the three error columns show the last
    // round.
    auto row = [&](const char* name, const Side& s) {
        std::printf("%-34s %8.1f %8.1f %8.0f %8.3f %8.3f %8.3f%s\n", name, median(s.wall), median(s.cpu), median(s.peak),
                    s.werAll, s.werRead, s.werFlite, s.failed ? "  (a run failed or heard nothing)" : "");
    };
    row("ffmpeg + pocketsphinx_continuous", peer);
    row("tocka Transcriber", ours);
    // Below 1 means tocka took less: medians of 30 s and 60 s print 0.50.
    std::printf("ratio tocka / peer: wall %.2f, cpu %.2f\n", median(ours.wall) / median(peer.wall),
                median(ours.cpu) / median(peer.cpu));
    return 0;
}
