#pragma once
// Spoken test audio and the reference decoder, for the speech tests: flite reads a text aloud
// into a 16 kHz mono WAV, and Debian's `pocketsphinx_continuous` (the peer) says which words it
// hears in it. Tests skip when the programs or the model are missing.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "platform/ports/speech_recognizer.h"

namespace tocka::speech_fixtures {

inline constexpr const char* kModelFolder = "/usr/share/pocketsphinx/model/en-us";

// A copy of the installed model in `folder`, its files linked rather than copied, with `file`
// damaged: removed, cut to its first `keep` bytes, or replaced by `keep` bytes of noise (the
// same noise every time).
enum class ModelDamage { missing, truncated, garbage };
inline void damagedModel(const std::filesystem::path& folder, const std::string& file, ModelDamage how,
                         std::size_t keep = 0) {
    namespace fs = std::filesystem;
    for (const auto& entry : fs::recursive_directory_iterator(kModelFolder)) {
        const fs::path target = folder / fs::relative(entry.path(), kModelFolder);
        if (entry.is_directory()) fs::create_directories(target);
        else fs::create_symlink(entry.path(), target);
    }
    const fs::path damaged = folder / file;
    QFile original(QString::fromStdString((fs::path(kModelFolder) / file).string()));
    original.open(QIODevice::ReadOnly);
    QByteArray bytes = original.read(qint64(keep));
    fs::remove(damaged);
    if (how == ModelDamage::missing) return;
    if (how == ModelDamage::garbage) {
        std::uint32_t x = 2463534242u;
        bytes.resize(qsizetype(keep));
        for (char& c : bytes) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = char(x & 0xff);
        }
    }
    QFile out(QString::fromStdString(damaged.string()));
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
}

inline QString program(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

// What a test needs and is missing; empty when everything is there.
inline QString missingTools() {
    QStringList missing;
    for (const char* name : {"flite", "pocketsphinx_continuous", "ffmpeg"})
        if (program(name).isEmpty()) missing << QString::fromLatin1(name);
    if (!std::filesystem::exists(std::filesystem::path(kModelFolder) / "en-us.lm.bin")) missing << "pocketsphinx-en-us";
    return missing.join(", ");
}

inline QByteArray run(const QString& exe, const QStringList& args, int deadlineMs = 120'000) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(exe, args);
    if (!p.waitForFinished(deadlineMs)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return p.readAllStandardOutput();
}

// `text` spoken by flite's `voice` into a 16 kHz mono 16-bit WAV at `wav` with a plain 44-byte
// header (the command-line decoder skips exactly that much).
inline bool speak(const std::string& text, const std::filesystem::path& wav, const char* voice = "slt") {
    const std::filesystem::path raw = wav.string() + ".flite.wav";
    run(program("flite"), {"-voice", voice, "-t", QString::fromStdString(text), "-o", QString::fromStdString(raw.string())});
    run(program("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-i", QString::fromStdString(raw.string()), "-ar", "16000",
                            "-ac", "1", "-c:a", "pcm_s16le", "-fflags", "+bitexact", "-flags:a", "+bitexact",
                            QString::fromStdString(wav.string())});
    std::error_code ec;
    std::filesystem::remove(raw, ec);
    return std::filesystem::file_size(wav, ec) > 44;
}

// The samples of a 16-bit mono WAV (those of its "data" chunk).
inline std::vector<std::int16_t> samples(const std::filesystem::path& wav) {
    QFile file(QString::fromStdString(wav.string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = file.readAll();
    const qsizetype data = all.indexOf("data", 12);
    if (data < 0) return {};
    const QByteArray bytes = all.mid(data + 8);
    std::vector<std::int16_t> out(std::size_t(bytes.size()) / 2);
    std::memcpy(out.data(), bytes.constData(), out.size() * 2);
    return out;
}

// The words of `pocketsphinx_continuous -time yes` output, fillers dropped and the
// pronunciation marks removed, with their times.
inline std::vector<SpeechWord> decoderWords(const QByteArray& out) {
    std::vector<SpeechWord> words;
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(' ');
        if (f.size() != 4) continue;
        QString word = QString::fromUtf8(f[0]);
        if (word.startsWith('<') || word.startsWith('[')) continue;
        if (word.endsWith(')') && word.lastIndexOf('(') > 0) word.truncate(word.lastIndexOf('('));
        const double start = f[1].toDouble();
        const double end = f[2].toDouble();
        // The decoder prints the last frame's start; a word lasts to the end of that frame.
        words.push_back({word.toStdString(), start, end + 0.01 - start});
    }
    return words;
}

// The words `pocketsphinx_continuous -infile <wav> -time yes [decoderArguments]` prints
// (decoderWords). The decoder is stopped after `deadlineMs`.
inline std::vector<SpeechWord> referenceWords(const std::filesystem::path& wav, int deadlineMs = 120'000,
                                              const QStringList& decoderArguments = {}) {
    return decoderWords(run(program("pocketsphinx_continuous"),
                            QStringList{"-infile", QString::fromStdString(wav.string()), "-time", "yes", "-logfn",
                                        "/dev/null"} + decoderArguments,
                            deadlineMs));
}

// Word error rate of `heard` against `truth` (words separated by spaces): the edit distance
// over words, divided by the number of true words.
inline double wordError(const std::vector<std::string>& truth, const std::vector<std::string>& heard) {
    if (truth.empty()) return heard.empty() ? 0.0 : 1.0;
    std::vector<std::size_t> row(heard.size() + 1);
    for (std::size_t j = 0; j <= heard.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= truth.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= heard.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (truth[i - 1] == heard[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return double(row[heard.size()]) / double(truth.size());
}

inline std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t') {
            if (!word.empty()) out.push_back(std::move(word));
            word.clear();
        } else if (c != '.' && c != ',' && c != '?' && c != '!') {
            word.push_back(char(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    if (!word.empty()) out.push_back(word);
    return out;
}

} // namespace tocka::speech_fixtures
