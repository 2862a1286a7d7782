// Voice prompt against its peer, side by side in one run: `pocketsphinx-testdata`'s five librivox
// clips and 20 flite (voice slt) sentences. tocka hears each as one held prompt: the audio is
// handed over at 48 kHz stereo in 10 ms blocks in real time, as the microphone does, through
// VoiceSession (resampling, the decoding thread) on a decoder loaded beforehand (as at switch-on),
// and the key is let go right after the last block. The peer, `pocketsphinx_continuous -infile`,
// decodes all of them in one file (its model load measured apart on a short quiet file and taken
// off). Prints word error, CPU per audio second, release to text and the memory left after the
// idle release, round by round; rounds alternate which side goes first.
//
// tocka runs as voice prompt does (the decoder's first pass only, words as soon as the speaker
// stops) and, beside it, with the second pass the peer makes ("tocka+2"). Release to text is
// split into the wait for the decoding thread to reach the end of the audio (blocks still queued
// at the release), the decoder's end of the utterance (the last samples, the voice detector's
// held frames, a second pass) and the hand-off of the words to the main thread.
//
//   voice_prompt_bench [ROUNDS]     (default 2)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "bench/child_cost.h"
#include "app/tools/voice_prompt/voice_session.h"
#include "platform/fake/fake_audio_capture.h"
#include "platform/linux/pocketsphinx_recognizer.h"
#include "tests/app/speech_fixtures.h"


using namespace tocka;
namespace sf = tocka::speech_fixtures;

namespace {

const char* kLibrivox = "/usr/share/pocketsphinx/test/data/librivox";

const std::vector<std::string> kSentences = {
    "please open the file and read the first page aloud",
    "the build failed because a test timed out on the server",
    "send the report to the team before the end of the day",
    "we moved the meeting to thursday afternoon at three",
    "turn the volume down a little and play the next song",
    "the kitchen light is still on in the empty house",
    "write a short summary of the changes in this branch",
    "my train leaves at seven so i will be home late",
    "check the weather before we drive to the coast",
    "the cat slept on the warm window sill all morning",
    "add a new line at the end of the list and save it",
    "she bought fresh bread and milk at the corner shop",
    "the children walked to school along the quiet road",
    "rename the folder and move it into the archive",
    "he asked for a glass of water and a cup of tea",
    "the music was loud and everyone started to dance",
    "remember to call your mother on her birthday",
    "the old bridge over the river was closed for repairs",
    "explain why the program stops when the disk is full",
    "a small dog ran across the garden after the ball",
};

struct Utterance {
    std::vector<std::string> truth;
    std::vector<std::int16_t> samples16k; // mono, for the peer's file
    std::vector<float> stereo48k;         // interleaved, for tocka
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

using bench::cpuSeconds;

double selfCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return cpuSeconds(u);
}

double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

bool writeWav(const QString& path, const std::vector<std::int16_t>& samples) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    auto u32 = [&](std::uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { file.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t bytes = std::uint32_t(samples.size() * 2);
    file.write("RIFF");
    u32(36 + bytes);
    file.write("WAVEfmt ");
    u32(16), u16(1), u16(1), u32(16000), u32(32000), u16(2), u16(16);
    file.write("data");
    u32(bytes);
    file.write(reinterpret_cast<const char*>(samples.data()), qint64(bytes));
    return true;
}

// 16 kHz mono to 48 kHz stereo float by ffmpeg's own resampler (what a microphone at 48 kHz
// would have handed over).
std::vector<float> toCaptureFormat(const QString& wav, const QString& scratch) {
    sf::run(sf::program("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-i", wav, "-ar", "48000", "-ac", "2", "-f", "f32le", scratch});
    QFile file(scratch);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    std::vector<float> out(std::size_t(bytes.size()) / 4);
    std::memcpy(out.data(), bytes.constData(), out.size() * 4);
    return out;
}

struct PeerRun {
    std::vector<std::string> words;
    double cpu = 0;
    long peakKilobytes = 0;
};

// pocketsphinx_continuous on `wav`: the words of its hypothesis lines and its CPU time.
PeerRun runPeer(const QString& wav) {
    PeerRun run;
    const bench::ChildCost cost = bench::measureRun(
        {sf::program("pocketsphinx_continuous").toStdString(), "-infile", wav.toStdString(), "-logfn", "/dev/null"});
    run.cpu = cost.cpu;
    run.peakKilobytes = static_cast<long>(cost.peakMB * 1024);
    std::istringstream text(cost.out);
    std::string line;
    while (std::getline(text, line))
        for (const std::string& w : sf::splitWords(line)) run.words.push_back(w);
    return run;
}

struct OurRun {
    std::vector<std::string> words;
    double cpu = 0;
    std::vector<double> releaseToText;
    // Parts of releaseToText: release to the decoder's end(), end() itself, end() to the words.
    std::vector<double> toEnd, inEnd, handOff;
};

using BenchClock = std::chrono::steady_clock;

// When a prompt's decoder began and finished its end() (on the decoding thread).
struct EndTimes {
    std::mutex lock;
    bool ended = false;
    BenchClock::time_point began, returned;
};

// The decoder a prompt uses, timing its end().
class TimedSession final : public SpeechSession {
public:
    TimedSession(std::shared_ptr<SpeechSession> inner, std::shared_ptr<EndTimes> times)
        : inner_(std::move(inner)), times_(std::move(times)) {}
    void begin() override { inner_->begin(); }
    void feed(const std::int16_t* samples, std::size_t count) override { inner_->feed(samples, count); }
    std::vector<SpeechWord> partial() override { return inner_->partial(); }
    std::vector<SpeechWord> end() override {
        const BenchClock::time_point began = BenchClock::now();
        std::vector<SpeechWord> words = inner_->end();
        const BenchClock::time_point returned = BenchClock::now();
        std::lock_guard guard(times_->lock);
        times_->began = began;
        times_->returned = returned;
        times_->ended = true;
        return words;
    }

private:
    std::shared_ptr<SpeechSession> inner_;
    std::shared_ptr<EndTimes> times_;
};

double secondsBetween(BenchClock::time_point from, BenchClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Each utterance as one held prompt, in real time.
OurRun runTocka(const std::vector<Utterance>& utterances, VoiceDecoderCache& decoders) {
    OurRun run;
    FakeAudioCapture audio;
    audio.setMicrophone(Availability::yes());
    for (const Utterance& u : utterances) {
        auto times = std::make_shared<EndTimes>();
        VoiceSession session(audio, [&decoders, times]() -> VoiceSession::DecoderSource::result_type {
            auto got = decoders.get();
            if (auto* decoder = std::get_if<std::shared_ptr<SpeechSession>>(&got))
                return std::shared_ptr<SpeechSession>(std::make_shared<TimedSession>(*decoder, times));
            return got;
        });
        const double cpuBefore = selfCpu();
        if (session.start()) return run;
        std::atomic<bool> fed = false;
        std::thread feeder([&] {
            constexpr std::size_t block = 480 * 2; // 10 ms of stereo frames
            const auto start = std::chrono::steady_clock::now();
            for (std::size_t at = 0, n = 0; at < u.stereo48k.size(); at += block, ++n) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * n));
                const std::size_t end = std::min(u.stereo48k.size(), at + block);
                audio.push(AudioCaptureSource::microphone, std::vector<float>(u.stereo48k.begin() + long(at), u.stereo48k.begin() + long(end)), 0);
            }
            std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * (u.stereo48k.size() / block + 1)));
            fed = true;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection); // wakes the loop
        });
        // The main thread sleeps between events, as tocka's does.
        while (!fed) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        feeder.join();
        const BenchClock::time_point released = BenchClock::now();
        QString text;
        bool done = false;
        BenchClock::time_point delivered;
        session.finish([&](const QString& t) {
            delivered = BenchClock::now();
            text = t;
            done = true;
        });
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        run.releaseToText.push_back(secondsBetween(released, delivered));
        // A decoder still busy at the 2.5 s bound has no end time yet; its parts are left out.
        {
            std::lock_guard guard(times->lock);
            if (times->ended && times->returned <= delivered) {
                run.toEnd.push_back(secondsBetween(released, times->began));
                run.inEnd.push_back(secondsBetween(times->began, times->returned));
                run.handOff.push_back(secondsBetween(times->returned, delivered));
            }
        }
        if (qEnvironmentVariableIsSet("VOICE_BENCH_VERBOSE"))
            std::fprintf(stderr, "%.3f s: \"%s\"\n", run.releaseToText.back(), text.toStdString().c_str());
        run.cpu += selfCpu() - cpuBefore;
        for (const std::string& w : sf::splitWords(text.toStdString())) run.words.push_back(w);
    }
    return run;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(0, std::atoi(argv[1])) : 2; // 0: memory only
    if (const QString missing = sf::missingTools(); !missing.isEmpty()) {
        std::printf("skipped: missing %s\n", missing.toStdString().c_str());
        return 0;
    }
    QTemporaryDir dir;
    std::vector<Utterance> utterances;
    std::vector<QString> wavs;
    {
        std::ifstream transcription(std::string(kLibrivox) + "/transcription");
        std::string line;
        while (std::getline(transcription, line)) {
            const std::size_t open = line.rfind('('), close = line.rfind(')');
            if (open == std::string::npos || close == std::string::npos) continue;
            std::string words = line.substr(0, open);
            for (const char* tag : {"<s>", "</s>"})
                if (const std::size_t at = words.find(tag); at != std::string::npos) words.erase(at, std::strlen(tag));
            wavs.push_back(QString::fromStdString(std::string(kLibrivox) + "/" + line.substr(open + 1, close - open - 1) + ".wav"));
            utterances.push_back({sf::splitWords(words), {}, {}});
        }
    }
    for (std::size_t i = 0; i < kSentences.size(); ++i) {
        const QString wav = dir.filePath(QStringLiteral("s%1.wav").arg(i));
        if (!sf::speak(kSentences[i], wav.toStdString())) return 1;
        wavs.push_back(wav);
        utterances.push_back({sf::splitWords(kSentences[i]), {}, {}});
    }
    std::vector<std::int16_t> all;
    std::vector<std::string> truth;
    double audioSeconds = 0;
    for (std::size_t i = 0; i < utterances.size(); ++i) {
        Utterance& u = utterances[i];
        u.samples16k = sf::samples(wavs[i].toStdString());
        u.stereo48k = toCaptureFormat(wavs[i], dir.filePath(QStringLiteral("f32")));
        if (u.samples16k.empty() || u.stereo48k.empty()) {
            std::fprintf(stderr, "could not read %s\n", wavs[i].toStdString().c_str());
            return 1;
        }
        audioSeconds += double(u.samples16k.size()) / 16000.0;
        all.insert(all.end(), u.samples16k.begin(), u.samples16k.end());
        all.insert(all.end(), 8000, 0); // half a second between them
        truth.insert(truth.end(), u.truth.begin(), u.truth.end());
    }
    const QString joined = dir.filePath(QStringLiteral("all.wav"));
    const QString quiet = dir.filePath(QStringLiteral("quiet.wav"));
    writeWav(joined, all);
    writeWav(quiet, std::vector<std::int16_t>(1600, 0));

    const double offMegabytes = residentMegabytes();
    // As voice prompt makes it, and with the peer's second pass.
    PocketsphinxRecognizer recognizer(sf::kModelFolder, PocketsphinxRecognizer::Passes::firstOnly);
    PocketsphinxRecognizer twoPassRecognizer(sf::kModelFolder, PocketsphinxRecognizer::Passes::all);
    VoiceDecoderCache decoders(recognizer, "en-US");
    VoiceDecoderCache twoPassDecoders(twoPassRecognizer, "en-US");
    for (VoiceDecoderCache* cache : {&decoders, &twoPassDecoders}) {
        cache->preload();
        if (auto got = cache->get(); std::holds_alternative<QString>(got)) {
            std::fprintf(stderr, "no decoder: %s\n", std::get<QString>(got).toStdString().c_str());
            return 1;
        }
    }

    std::printf("audio: %zu utterances, %.1f s, %zu words; load average at start: ", utterances.size(), audioSeconds,
                truth.size());
    std::fflush(stdout);
    std::system("cut -d' ' -f1-3 /proc/loadavg");
    std::printf("%-6s %-8s %7s %7s %12s %22s %28s\n", "round", "side", "WER", "CPU s", "CPU/audio s",
                "release→text med/max s", "to end / in end / hand-off med s");
    struct Side {
        const char* name = "";
        VoiceDecoderCache* cache = nullptr; // none: the peer
        std::vector<double> cpu{}, releases{}, toEnd{}, inEnd{}, handOff{};
        double wer = 0;
    };
    std::vector<Side> sides(3);
    sides[0].name = "peer";
    sides[0].cache = nullptr;
    sides[1].name = "tocka";
    sides[1].cache = &decoders;
    sides[2].name = "tocka+2";
    sides[2].cache = &twoPassDecoders;
    auto append = [](std::vector<double>& to, const std::vector<double>& from) { to.insert(to.end(), from.begin(), from.end()); };
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t turn = 0; turn < sides.size(); ++turn) {
            Side& side = sides[(turn + std::size_t(round)) % sides.size()]; // each round starts with the next side
            if (!side.cache) {
                const PeerRun load = runPeer(quiet);
                const PeerRun peer = runPeer(joined);
                const double cpu = std::max(0.0, peer.cpu - load.cpu);
                side.cpu.push_back(cpu / audioSeconds);
                side.wer = sf::wordError(truth, peer.words);
                std::printf("%-6d %-8s %7.3f %7.2f %12.3f %22s %28s  (model load %.2f s CPU taken off; peak %ld MB)\n",
                            round + 1, side.name, side.wer, cpu, cpu / audioSeconds, "—", "—", load.cpu,
                            peer.peakKilobytes / 1024);
            } else {
                const OurRun ours = runTocka(utterances, *side.cache);
                side.cpu.push_back(ours.cpu / audioSeconds);
                side.wer = sf::wordError(truth, ours.words);
                append(side.releases, ours.releaseToText);
                append(side.toEnd, ours.toEnd);
                append(side.inEnd, ours.inEnd);
                append(side.handOff, ours.handOff);
                std::printf("%-6d %-8s %7.3f %7.2f %12.3f %13.3f / %.3f %12.3f / %.3f / %.3f\n", round + 1, side.name,
                            side.wer, ours.cpu, ours.cpu / audioSeconds, median(ours.releaseToText),
                            *std::max_element(ours.releaseToText.begin(), ours.releaseToText.end()), median(ours.toEnd),
                            median(ours.inEnd), median(ours.handOff));
            }
            std::fflush(stdout);
        }
    }
    const double loadedMegabytes = residentMegabytes();
    decoders.release(); // what 10 idle minutes do
    twoPassDecoders.release();
    const double releasedMegabytes = residentMegabytes();
    const double peerCpu = median(sides[0].cpu);
    for (const Side& side : sides) {
        if (!side.cache) continue;
        std::printf("%s: WER %.3f (peer %.3f); CPU per audio second %.3f, peer %.3f, ratio %.2f; release to text median %.3f s "
                    "(to end %.3f, in end %.3f, hand-off %.3f)\n",
                    side.name, side.wer, sides[0].wer, median(side.cpu), peerCpu,
                    peerCpu > 0 ? median(side.cpu) / peerCpu : 0.0, median(side.releases), median(side.toEnd),
                    median(side.inEnd), median(side.handOff));
    }
    std::printf("resident memory: off %.1f MB, both decoders loaded %.1f MB, after the idle releases %.1f MB (%+.1f MB)\n",
                offMegabytes, loadedMegabytes, releasedMegabytes, releasedMegabytes - offMegabytes);
    std::printf("load average at end: ");
    std::fflush(stdout);
    std::system("cut -d' ' -f1-3 /proc/loadavg");
    return 0;
}
