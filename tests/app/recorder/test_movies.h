#pragma once
// Short real movies for the recorder's tests, made by the ffmpeg program from its test pattern.

#include <filesystem>

#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace tocka {

inline bool haveFfmpegProgram() { return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(); }

// A test-pattern movie of `seconds` at `size` ("160x90"); false when there is no ffmpeg program
// or it failed.
inline bool makeTestMovie(const std::filesystem::path& path, double seconds = 1, const QString& size = "160x90",
                          int deadlineMs = 60000) {
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) return false;
    QProcess process;
    process.start(ffmpeg, {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                           QStringLiteral("testsrc=duration=%1:size=%2:rate=30").arg(seconds).arg(size), "-pix_fmt",
                           "yuv420p", QString::fromStdString(path.string())});
    std::error_code error;
    return process.waitForFinished(deadlineMs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0 && std::filesystem::file_size(path, error) > 0;
}

} // namespace tocka
