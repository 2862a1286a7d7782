/*
 * Keeps the described movies in one mutex-guarded table that serves both reading and exporting.
 * open() gives each reader its own copy of the entry, so readers need no lock and later setMovie()
 * calls do not reach them. exportMovie() works in the caller's thread: it records the job, checks
 * the movie, waits out any hold, then settles on cancel, failure or a written file, in that order.
 * The wait gives up the mutex, so a test can inspect jobs, lift the hold or set a failure
 * meanwhile.
 */
#pragma once
// A movie source for tests: movies are described by file name (their facts and one colour),
// readers give plain pictures of that colour at the movie's rate and silence, and exports are
// recorded and write a small file, or fail as told. An export can be held until released (it
// reports half its progress meanwhile and still honours a cancel), so tests decide when it ends.

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <QColor>

#include "platform/ports/movie_source.h"

namespace tocka {

class FakeMovieSource final : public MovieSource {
public:
    struct Movie {
        MovieInfo info;
        QColor color = Qt::darkCyan;
    };

    void setMovie(const std::string& fileName, Movie movie) {
        std::lock_guard lock(mutex_);
        movies_[fileName] = std::move(movie);
    }
    // The next exports fail with `error`; none: they succeed again.
    void failExportsWith(std::optional<ExportError> error) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(error);
    }
    void holdExports(bool hold) {
        {
            std::lock_guard lock(mutex_);
            hold_ = hold;
        }
        changed_.notify_all();
    }
    // Exports waiting on the hold now.
    int heldExports() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    std::vector<MovieExportJob> jobs() const {
        std::lock_guard lock(mutex_);
        return jobs_;
    }

    std::variant<std::unique_ptr<MovieDecoder>, std::string> open(const std::filesystem::path& movie,
                                                                 const OpenOptions& options) override {
        std::lock_guard lock(mutex_);
        const auto it = movies_.find(movie.filename().string());
        if (it == movies_.end()) return std::string("it is not a movie file");
        return std::unique_ptr<MovieDecoder>(new Reader(it->second, options));
    }

    MovieExportResult exportMovie(const MovieExportJob& job) override {
        std::unique_lock lock(mutex_);
        // Recorded before any check, so jobs() includes exports that fail. The job's progress and
        // cancel pointers must be set, as both are used unchecked below.
        jobs_.push_back(job);
        if (!movies_.count(job.source.filename().string())) return ExportError::failed("it is not a movie file");
        if (!movies_[job.source.filename().string()].info.hasVideo()) return ExportError::noVideo();
        job.progress->store(0.5);
        // The mutex is let go only inside the wait, so heldExports() never counts an export that
        // passes straight through. The 5 ms timeout is there because setting the cancel flag does
        // not by itself wake changed_.
        ++waiting_;
        while (hold_ && !job.cancel->load()) changed_.wait_for(lock, std::chrono::milliseconds(5));
        --waiting_;
        if (job.cancel->load()) return ExportError::cancelled();
        if (failure_) return *failure_;
        std::filesystem::path to = job.destination;
        // Tries numbered names until one is free: with clip.mp4 and "clip 2.mp4" present, the
        // result is "clip 3.mp4". Without keepExisting the destination is overwritten.
        for (int n = 2; job.keepExisting && std::filesystem::exists(to); ++n)
            to = job.destination.parent_path() /
                 (job.destination.stem().string() + " " + std::to_string(n) + job.destination.extension().string());
        std::ofstream(to, std::ios::binary) << "exported " << job.source.filename().string();
        job.progress->store(1.0);
        return to;
    }

private:
    class Reader final : public MovieDecoder {
    public:
        Reader(Movie movie, const OpenOptions& options) : movie_(std::move(movie)), options_(options) {}
        const MovieInfo& info() const override { return movie_.info; }
        bool seek(double t) override {
            // Goes back to the start of the frame showing at t: at 25 frames a second the step is
            // 0.04, so t = 0.5 gives frame 12 at 0.48. Audio is counted from t itself: in a 2
            // second movie, 1.5 s or 72000 frames remain.
            const double step = 1 / movie_.info.frameRate;
            next_ = std::floor(std::max(0.0, t) / step) * step;
            audioLeft_ = std::max<long long>(0, std::llround((movie_.info.duration - t) * 48000));
            return true;
        }
        std::optional<MovieFrame> nextFrame() override {
            if (!movie_.info.hasVideo() || next_ >= movie_.info.duration) return std::nullopt;
            QSize size(movie_.info.width, movie_.info.height);
            // Width and height are capped separately, so a smaller picture is never enlarged and
            // the proportions may change.
            if (options_.fit.isValid() && !options_.fit.isEmpty()) size = size.boundedTo(options_.fit);
            QImage image(size, QImage::Format_RGB32);
            image.fill(movie_.color);
            MovieFrame frame{next_, std::move(image)};
            next_ += 1 / movie_.info.frameRate;
            return frame;
        }
        int readAudio(float* out, int frames) override {
            if (movie_.info.audioTracks == 0) return 0;
            const int n = int(std::min<long long>(frames, audioLeft_));
            // Two floats per frame, so out needs room for 2 * frames values.
            std::fill(out, out + 2 * n, 0.0f);
            audioLeft_ -= n;
            return n;
        }

    private:
        Movie movie_;
        OpenOptions options_;
        double next_ = 0;
        // Audio frames left at 48000 a second; it is 0 until the first seek(), so readAudio()
        // returns nothing before one.
        long long audioLeft_ = 0;
    };

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Movie> movies_;
    std::optional<ExportError> failure_;
    bool hold_ = false;
    int waiting_ = 0;
    std::vector<MovieExportJob> jobs_;
};

} // namespace tocka
