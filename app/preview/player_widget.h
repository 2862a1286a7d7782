#pragma once
// The preview's movie player: the picture letterboxed in the widget, a play/pause button (Space
// while the player has focus), a scrubber, the time and a mute button. No multimedia framework:
// a decode thread of its own reads the movie through a MovieSource reader, and the sound goes
// through an audio output of its own, opened only while playing, whose pulled samples are the
// playback clock (so picture and sound cannot drift apart). The app's sound engine is not
// involved: what the preview plays never reaches a recording's click track.
//
// Seeks are exact (the picture shown is the one on screen at that time) and a newer request
// replaces one not yet served, so dragging a slider never queues up work. Main thread, except
// for the decode thread and the output's render callback.

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QImage>
#include <QWidget>

#include "platform/ports/audio_output.h"
#include "platform/ports/movie_source.h"

class QLabel;
class QPushButton;
class QSlider;

namespace tocka {

// What the preview model asks of its player.
class PreviewPlayer {
public:
    virtual ~PreviewPlayer() = default;
    virtual void seek(double t) = 0;
    // Plays from the current position; with `until`, sound and picture stop there exactly.
    virtual void play(std::optional<double> until = std::nullopt) = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    // Seconds of the movie now shown (or heard, while playing).
    virtual double position() const = 0;
    // The movie moved (renamed): go on showing it from there.
    virtual void setMovie(const std::filesystem::path& movie) = 0;
};

class PlayerSurface;

class PlayerWidget : public QWidget, public PreviewPlayer {
    Q_OBJECT
public:
    using OutputFactory = std::function<std::unique_ptr<AudioOutput>()>;
    // Pictures are decoded no larger than this (a preview never needs more).
    static constexpr int kLargestPictureWidth = 1920;
    static constexpr int kLargestPictureHeight = 1200;

    PlayerWidget(MovieSource& movies, OutputFactory makeOutput, QWidget* parent = nullptr);
    ~PlayerWidget() override;

    void setMovie(const std::filesystem::path& movie) override;
    void setDuration(double seconds);
    void seek(double t) override;
    void play(std::optional<double> until = std::nullopt) override;
    void pause() override;
    bool isPlaying() const override { return playing_; }
    double position() const override;
    void togglePlay();
    void setMuted(bool muted);
    bool isMuted() const { return muted_.load(); }

    // The picture shown now (null before the first); for tests.
    QImage shownPicture() const;
    QPushButton* playButton() const { return play_; }
    QSlider* scrubber() const { return scrubber_; }
    QLabel* timeLabel() const { return time_; }

signals:
    // Playback started or stopped (by a call, the end of the movie or the `until` time).
    void playingChanged(bool playing);
    void positionChanged(double seconds);

private:
    struct Shared;
    void decodeLoop();
    void showFrame(const QImage& image, double t);
    void stoppedByDecoder(quint64 generation);
    void refreshControls();

    MovieSource& movies_;
    OutputFactory makeOutput_;
    std::unique_ptr<AudioOutput> output_;
    std::shared_ptr<Shared> shared_;
    std::thread decoder_;
    std::atomic<bool> muted_{false};
    bool playing_ = false;
    double duration_ = 0;
    double shown_ = 0;
    bool scrubbing_ = false;

    PlayerSurface* surface_ = nullptr;
    QPushButton* play_ = nullptr;
    QSlider* scrubber_ = nullptr;
    QLabel* time_ = nullptr;
    QPushButton* mute_ = nullptr;
};

} // namespace tocka
