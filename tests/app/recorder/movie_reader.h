#pragma once
// Reads written movies back with the FFmpeg command-line tools (ffprobe, ffmpeg), independently
// of the writer under test. Tests skip when the tools are missing.

#include <cmath>
#include <cstring>
#include <vector>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace tocka {

struct MovieReader {
    static bool toolsPresent() {
        return !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
    }

    static QByteArray run(const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(120'000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return p.readAllStandardOutput();
    }

    // What `ffmpeg -v error` says while decoding every stream of the file to nothing: empty for a
    // clean movie ("Invalid NAL unit size", "partial file" for a torn one). The output keeps the
    // file's time base, so frames closer together than 1/fps are no complaint of the output's.
    static QString decodeErrors(const QString& path) {
        QProcess p;
        p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                           QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0"),
                                           QStringLiteral("-enc_time_base"), QStringLiteral("-1"),
                                           QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
        if (!p.waitForFinished(120'000)) {
            p.kill();
            p.waitForFinished();
            return QStringLiteral("ffmpeg did not finish");
        }
        const QString errors = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        if (p.exitCode() != 0 && errors.isEmpty()) return QStringLiteral("ffmpeg failed");
        return errors;
    }

    // ffprobe's view of the file: {"streams": [...], "format": {...}}; empty when unreadable.
    static QJsonObject probe(const QString& path, const QStringList& extra = {}) {
        QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
                         QStringLiteral("json"), QStringLiteral("-show_streams"), QStringLiteral("-show_format")};
        args << extra << path;
        return QJsonDocument::fromJson(run(QStringLiteral("ffprobe"), args)).object();
    }

    static QJsonArray streams(const QString& path, const QStringList& extra = {}) {
        return probe(path, extra).value(QStringLiteral("streams")).toArray();
    }

    // Frames of the video stream that decode.
    static int decodableFrames(const QString& path) {
        const QJsonArray s = streams(path, {QStringLiteral("-count_frames"), QStringLiteral("-select_streams"),
                                            QStringLiteral("v:0")});
        if (s.isEmpty()) return 0;
        return s.first().toObject().value(QStringLiteral("nb_read_frames")).toString().toInt();
    }

    // The picture shown at `seconds`, as RGB24 bytes (width x height x 3).
    static QByteArray rgbFrame(const QString& path, double seconds) {
        return run(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-vf"),
                    QStringLiteral("fps=100"), QStringLiteral("-ss"), QString::number(seconds), QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                    QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-")});
    }

    // Audio stream `index` (0: the first audio track) decoded to 48 kHz stereo float.
    static std::vector<float> audio(const QString& path, int index) {
        const QByteArray bytes = run(
            QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-map"),
             QStringLiteral("0:a:%1").arg(index), QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-ac"),
             QStringLiteral("2"), QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-")});
        std::vector<float> out(std::size_t(bytes.size()) / sizeof(float));
        std::memcpy(out.data(), bytes.constData(), out.size() * sizeof(float));
        return out;
    }

    // Root mean square of the left channel over [from, to) seconds of interleaved stereo.
    static double rms(const std::vector<float>& stereo, double from, double to) {
        const std::size_t a = std::size_t(from * 48000) * 2, b = std::min(stereo.size(), std::size_t(to * 48000) * 2);
        if (b <= a) return 0;
        double sum = 0;
        for (std::size_t i = a; i < b; i += 2) sum += double(stereo[i]) * stereo[i];
        return std::sqrt(sum / double((b - a) / 2));
    }
};

} // namespace tocka
