#pragma once
// Movies for the preview's tests, made by the ffmpeg program: a picture that changes every frame
// or four plain quadrants, with one sine tone per audio track, written in fragments as the
// recorder writes them. Tests skip when the program is missing.

#include <filesystem>

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace tocka {

struct MovieFixture {
    enum class Picture { pattern, quadrants };

    // `tones` audio tracks (440 Hz, then 880 Hz, ...); false when ffmpeg is missing or failed.
    static bool make(const std::filesystem::path& path, double seconds, Picture picture, int tones,
                     const QString& size = QStringLiteral("320x240")) {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty()) return false;
        const QString d = QString::number(seconds);
        QStringList args{"-nostdin", "-v", "error", "-y"};
        if (picture == Picture::pattern) {
            args << "-f" << "lavfi" << "-i" << QStringLiteral("testsrc2=duration=%1:size=%2:rate=30").arg(d, size);
        } else {
            const QStringList wh = size.split('x');
            const QString q = QStringLiteral("%1x%2").arg(wh[0].toInt() / 2).arg(wh[1].toInt() / 2);
            args << "-f" << "lavfi" << "-i"
                 << QStringLiteral("color=c=red:s=%1:d=%2:r=30[a];color=c=lime:s=%1:d=%2:r=30[b];"
                                   "color=c=blue:s=%1:d=%2:r=30[c];color=c=yellow:s=%1:d=%2:r=30[e];"
                                   "[a][b]hstack[top];[c][e]hstack[bottom];[top][bottom]vstack")
                        .arg(q, d);
        }
        for (int i = 0; i < tones; ++i)
            args << "-f" << "lavfi" << "-i" << QStringLiteral("sine=frequency=%1:duration=%2:sample_rate=48000").arg(440 * (i + 1)).arg(d);
        args << "-map" << "0:v";
        for (int i = 0; i < tones; ++i) args << "-map" << QStringLiteral("%1:a").arg(i + 1);
        args << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-g" << "60" << "-pix_fmt" << "yuv420p"
             << "-colorspace" << "bt709" << "-color_primaries" << "bt709" << "-color_trc" << "bt709";
        if (tones > 0) args << "-c:a" << "aac" << "-ac" << "2";
        args << "-movflags" << "frag_keyframe+empty_moov" << "-f" << "mov" << QString::fromStdString(path.string());
        QProcess process;
        process.start(ffmpeg, args);
        std::error_code error;
        return process.waitForFinished(120'000) && process.exitCode() == 0 && std::filesystem::file_size(path, error) > 0;
    }

    // Audio only: a movie file without a picture.
    static bool makeAudioOnly(const std::filesystem::path& path) {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty()) return false;
        QProcess process;
        process.start(ffmpeg, {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac",
                               "-f", "mov", QString::fromStdString(path.string())});
        return process.waitForFinished(60'000) && process.exitCode() == 0;
    }

    // A 440 Hz tone at 48 kHz, AAC, no picture, in a plain (not fragmented) movie: its index and
    // edit list are as most movie writers make them.
    static bool makeTone(const std::filesystem::path& path, double seconds) {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty()) return false;
        QProcess process;
        process.start(ffmpeg, {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                               QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds), "-c:a",
                               "aac", "-ac", "2", "-f", "mov", QString::fromStdString(path.string())});
        return process.waitForFinished(60'000) && process.exitCode() == 0;
    }
};

} // namespace tocka
