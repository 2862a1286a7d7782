/*
 * Asks the PulseAudio server, or PipeWire's pulse server, which source is the default and who
 * records from it, to tell whether something other than this process is using the microphone. A
 * question first makes or reuses one connection, then sends three requests together and waits for
 * their answers with a deadline. The answers arrive on the main-loop thread and gather in a query
 * object, which the asking thread evaluates once all are in. The connection stays open between
 * questions and is rebuilt after it fails.
 */
#include "platform/linux/pulse_microphone_monitor.h"

#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <pulse/pulseaudio.h>

namespace tocka {

namespace {

using SteadyClock = std::chrono::steady_clock;

// What the answers of one question collect, written on the main-loop thread.
struct Query {
    // Guards `pending` and `failed`. The collected answers are written without it, but each before
    // its finishOne(), so a waiter that has seen `pending` reach zero under this lock sees them
    // whole.
    std::mutex lock;
    std::condition_variable done;
    int pending = 0;
    bool failed = false;
    std::string defaultSource;
    struct Source {
        uint32_t index;
        std::string name;
        // True for a source that carries what a sink plays rather than a microphone.
        bool monitor;
    };
    std::vector<Source> sources;
    struct Output {
        uint32_t source;
        bool corked;
        bool ours;
    };
    std::vector<Output> outputs;

    // Called once per request, whether it was answered, failed or could not be sent; otherwise the
    // count misses zero and the reader waits out its deadline.
    void finishOne(bool ok) {
        std::lock_guard guard(lock);
        if (!ok) failed = true;
        --pending;
        done.notify_all();
    }
};

// Connection state changes, counted. The callback runs on the main-loop thread with the loop's
// lock held, so a waiter never holds `lock` while it takes the loop's lock.
struct ContextWait {
    std::mutex lock;
    std::condition_variable changed;
    unsigned long generation = 0;
};

void onContextState(pa_context*, void* userdata) {
    auto* wait = static_cast<ContextWait*>(userdata);
    std::lock_guard guard(wait->lock);
    ++wait->generation;
    wait->changed.notify_all();
}

// One counter serves every monitor in the process. A change on another monitor's connection only
// wakes a waiter, which then checks its own state again.
ContextWait& contextWait() {
    static ContextWait wait;
    return wait;
}

// The process id property is decimal text, so the comparison is between strings. A stream without
// that property counts as someone else's.
bool isOurs(const pa_proplist* props) {
    const char* pid = props ? pa_proplist_gets(props, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
    return pid && std::to_string(getpid()) == pid;
}

} // namespace

PulseMicrophoneMonitor::PulseMicrophoneMonitor() = default;

PulseMicrophoneMonitor::~PulseMicrophoneMonitor() {
    std::lock_guard guard(lock_);
    disconnect();
}

// Call with `lock_` held and the loop's lock free. Does nothing when there is no loop, so a failed
// connection can be dropped from several places.
void PulseMicrophoneMonitor::disconnect() const {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    // The loop thread needs this lock to finish, and stopping waits for that thread, so it must be
    // released first.
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

// On true the context was ready when last looked at. On false after a refused or broken connection
// everything is torn down, and the next question starts afresh.
bool PulseMicrophoneMonitor::ensureConnected() const {
    if (loop_ && context_) {
        pa_threaded_mainloop_lock(loop_);
        const pa_context_state_t state = pa_context_get_state(context_);
        pa_threaded_mainloop_unlock(loop_);
        if (state == PA_CONTEXT_READY) return true;
        if (PA_CONTEXT_IS_GOOD(state)) {
            // Still connecting from an earlier question: wait below.
        } else {
            disconnect();
        }
    }
    if (!loop_) {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_) return false;
        pa_threaded_mainloop_set_name(loop_, "tocka.pulsemic");
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "tocka");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "com.tocka.app");
        context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "tocka", props);
        pa_proplist_free(props);
        if (!context_) {
            pa_threaded_mainloop_free(loop_);
            loop_ = nullptr;
            return false;
        }
        // The loop thread does not run yet, so the callback and the connect need no loop lock.
        pa_context_set_state_callback(context_, onContextState, &contextWait());
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            pa_threaded_mainloop_start(loop_) < 0) {
            disconnect();
            return false;
        }
    }
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kDeadlineMs);
    ContextWait& wait = contextWait();
    while (true) {
        // The count is read before the state: a change that comes between the two then differs
        // from `seen` and ends the wait below at once instead of being missed.
        unsigned long seen = 0;
        {
            std::lock_guard guard(wait.lock);
            seen = wait.generation;
        }
        pa_threaded_mainloop_lock(loop_);
        const pa_context_state_t state = pa_context_get_state(context_);
        pa_threaded_mainloop_unlock(loop_);
        if (state == PA_CONTEXT_READY) return true;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            disconnect();
            return false;
        }
        std::unique_lock guard(wait.lock);
        // The deadline covers all rounds together. Running out leaves the connection attempt
        // going, so a later question can pick it up.
        if (!wait.changed.wait_until(guard, deadline, [&] { return wait.generation != seen; })) return false;
    }
}

PulseMicrophoneMonitor::Reading PulseMicrophoneMonitor::read() const {
    std::lock_guard guard(lock_);
    Reading reading;
    if (!ensureConnected()) return reading;

    auto query = std::make_unique<Query>();
    query->pending = 3;
    // Held until all three requests are sent and checked, so no answer is handled before `ops` is
    // complete.
    pa_threaded_mainloop_lock(loop_);
    pa_operation* ops[3] = {
        pa_context_get_server_info(
            context_,
            [](pa_context*, const pa_server_info* info, void* userdata) {
                auto* q = static_cast<Query*>(userdata);
                if (info && info->default_source_name) q->defaultSource = info->default_source_name;
                q->finishOne(info != nullptr);
            },
            query.get()),
        pa_context_get_source_info_list(
            context_,
            [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
                auto* q = static_cast<Query*>(userdata);
                // `eol` is zero for each entry, positive after the last and negative on an error,
                // so a list finishes once however many entries it has.
                if (eol != 0) return q->finishOne(eol > 0);
                if (info && info->name)
                    q->sources.push_back({info->index, info->name, info->monitor_of_sink != PA_INVALID_INDEX});
            },
            query.get()),
        pa_context_get_source_output_info_list(
            context_,
            [](pa_context*, const pa_source_output_info* info, int eol, void* userdata) {
                auto* q = static_cast<Query*>(userdata);
                if (eol != 0) return q->finishOne(eol > 0);
                if (info) q->outputs.push_back({info->source, info->corked != 0, isOurs(info->proplist)});
            },
            query.get()),
    };
    for (pa_operation* op : ops)
        if (!op) query->finishOne(false); // the request could not even be sent
    pa_threaded_mainloop_unlock(loop_);

    bool complete = false;
    {
        std::unique_lock wait(query->lock);
        complete = query->done.wait_for(wait, std::chrono::milliseconds(kDeadlineMs), [&] { return query->pending <= 0; });
    }
    // The loop's lock also waits out a callback still running, which could otherwise touch the
    // query while it is being freed.
    pa_threaded_mainloop_lock(loop_);
    for (pa_operation* op : ops) {
        if (!op) continue;
        // After a cancel the callbacks are never called again, so the query may go.
        if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
        pa_operation_unref(op);
    }
    pa_threaded_mainloop_unlock(loop_);
    if (!complete || query->failed) return reading;

    reading.answered = true;
    const Query::Source* source = nullptr;
    for (const Query::Source& s : query->sources)
        if (s.name == query->defaultSource) source = &s;
    // The server did answer, so `answered` stays true with no microphone reported.
    if (!source || source->monitor) return reading;
    reading.haveMicrophone = true;
    // With the default source at index 3, a corked stream on 3, one of ours on 3 and a running one
    // on 5 leave this false; a running foreign stream on 3 sets it.
    for (const Query::Output& o : query->outputs)
        if (o.source == source->index && !o.corked && !o.ours) reading.inUse = true;
    return reading;
}

Availability PulseMicrophoneMonitor::available() const {
    const Reading r = read();
    if (!r.answered) return Availability::no(QStringLiteral("No sound server (PulseAudio or PipeWire) answers."));
    if (!r.haveMicrophone) return Availability::no(QStringLiteral("The sound server has no microphone."));
    return Availability::yes();
}

// False also when the server did not answer or has no microphone.
bool PulseMicrophoneMonitor::defaultMicrophoneInUse() { return read().inUse; }

} // namespace tocka
