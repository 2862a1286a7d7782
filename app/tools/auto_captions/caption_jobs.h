#pragma once
// The queue of caption jobs: each movie queued is transcribed (Transcriber), its words made into
// cues and written as the .srt beside it; one job at a time, on one worker thread of low priority
// (nice 10). Every movie that had a job since launch has a status, published on the main thread;
// statuses live in memory only (after a relaunch a movie's captions are known by its .srt).
//
// Status of a movie: none -> queued -> transcribing 0 -> transcribing p after each chunk -> done
// (cues written) | failed (message) | noSpeech (nothing written, an older .srt stays). From a
// final status (or none) enqueue() queues the movie again (retry, redo); while queued or
// transcribing it changes nothing.
//
// The .srt is written through AtomicFile on the main thread once the job's words are in, under
// the movie's name at that moment: when the recordings library renames a movie during its job,
// the status and the result follow the new name; when it moves the movie to the Trash, its
// status and result go with it. stop() (the app quitting) ends the running job within a second
// and leaves its old .srt untouched.
//
// Recognised text never reaches a log.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include "app/tools/auto_captions/transcriber.h"

namespace tocka {

class CaptionJobs : public QObject {
    Q_OBJECT
public:
    struct Status {
        enum class Kind { queued, transcribing, done, failed, noSpeech };
        Kind kind = Kind::queued;
        double progress = 0; // transcribing: share of the chunks done
        int cues = 0;        // done: cues written
        QString message;     // failed: what the user reads

        static Status queued() { return {Kind::queued, 0, 0, {}}; }
        static Status transcribing(double p) { return {Kind::transcribing, p, 0, {}}; }
        static Status done(int cues) { return {Kind::done, 0, cues, {}}; }
        static Status failed(QString message) { return {Kind::failed, 0, 0, std::move(message)}; }
        static Status noSpeech() { return {Kind::noSpeech, 0, 0, {}}; }
        bool operator==(const Status&) const = default;
    };

    // The inputs must outlive the jobs. Main thread.
    explicit CaptionJobs(Transcriber::Inputs inputs, QObject* parent = nullptr);
    // Stops the running job (within a second) and waits for the worker.
    ~CaptionJobs() override;

    // The latest status of the movie, none when it had no job since launch.
    std::optional<Status> status(const QUrl& movie) const;
    const QHash<QUrl, Status>& statuses() const { return statuses_; }
    bool running() const { return running_; }

    // Queues the movie (a local file URL) unless it is queued or being transcribed.
    void enqueue(const QUrl& movie, const std::optional<std::string>& localeID);

    // The recordings library moved a movie: its status, queue entry and running job follow.
    void movieRenamed(const QUrl& from, const QUrl& to);
    // The movie went to the Trash: its status, queue entry and result go with it.
    void movieTrashed(const QUrl& movie);

    // The app quits: the running job ends within a second without writing, nothing more starts.
    void stop();

signals:
    // The status of `movie` changed (or went).
    void statusChanged(const QUrl& movie);

private:
    struct Job {
        QUrl movie;
        std::optional<std::string> localeID;
    };

    void runNext();
    void setStatus(const QUrl& movie, const Status& status);
    void workerLoop();
    // Main thread: the job of `movie` ended with `result`.
    void finish(const QUrl& movie, Transcriber::Result result);

    Transcriber::Inputs inputs_;
    QHash<QUrl, Status> statuses_;
    std::deque<Job> queue_;
    bool running_ = false;
    bool stopped_ = false;
    // The running job's movie as the main thread knows it now (renames follow).
    QUrl runningMovie_;
    bool runningTrashed_ = false;

    // Worker hand-over.
    std::mutex lock_;
    std::condition_variable wake_;
    std::optional<Job> handed_;
    bool quitting_ = false;
    std::atomic<bool> stopJob_{false};
    std::thread worker_;
};

} // namespace tocka
