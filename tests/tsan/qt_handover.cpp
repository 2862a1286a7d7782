// Linked only into the test programs of the ThreadSanitizer build (TOCKA_SANITIZE_THREAD).
//
// Why this file exists: Qt is not built with ThreadSanitizer. When a worker thread hands a job to
// another thread through Qt (a queued QMetaObject::invokeMethod, a queued signal, a posted event,
// a QThreadPool job), the hand-over runs through Qt's own futex-based mutexes and semaphores, which
// the runtime cannot see. Every value the worker wrote before the hand-over and the receiver reads
// after it then looks like a data race, although Qt's mutex orders the two exactly as a visible
// mutex would.
//
// This file restores that ordering and nothing more. The entry points tocka's code calls to hand
// work to another thread are replaced here (the program's own definition comes first); each one
// announces a release on a sync address and then calls Qt's real function, found with
// dlsym(RTLD_NEXT). The receiving side acquires the same address before the handed-over code runs:
//   - invokeMethod and QTimer::singleShot: the callable is wrapped in a slot object whose own
//     address is the sync address; the wrapper acquires before the call and before destruction.
//     For a blocking call the wrapper releases again after the call, and the caller acquires once
//     Qt's semaphore has let it go, so the caller sees what the callee wrote.
//   - queued signals and posted events: released on one shared address; every event delivery
//     (Qt's event-notify callback, run before each event reaches its receiver) acquires it. This
//     is coarser than Qt's per-thread event queues: it may order a little more than Qt does, never
//     less.
//   - QThreadPool jobs: the job is wrapped and released on the wrapper's address before start();
//     the wrapper acquires it before running, and releases on the pool's address after (with the
//     job's captures destroyed); waitForDone() and the pool's destructor acquire that once Qt has
//     waited for the jobs.
// No access is hidden and nothing is suppressed: an access made after the hand-over, or one no
// hand-over orders, is still reported (tests/tsan/qt_handover_test.cpp checks both).
//
// One more thing is changed for this runtime's sake, at the end of the file: how QProcess starts
// its children (clone without shared memory), so the runtime keeps seeing the parent's locks.

#include <sanitizer/tsan_interface.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>

#include <dlfcn.h>
#include <sched.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace tocka_tsan_handover {

// The real function of the given (mangled) name: the next definition after this program's own.
template <typename Fn>
Fn realNext(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        std::fprintf(stderr, "qt_handover: no %s to call\n", name);
        std::abort();
    }
    return reinterpret_cast<Fn>(symbol);
}

// The address the coarse hand-overs (queued signals, posted events) release and every event
// delivery acquires.
char postedEvents;

bool acquireBeforeDelivery(void**) {
    __tsan_acquire(&postedEvents);
    return false; // never consumes the event
}

const bool notifyHookRegistered =
    QInternal::registerCallback(QInternal::EventNotifyCallback, &acquireBeforeDelivery);

// Wraps a slot object handed to another thread; its own address is the sync address.
class HandedOverSlot : public QtPrivate::QSlotObjectBase {
public:
    HandedOverSlot(QtPrivate::QSlotObjectBase* inner, char* callerWaits)
        : QSlotObjectBase(&impl), inner_(inner), callerWaits_(callerWaits) {}

private:
    static void impl(int which, QSlotObjectBase* base, QObject* receiver, void** args, bool* ret) {
        auto* self = static_cast<HandedOverSlot*>(base);
        __tsan_acquire(self);
        switch (which) {
        case Destroy:
            self->inner_->destroyIfLastRef();
            delete self;
            break;
        case Call: {
            char* callerWaits = self->callerWaits_;
            self->inner_->call(receiver, args);
            __tsan_release(self); // the last reference may be dropped on the caller's thread
            if (callerWaits) __tsan_release(callerWaits);
            break;
        }
        case Compare:
            if (ret) *ret = false;
            break;
        default:
            break;
        }
    }

    QtPrivate::QSlotObjectBase* inner_;
    char* callerWaits_; // set only while a blocking caller waits for the call
};

} // namespace tocka_tsan_handover

using namespace tocka_tsan_handover;

// QMetaObject::invokeMethodImpl(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*)
bool tockaTsanInvokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type,
                               void* ret) __asm__("_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
bool tockaTsanInvokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type,
                               void* ret) {
    using Fn = bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*);
    static const Fn real =
        realNext<Fn>("_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    char callerWaits = 0;
    const bool blocking = type == Qt::BlockingQueuedConnection;
    auto* wrapped = new HandedOverSlot(slot, blocking ? &callerWaits : nullptr);
    __tsan_release(wrapped);
    const bool ok = real(object, wrapped, type, ret);
    if (blocking) __tsan_acquire(&callerWaits);
    return ok;
}

// QTimer::singleShotImpl(int, Qt::TimerType, const QObject*, QtPrivate::QSlotObjectBase*)
void tockaTsanSingleShotImpl(int msec, Qt::TimerType timerType, const QObject* receiver,
                             QtPrivate::QSlotObjectBase* slot) __asm__("_ZN6QTimer14singleShotImplEiN2Qt9TimerTypeEPK7QObjectPN9QtPrivate15QSlotObjectBaseE");
void tockaTsanSingleShotImpl(int msec, Qt::TimerType timerType, const QObject* receiver,
                             QtPrivate::QSlotObjectBase* slot) {
    using Fn = void (*)(int, Qt::TimerType, const QObject*, QtPrivate::QSlotObjectBase*);
    static const Fn real = realNext<Fn>("_ZN6QTimer14singleShotImplEiN2Qt9TimerTypeEPK7QObjectPN9QtPrivate15QSlotObjectBaseE");
    auto* wrapped = new HandedOverSlot(slot, nullptr);
    __tsan_release(wrapped);
    real(msec, timerType, receiver, wrapped);
}

// QMetaObject::activate(QObject*, const QMetaObject*, int, void**): a signal, maybe queued.
void tockaTsanActivate(QObject* sender, const QMetaObject* meta, int localSignalIndex,
                       void** argv) __asm__("_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
void tockaTsanActivate(QObject* sender, const QMetaObject* meta, int localSignalIndex, void** argv) {
    using Fn = void (*)(QObject*, const QMetaObject*, int, void**);
    static const Fn real = realNext<Fn>("_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    __tsan_release(&postedEvents);
    real(sender, meta, localSignalIndex, argv);
}

// QMetaObject::activate(QObject*, int, int, void**): the same for classes with several meta-objects.
void tockaTsanActivateOffset(QObject* sender, int signalOffset, int localSignalIndex,
                             void** argv) __asm__("_ZN11QMetaObject8activateEP7QObjectiiPPv");
void tockaTsanActivateOffset(QObject* sender, int signalOffset, int localSignalIndex, void** argv) {
    using Fn = void (*)(QObject*, int, int, void**);
    static const Fn real = realNext<Fn>("_ZN11QMetaObject8activateEP7QObjectiiPPv");
    __tsan_release(&postedEvents);
    real(sender, signalOffset, localSignalIndex, argv);
}

// QCoreApplication::postEvent(QObject*, QEvent*, int)
void tockaTsanPostEvent(QObject* receiver, QEvent* event, int priority) __asm__("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
void tockaTsanPostEvent(QObject* receiver, QEvent* event, int priority) {
    using Fn = void (*)(QObject*, QEvent*, int);
    static const Fn real = realNext<Fn>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    __tsan_release(&postedEvents);
    real(receiver, event, priority);
}

namespace tocka_tsan_handover {

// The job as the pool runs it: acquires the hand-over, runs, drops its captures, releases. The
// hand-over's sync address is the job's own (the std::function keeps it in place when moved), so
// the acquire reads nothing the starting thread wrote.
struct PoolJob {
    QThreadPool* pool;
    std::function<void()> job;
    void operator()() {
        __tsan_acquire(this);
        job();
        job = nullptr;
        __tsan_release(pool);
    }
};

// Wraps `job`; returns the wrapper after releasing on its address.
std::function<void()> handOverPoolJob(QThreadPool* pool, std::function<void()> job) {
    std::function<void()> wrapped = PoolJob{pool, std::move(job)};
    __tsan_release(wrapped.target<PoolJob>());
    return wrapped;
}

} // namespace tocka_tsan_handover

// QThreadPool::start(std::function<void()>, int)
void tockaTsanPoolStart(QThreadPool* pool, std::function<void()> job, int priority) __asm__("_ZN11QThreadPool5startESt8functionIFvvEEi");
void tockaTsanPoolStart(QThreadPool* pool, std::function<void()> job, int priority) {
    using Fn = void (*)(QThreadPool*, std::function<void()>, int);
    static const Fn real = realNext<Fn>("_ZN11QThreadPool5startESt8functionIFvvEEi");
    real(pool, handOverPoolJob(pool, std::move(job)), priority);
}

// QThreadPool::tryStart(std::function<void()>)
bool tockaTsanPoolTryStart(QThreadPool* pool, std::function<void()> job) __asm__("_ZN11QThreadPool8tryStartESt8functionIFvvEE");
bool tockaTsanPoolTryStart(QThreadPool* pool, std::function<void()> job) {
    using Fn = bool (*)(QThreadPool*, std::function<void()>);
    static const Fn real = realNext<Fn>("_ZN11QThreadPool8tryStartESt8functionIFvvEE");
    return real(pool, handOverPoolJob(pool, std::move(job)));
}

// QThreadPool::waitForDone(int)
bool tockaTsanPoolWaitForDone(QThreadPool* pool, int msecs) __asm__("_ZN11QThreadPool11waitForDoneEi");
bool tockaTsanPoolWaitForDone(QThreadPool* pool, int msecs) {
    using Fn = bool (*)(QThreadPool*, int);
    static const Fn real = realNext<Fn>("_ZN11QThreadPool11waitForDoneEi");
    const bool done = real(pool, msecs);
    __tsan_acquire(pool);
    return done;
}

// QThreadPool::~QThreadPool(), complete and base object: Qt waits for the jobs inside.
void tockaTsanPoolDestroy(QThreadPool* pool) __asm__("_ZN11QThreadPoolD1Ev");
void tockaTsanPoolDestroy(QThreadPool* pool) {
    using Fn = void (*)(QThreadPool*);
    static const Fn real = realNext<Fn>("_ZN11QThreadPoolD1Ev");
    real(pool);
    __tsan_acquire(pool);
}
void tockaTsanPoolDestroyBase(QThreadPool* pool) __asm__("_ZN11QThreadPoolD2Ev");
void tockaTsanPoolDestroyBase(QThreadPool* pool) {
    using Fn = void (*)(QThreadPool*);
    static const Fn real = realNext<Fn>("_ZN11QThreadPoolD2Ev");
    real(pool);
    __tsan_acquire(pool);
}

// Starting a program: QProcess starts its child with clone(CLONE_VM | CLONE_VFORK), the child
// running on the parent's memory until exec. This runtime's clone interceptor (GCC 12) undoes its
// fork bookkeeping in the child and again in the parent; with shared memory both undo the same
// thread state, which leaves the parent thread ignoring every lock from then on (each later mutex
// of that thread then shows up as a race). Without CLONE_VM the child works on its own copy, as
// after fork(); CLONE_VFORK still holds the parent until the child has started the program, and
// QProcess reports a failed start through its pipe, not through shared memory.
extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) {
    va_list more;
    va_start(more, arg);
    pid_t* parentTid = va_arg(more, pid_t*);
    void* tls = va_arg(more, void*);
    pid_t* childTid = va_arg(more, pid_t*);
    va_end(more);
    using Fn = int (*)(int (*)(void*), void*, int, void*, ...);
    static const Fn real = realNext<Fn>("clone");
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK)) flags &= ~CLONE_VM;
    return real(fn, stack, flags, arg, parentTid, tls, childTid);
}
