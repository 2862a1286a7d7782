/*
 * Runs queued transcriptions one after another. enqueue() hands the front job to the worker
 * through handed_; the worker posts progress and the result back as queued calls, and finish()
 * writes the captions and starts the next job. Statuses, the queue and the running job's fields
 * belong to the main thread and have no lock. lock_ guards handed_ and quitting_; stopJob_ is
 * atomic because a running transcription polls it.
 */
#include "app/tools/auto_captions/caption_jobs.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QMetaObject>
#include <QPointer>

#include "core/captions/srt.h"
#include "core/foundation/atomic_file.h"
#include "core/foundation/log.h"

namespace tocka {

CaptionJobs::CaptionJobs(Transcriber::Inputs inputs, QObject* parent) : QObject(parent), inputs_(std::move(inputs)) {}

// The worker uses this object's members, so it must have ended before they are destroyed.
CaptionJobs::~CaptionJobs() {
    stop();
    if (worker_.joinable()) worker_.join();
}

std::optional<CaptionJobs::Status> CaptionJobs::status(const QUrl& movie) const {
    const auto it = statuses_.find(movie);
    if (it == statuses_.end()) return std::nullopt;
    return *it;
}

void CaptionJobs::setStatus(const QUrl& movie, const Status& status) {
    statuses_.insert(movie, status);
    emit statusChanged(movie);
}

void CaptionJobs::enqueue(const QUrl& movie, const std::optional<std::string>& localeID) {
    if (stopped_ || !movie.isLocalFile()) return;
    if (const std::optional<Status> now = status(movie);
        now && (now->kind == Status::Kind::queued || now->kind == Status::Kind::transcribing))
        return;
    // The status goes first: a slot that enqueues the same movie again during this signal is
    // turned away by the check above.
    setStatus(movie, Status::queued());
    queue_.push_back({movie, localeID});
    runNext();
}

void CaptionJobs::runNext() {
    if (running_ || queue_.empty() || stopped_) return;
    running_ = true;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    runningMovie_ = job.movie;
    runningTrashed_ = false;
    setStatus(job.movie, Status::transcribing(0));
    {
        std::lock_guard guard(lock_);
        handed_ = std::move(job);
        // The thread starts with the first job. handed_ is already set, so the worker's predicate
        // finds the job even if the notify comes before it waits.
        if (!worker_.joinable()) worker_ = std::thread([this] { workerLoop(); });
    }
    wake_.notify_all();
}

void CaptionJobs::workerLoop() {
    // Background work: below the app's other threads.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
    // Linux takes at most 15 characters here; this name has 14.
    pthread_setname_np(pthread_self(), "tocka.captions");
    for (;;) {
        Job job;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [&] { return quitting_ || handed_.has_value(); });
            if (quitting_) return;
            job = std::move(*handed_);
            handed_.reset();
        }
        const QPointer<CaptionJobs> self(this);
        const QUrl movie = job.movie;
        auto progress = [self](double p) {
            QMetaObject::invokeMethod(
                self,
                [self, p] {
                    // The worker's calls arrive in order, so this runs before its job's finish()
                    // and runningMovie_ is still the right movie. A trashed movie must not get its
                    // removed status back.
                    if (self && self->running_ && !self->runningTrashed_)
                        self->setStatus(self->runningMovie_, Status::transcribing(p));
                },
                Qt::QueuedConnection);
        };
        Transcriber::Result result =
            Transcriber::transcribe(inputs_, movie.toLocalFile().toStdString(), job.localeID, progress, &stopJob_);
        QMetaObject::invokeMethod(
            self, [self, movie, result = std::move(result)]() mutable { if (self) self->finish(movie, std::move(result)); },
            Qt::QueuedConnection);
    }
}

// The URL passed in is the name the job started with. After a rename from a.mp4 to b.mp4 it still
// says a.mp4, while runningMovie_ says b.mp4 and decides where the captions go.
void CaptionJobs::finish(const QUrl&, Transcriber::Result result) {
    const QUrl movie = runningMovie_;
    const bool trashed = runningTrashed_;
    running_ = false;
    runningMovie_ = QUrl();
    // Once stopped_ is set, even a completed transcription is dropped.
    if (std::holds_alternative<Transcriber::Stopped>(result) || stopped_) return;
    if (trashed) {
        runNext();
        return;
    }
    Status status;
    if (const auto* error = std::get_if<TranscriberError>(&result)) {
        status = Status::failed(QString::fromStdString(error->message()));
    } else {
        const std::vector<SRTCue> cues =
            CaptionBuilder::build(std::get<std::vector<TranscriptWord>>(std::move(result)), CaptionTiming::standard);
        if (cues.empty()) {
            status = Status::noSpeech();
        } else {
            const std::filesystem::path moviePath = movie.toLocalFile().toStdString();
            const std::filesystem::path srt = moviePath.parent_path() / SRT::sidecarPath(moviePath.filename().string());
            const AtomicFile::Result written = AtomicFile::write(srt, SRT::text(cues), 0644);
            if (written.ok) {
                status = Status::done(int(cues.size()));
            } else {
                logLine("captions could not be written: " + written.message);
                status = Status::failed(QStringLiteral("The captions could not be saved: %1")
                                            .arg(QString::fromStdString(written.reason)));
            }
        }
    }
    // running_ is already false, so a slot that enqueues here starts the next job itself, and the
    // runNext() below then does nothing.
    setStatus(movie, status);
    runNext();
}

void CaptionJobs::movieRenamed(const QUrl& from, const QUrl& to) {
    if (from == to) return;
    if (const auto it = statuses_.find(from); it != statuses_.end()) {
        // Copied because erase() invalidates the iterator.
        const Status moved = *it;
        statuses_.erase(it);
        emit statusChanged(from);
        setStatus(to, moved);
    }
    for (Job& job : queue_)
        if (job.movie == from) job.movie = to;
    if (running_ && runningMovie_ == from) {
        runningMovie_ = to;
        // The worker reads the movie it opened; only the result's place changes.
    }
}

void CaptionJobs::movieTrashed(const QUrl& movie) {
    if (statuses_.remove(movie) > 0) emit statusChanged(movie);
    std::erase_if(queue_, [&](const Job& job) { return job.movie == movie; });
    // The worker cannot give a job back: it runs to its end, finish() drops the result, and queued
    // movies wait until then.
    if (running_ && runningMovie_ == movie) runningTrashed_ = true;
}

void CaptionJobs::stop() {
    stopped_ = true;
    queue_.clear();
    stopJob_.store(true);
    {
        // Set under the lock, or the worker could test its predicate, miss the notify and sleep
        // on, and the destructor's join would never return.
        std::lock_guard guard(lock_);
        quitting_ = true;
    }
    wake_.notify_all();
}

} // namespace tocka
