/*
 * Plays a movie in a widget: the main thread owns the controls and posts requests, a decode thread
 * reads pictures and sound, and the output's callback empties a sound ring. Requests go into
 * Shared under its lock with a new generation number, and the decode loop picks them up between
 * small steps. Playback time comes from the frames the output pulled, or from the steady clock
 * without an output, and a picture is shown once that time reaches it. Pictures and the end of
 * playback return to the main thread as queued calls.
 */
#include "app/preview/player_widget.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QVBoxLayout>

#include "app/settings/controls/tabular_digits_label.h"
#include "core/foundation/log.h"

namespace tocka {

namespace {

constexpr int kScrubberSteps = 10000;
// Sound decoded ahead of the output: enough for a slow disk, short enough that a pause is quick.
constexpr int kAheadFrames = AudioOutput::kSampleRate / 2;
constexpr int kPreviewOutputFrames = 1024;

// Works in whole tenths so that rounding carries over: 59.96 becomes 600 tenths and reads 1:00.0.
// NaN and negative times read 0:00.0.
QString playerTimeText(double seconds) {
    if (!(seconds > 0)) seconds = 0;
    const int tenths = int(std::lround(seconds * 10));
    return QStringLiteral("%1:%2.%3")
        .arg(tenths / 600)
        .arg((tenths / 10) % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths % 10);
}

} // namespace

// The picture, letterboxed on black.
class PlayerSurface : public QWidget {
public:
    using QWidget::QWidget;
    void setPicture(QImage image) {
        picture_ = std::move(image);
        update();
    }
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (picture_.isNull()) return;
        const QSizeF fitted = QSizeF(picture_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture_);
    }

private:
    QImage picture_;
};

// Between the main thread, the decode thread and the audio callback.
struct PlayerWidget::Shared {
    // Guards the request fields down to quit, apart from the atomic waitingSeek. After a change
    // wake is notified, and the decode thread tests the fields again under this lock.
    std::mutex lock;
    std::condition_variable wake;
    std::filesystem::path movie;
    bool reopen = false;
    std::optional<double> seekTo;
    // The time of a seek not yet taken up by the decode thread (NaN: none), read without the
    // lock while a seek is served, so the reader can give up work a newer seek makes useless.
    std::atomic<double> waitingSeek{std::numeric_limits<double>::quiet_NaN()};
    bool playing = false;
    quint64 generation = 0; // bumped by every play, pause and seek
    double from = 0;
    std::optional<double> until;
    bool quit = false;

    // Sound decoded ahead: a ring the decode thread fills and the audio callback empties.
    std::vector<float> ring = std::vector<float>(std::size_t(2 * kAheadFrames));
    // Both counters only grow during a playback: written - read is the fill, and a count modulo
    // kAheadFrames gives the slot. The decode thread alone advances written and the callback alone
    // advances read; the decode thread resets both before it sets ready.
    std::atomic<std::uint64_t> written{0}; // frames put in the ring
    std::atomic<std::uint64_t> read{0};    // frames taken out
    // Frames the output pulled since playback began: the clock.
    std::atomic<std::uint64_t> pulled{0};
    std::atomic<bool> outputClock{false};
    // The decode thread has set up the current playback (readers at its start, counters reset);
    // until then the output plays silence and the clock stands.
    std::atomic<bool> ready{false};
    std::chrono::steady_clock::time_point startedAt;
    std::atomic<double> position{0};
};

PlayerWidget::PlayerWidget(MovieSource& movies, OutputFactory makeOutput, QWidget* parent)
    : QWidget(parent), movies_(movies), makeOutput_(std::move(makeOutput)), shared_(std::make_shared<Shared>()) {
    setAccessibleName(QStringLiteral("Player"));
    setFocusPolicy(Qt::StrongFocus);
    surface_ = new PlayerSurface(this);
    surface_->setMinimumHeight(200);
    surface_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    surface_->setAccessibleName(QStringLiteral("Movie picture"));
    play_ = new QPushButton(QStringLiteral("Play"), this);
    play_->setAccessibleName(QStringLiteral("Play"));
    scrubber_ = new QSlider(Qt::Horizontal, this);
    scrubber_->setRange(0, kScrubberSteps);
    scrubber_->setAccessibleName(QStringLiteral("Playback position"));
    time_ = new TabularDigitsLabel({}, this);
    time_->setAccessibleName(QStringLiteral("Playback time"));
    mute_ = new QPushButton(QStringLiteral("Mute"), this);
    mute_->setAccessibleName(QStringLiteral("Mute"));
    mute_->setCheckable(true);

    auto* controls = new QHBoxLayout;
    controls->addWidget(play_);
    controls->addWidget(scrubber_, 1);
    controls->addWidget(time_);
    controls->addWidget(mute_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(surface_, 1);
    layout->addLayout(controls);

    connect(play_, &QPushButton::clicked, this, &PlayerWidget::togglePlay);
    connect(mute_, &QPushButton::toggled, this, &PlayerWidget::setMuted);
    connect(scrubber_, &QSlider::sliderPressed, this, [this] { scrubbing_ = true; });
    connect(scrubber_, &QSlider::sliderReleased, this, [this] { scrubbing_ = false; });
    connect(scrubber_, &QSlider::valueChanged, this, [this](int value) {
        // A value counts as the user's seek while the handle is held or the slider has the focus.
        // Step 2500 of 10000 in a 60 s movie seeks to 15 s.
        if (!scrubber_->isSliderDown() && !scrubbing_ && !scrubber_->hasFocus()) return;
        if (duration_ > 0) seek(duration_ * value / kScrubberSteps);
    });
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this, this, &PlayerWidget::togglePlay);
    space->setContext(Qt::WidgetWithChildrenShortcut);

    decoder_ = std::thread([this] { decodeLoop(); });
    refreshControls();
}

PlayerWidget::~PlayerWidget() {
    // The output goes first, as its callback reads muted_ from this widget. The decode thread is
    // joined because it uses movies_ and this; calls it has already queued are discarded with the
    // QObject.
    if (output_) output_->close();
    {
        std::lock_guard guard(shared_->lock);
        shared_->quit = true;
    }
    shared_->wake.notify_all();
    if (decoder_.joinable()) decoder_.join();
}

void PlayerWidget::setMovie(const std::filesystem::path& movie) {
    {
        std::lock_guard guard(shared_->lock);
        shared_->movie = movie;
        shared_->reopen = true;
        // Asks for a picture at the place in shown_, so a new file does not start at 0; the decode
        // loop serves this in the same pass as the reopen.
        shared_->seekTo = shown_;
        ++shared_->generation;
    }
    shared_->wake.notify_all();
}

void PlayerWidget::setDuration(double seconds) {
    duration_ = std::isfinite(seconds) ? std::max(0.0, seconds) : 0;
    refreshControls();
}

void PlayerWidget::seek(double t) {
    if (!std::isfinite(t)) return;
    t = std::clamp(t, 0.0, std::max(0.0, duration_));
    // Must come before the request, because pause() sets shown_ and position to the old place, and
    // both are overwritten below. Seeking ends playback and does not resume it.
    if (playing_) pause();
    {
        std::lock_guard guard(shared_->lock);
        shared_->seekTo = t; // a newer request replaces one not yet served
        shared_->waitingSeek = t;
        ++shared_->generation;
    }
    shared_->position = t;
    shown_ = t;
    shared_->wake.notify_all();
    refreshControls();
}

void PlayerWidget::play(std::optional<double> until) {
    if (playing_) pause();
    double from = shown_;
    if (duration_ > 0 && from >= duration_ - 0.05) from = 0; // at the end: from the start
    {
        std::lock_guard guard(shared_->lock);
        shared_->playing = true;
        shared_->from = from;
        shared_->until = until;
        ++shared_->generation;
        // Cleared before the output opens, so a callback that runs early leaves the ring and
        // pulled alone until the decode thread has reset the counters.
        shared_->ready = false;
        shared_->position = from;
    }
    // The output's pulled samples are the clock; without an output, the steady clock is.
    std::shared_ptr<Shared> shared = shared_;
    bool opened = false;
    if (!output_ && makeOutput_) output_ = makeOutput_();
    if (output_) {
        const AudioOpenResult result = output_->open(kPreviewOutputFrames, [shared, this](float* out, int frames) {
            if (!shared->ready.load(std::memory_order_acquire)) {
                std::fill(out, out + 2 * frames, 0.0f);
                return;
            }
            const std::uint64_t have = shared->written.load(std::memory_order_acquire) - shared->read.load();
            // What the ring cannot supply is silence: with 300 frames held and 1024 asked for, 300
            // are copied and 724 zeroed. pulled still grows by 1024, so the clock runs on through
            // a gap in the sound.
            const int n = int(std::min<std::uint64_t>(have, std::uint64_t(frames)));
            const std::uint64_t at = shared->read.load();
            // Muted sound is still taken from the ring, so the clock goes on and unmuting comes in
            // at the right place.
            const bool silent = muted_.load(std::memory_order_relaxed);
            for (int i = 0; i < n; ++i) {
                const std::size_t slot = std::size_t((at + std::uint64_t(i)) % kAheadFrames) * 2;
                out[2 * i] = silent ? 0.0f : shared->ring[slot];
                out[2 * i + 1] = silent ? 0.0f : shared->ring[slot + 1];
            }
            std::fill(out + 2 * n, out + 2 * frames, 0.0f);
            shared->read.store(at + std::uint64_t(n), std::memory_order_release);
            shared->pulled.fetch_add(std::uint64_t(frames), std::memory_order_relaxed);
        });
        opened = result.ok;
        if (!opened) logLine("tocka: preview sound could not start: " + result.error.toStdString());
    }
    shared_->outputClock = opened;
    playing_ = true;
    shared_->wake.notify_all();
    refreshControls();
    emit playingChanged(true);
}

void PlayerWidget::pause() {
    if (!playing_) return;
    const double at = position();
    shared_->ready = false;
    {
        std::lock_guard guard(shared_->lock);
        shared_->playing = false;
        ++shared_->generation;
    }
    if (output_) output_->close();
    playing_ = false;
    shown_ = at;
    shared_->position = at;
    shared_->wake.notify_all();
    refreshControls();
    emit playingChanged(false);
}

void PlayerWidget::togglePlay() {
    if (playing_) pause();
    else play();
}

void PlayerWidget::setMuted(bool muted) {
    muted_ = muted;
    // The button's toggled signal leads back here; setChecked emits nothing for an unchanged
    // state, so this ends after one round.
    mute_->setChecked(muted);
    mute_->setText(muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"));
    mute_->setAccessibleName(mute_->text());
}

double PlayerWidget::position() const { return shared_->position.load(); }

QImage PlayerWidget::shownPicture() const { return surface_->picture(); }

void PlayerWidget::showFrame(const QImage& image, double t) {
    surface_->setPicture(image);
    if (!playing_) shown_ = t;
    refreshControls();
    emit positionChanged(playing_ ? position() : t);
}

void PlayerWidget::stoppedByDecoder(quint64 generation) {
    {
        // The scope ends before pause(), which takes the same mutex; a std::mutex must not be
        // locked twice by one thread.
        std::lock_guard guard(shared_->lock);
        if (shared_->generation != generation) return; // a newer request took over meanwhile
    }
    pause();
}

void PlayerWidget::refreshControls() {
    play_->setText(playing_ ? QStringLiteral("Pause") : QStringLiteral("Play"));
    play_->setAccessibleName(play_->text());
    const double at = playing_ ? position() : shown_;
    time_->setText(playerTimeText(at) + QStringLiteral(" / ") + playerTimeText(duration_));
    play_->setEnabled(duration_ > 0);
    scrubber_->setEnabled(duration_ > 0);
    if (!scrubber_->isSliderDown() && duration_ > 0) {
        // Without this, an update while the slider has the focus would pass for a user's seek, and
        // seek() would pause the playback.
        const QSignalBlocker quiet(scrubber_);
        scrubber_->setValue(int(std::lround(std::clamp(at / duration_, 0.0, 1.0) * kScrubberSteps)));
    }
}

// Each pass looks for work in a fixed order: reopen, seek, set-up of a new playback, then one
// playback step that tops up the sound and shows at most one picture. The lock is released around
// opening, seeking and reading, so the main thread need not wait for decoding to post a request.
void PlayerWidget::decodeLoop() {
    pthread_setname_np(pthread_self(), "tocka.preview");
    std::shared_ptr<Shared> s = shared_;
    std::unique_ptr<MovieDecoder> video, sound;
    std::filesystem::path movie;
    std::optional<MovieFrame> pending;
    quint64 servedGeneration = ~quint64(0);
    double until = 0;
    std::vector<float> block(2 * 1024);
    std::unique_lock guard(s->lock);
    // A request made while this thread was busy is served at once: the wait looks first, since
    // its wake-up was sent before the wait began and is gone.
    const auto requested = [&] {
        return s->quit || s->reopen || s->seekTo || (s->playing && servedGeneration != s->generation);
    };
    for (;;) {
        // Nothing signals that playback time has passed, so while playing the loop looks again
        // after at most 4 ms; idle, requests wake it.
        s->wake.wait_for(guard, std::chrono::milliseconds(s->playing ? 4 : 200), requested);
        if (s->quit) return;
        if (s->reopen) {
            s->reopen = false;
            movie = s->movie;
            guard.unlock();
            video.reset();
            sound.reset();
            pending.reset();
            auto opened = movies_.open(movie, {true, false, QSize(kLargestPictureWidth, kLargestPictureHeight)});
            if (auto* reader = std::get_if<std::unique_ptr<MovieDecoder>>(&opened)) video = std::move(*reader);
            if (video)
                video->setSeekInterruption([s]() -> std::optional<double> {
                    const double t = s->waitingSeek.load();
                    if (std::isnan(t)) return std::nullopt;
                    return t;
                });
            guard.lock();
        }
        if (s->seekTo) {
            const double t = *s->seekTo;
            // Both are cleared under the lock that seek() sets them under, so a newer seek cannot
            // be wiped out and can still interrupt this one.
            s->seekTo.reset();
            s->waitingSeek = std::numeric_limits<double>::quiet_NaN();
            guard.unlock();
            pending.reset();
            // The picture is reported at the requested t, not at its own time, so the scrubber
            // stays where the user put it.
            if (video && video->seek(t))
                if (auto frame = video->nextFrame())
                    QMetaObject::invokeMethod(this, [this, image = frame->image, t] { showFrame(image, t); });
            guard.lock();
            continue;
        }
        if (!s->playing || !video) continue;
        if (servedGeneration != s->generation) {
            // A new playback: both readers from its start.
            servedGeneration = s->generation;
            const double from = s->from;
            until = s->until.value_or(1e300);
            guard.unlock();
            pending.reset();
            video->seek(from);
            // Sound has its own reader, so reading ahead does not move the picture's place. It is
            // opened at a movie's first playback; without it the pictures still play.
            if (!sound) {
                auto opened = movies_.open(movie, {false, true, {}});
                if (auto* reader = std::get_if<std::unique_ptr<MovieDecoder>>(&opened)) sound = std::move(*reader);
            }
            if (sound) sound->seek(from);
            s->written = 0;
            s->read = 0;
            s->pulled = 0;
            // Taken after the seeks, so that a slow one does not count as played time.
            s->startedAt = std::chrono::steady_clock::now();
            s->ready = true;
            guard.lock();
            continue;
        }
        const quint64 generation = s->generation;
        const double from = s->from;
        guard.unlock();
        // The clock: what the output pulled, or the time since the start without an output.
        const double elapsed = s->outputClock ? double(s->pulled.load()) / AudioOutput::kSampleRate
                                              : std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                                              s->startedAt).count();
        const double now = from + elapsed;
        s->position = std::min(now, until);
        // Sound ahead, never past `until`.
        const std::uint64_t limit = std::uint64_t(std::max(0.0, (until - from) * AudioOutput::kSampleRate));
        while (sound) {
            const std::uint64_t written = s->written.load();
            const std::uint64_t room = kAheadFrames - (written - s->read.load(std::memory_order_acquire));
            const std::uint64_t wanted = std::min<std::uint64_t>({room, 1024, limit > written ? limit - written : 0});
            // Small reads wait until there is more room, except for the last piece before limit.
            // With room for 100 frames and thousands to come the loop breaks; with exactly 100
            // left before limit they are read.
            if (wanted < 256 && !(wanted > 0 && written + wanted >= limit)) break;
            const int got = sound->readAudio(block.data(), int(wanted));
            if (got <= 0) break;
            for (int i = 0; i < got; ++i) {
                const std::size_t slot = std::size_t((written + std::uint64_t(i)) % kAheadFrames) * 2;
                s->ring[slot] = block[std::size_t(2 * i)];
                s->ring[slot + 1] = block[std::size_t(2 * i + 1)];
            }
            // Released after the samples are in the ring, so the callback never sees a count that
            // runs ahead of them.
            s->written.store(written + std::uint64_t(got), std::memory_order_release);
        }
        bool ended = now >= until;
        if (!ended) {
            // At most one picture is decoded ahead and kept across passes: at now 2.00 a picture
            // for 2.03 waits, and it is shown in the first pass at or after 2.03.
            if (!pending) pending = video->nextFrame();
            if (!pending) ended = true; // the end of the movie
            else if (pending->time <= now) {
                QMetaObject::invokeMethod(this, [this, image = std::move(pending->image), t = pending->time] {
                    showFrame(image, t);
                });
                pending.reset();
            }
        }
        if (ended) {
            // Let the output play what it holds, then stop.
            const bool drained = !s->outputClock || s->read.load() >= s->written.load();
            // Later passes may queue this again before the main thread reacts; the first to arrive
            // bumps the generation through pause(), and the rest are ignored.
            if (drained || now >= until + 0.5)
                QMetaObject::invokeMethod(this, [this, generation] { stoppedByDecoder(generation); });
        }
        guard.lock();
        if (ended) s->wake.wait_for(guard, std::chrono::milliseconds(20));
    }
}

} // namespace tocka
