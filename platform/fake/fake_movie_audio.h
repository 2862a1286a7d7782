/*
 * Looks movies up by their full path in a mutex-guarded table and hands out tracks that read from
 * memory. Each track owns a copy of its entry, so it needs no lock and later add() calls do not
 * change it.
 */
#pragma once
// MovieAudio for tests: movies are names with samples (or a failure) given by the test.

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/ports/movie_audio.h"

namespace tocka {

class FakeMovieAudio final : public MovieAudio {
public:
    struct Movie {
        std::vector<std::int16_t> samples; // already at the rate asked for
        double start = 0;
        std::optional<double> statedDuration;
        std::optional<MovieAudioFailure> failure;
    };

    void add(const std::filesystem::path& movie, Movie m) {
        std::lock_guard lock(mutex_);
        movies_[movie] = std::move(m);
    }

    std::variant<std::unique_ptr<MovieAudioTrack>, MovieAudioFailure> openLastTrack(const std::filesystem::path& movie,
                                                                                    int) override {
        std::lock_guard lock(mutex_);
        const auto it = movies_.find(movie);
        if (it == movies_.end()) return MovieAudioFailure{MovieAudioFailure::Kind::unreadable, "No such movie."};
        // A scripted failure wins over any samples the entry has.
        if (it->second.failure) return *it->second.failure;
        return std::unique_ptr<MovieAudioTrack>(new Track(it->second));
    }

private:
    class Track final : public MovieAudioTrack {
    public:
        explicit Track(Movie movie) : movie_(std::move(movie)) {}
        double start() const override { return movie_.start; }
        std::optional<double> statedDuration() const override { return movie_.statedDuration; }
        // Copies the next samples and moves on, returning 0 at the end. Five samples read with max
        // 3 give 3, then 2, then 0.
        std::size_t read(std::int16_t* out, std::size_t max) override {
            const std::size_t n = std::min(max, movie_.samples.size() - at_);
            std::copy_n(movie_.samples.begin() + std::ptrdiff_t(at_), n, out);
            at_ += n;
            return n;
        }

    private:
        Movie movie_;
        // Index of the next unread sample; it never passes samples.size(), which keeps the
        // subtraction in read() from wrapping around.
        std::size_t at_ = 0;
    };

    std::mutex mutex_;
    std::map<std::filesystem::path, Movie> movies_;
};

} // namespace tocka
