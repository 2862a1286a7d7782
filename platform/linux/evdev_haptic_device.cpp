/*
 * Plays a short pulse on the force-feedback devices of an input folder and reports when device
 * nodes appear there. scan opens the capable devices and uploads one effect to each; pulseAll then
 * only has to trigger those stored effects. A watcher thread, started by the first handler, waits
 * on inotify and on an eventfd that the destructor uses to stop it. open_ has no lock here, so
 * scan and pulseAll must not overlap; anyOpen_ and the handler are what threads may share.
 */
#include "platform/linux/evdev_haptic_device.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tocka {

namespace {

constexpr int kPulseMilliseconds = 20;

bool testBit(const unsigned long* bits, int bit) {
    // With 64-bit longs, bit 80 is bit 16 of element 1.
    constexpr int perLong = int(sizeof(unsigned long) * CHAR_BIT);
    return (bits[bit / perLong] >> (bit % perLong)) & 1UL;
}

// The number in "event12", or -1 for any other name.
int eventNumber(const std::string& name) {
    if (name.rfind("event", 0) != 0 || name.size() == 5) return -1;
    int n = 0;
    for (char c : name.substr(5)) {
        // Checking n before it grows keeps it at 1000009 or less, so the int cannot overflow.
        if (c < '0' || c > '9' || n > 100000) return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Uploads a short click-like effect; its id, or -1.
int uploadPulse(int fd, const unsigned long* ffBits) {
    ff_effect effect{};
    // -1 asks the kernel for a new effect; EVIOCSFF writes the id it chose back into the struct.
    effect.id = -1;
    effect.replay.length = kPulseMilliseconds;
    effect.replay.delay = 0;
    // Rumble is preferred when both kinds exist. scan lets in only devices with one of the two, so
    // the other branch can rely on periodic effects.
    if (testBit(ffBits, FF_RUMBLE)) {
        effect.type = FF_RUMBLE;
        effect.u.rumble.strong_magnitude = 0xC000;
        effect.u.rumble.weak_magnitude = 0xC000;
    } else {
        effect.type = FF_PERIODIC;
        effect.u.periodic.waveform = FF_SQUARE;
        effect.u.periodic.period = 10;
        effect.u.periodic.magnitude = 0x6000;
        effect.u.periodic.envelope.attack_length = 0;
        effect.u.periodic.envelope.fade_length = 0;
    }
    if (ioctl(fd, EVIOCSFF, &effect) < 0) return -1;
    return effect.id;
}

} // namespace

EvdevHapticDevice::EvdevHapticDevice(std::string inputDir) : inputDir_(std::move(inputDir)) {}

EvdevHapticDevice::~EvdevHapticDevice() {
    if (watcher_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(stopFd_, &one, sizeof one);
        // The thread polls both descriptors and may be inside the handler, so it must end before
        // they are closed. The handler therefore must not destroy this object.
        watcher_.join();
    }
    if (inotifyFd_ >= 0) ::close(inotifyFd_);
    if (stopFd_ >= 0) ::close(stopFd_);
    closeAll();
}

Availability EvdevHapticDevice::available() const {
    return anyOpen_.load() ? Availability::yes() : Availability::no(QStringLiteral("no haptic device"));
}

void EvdevHapticDevice::closeAll() {
    for (const Open& device : open_) {
        if (device.effect >= 0) ioctl(device.fd, EVIOCRMFF, device.effect);
        ::close(device.fd);
    }
    open_.clear();
    anyOpen_.store(false);
}

QStringList EvdevHapticDevice::scan() {
    // Every scan starts afresh: effect ids belong to the old descriptors and cannot be carried
    // over.
    closeAll();
    std::vector<std::pair<int, std::string>> nodes;
    // With an error code, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(inputDir_, error)) {
        const std::string name = entry.path().filename().string();
        const int number = eventNumber(name);
        if (number >= 0) nodes.emplace_back(number, entry.path().string());
    }
    // Sorts by number, so event2 comes before event10, which a sort by name would reverse.
    std::sort(nodes.begin(), nodes.end());

    QStringList names;
    for (const auto& [number, path] : nodes) {
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue; // not ours to write to
        // Rounds up to whole longs: 32 event types fit one 64-bit long, 128 effect bits need two.
        unsigned long evBits[(EV_MAX + 1 + sizeof(unsigned long) * CHAR_BIT - 1) / (sizeof(unsigned long) * CHAR_BIT)]{};
        unsigned long ffBits[(FF_MAX + 1 + sizeof(unsigned long) * CHAR_BIT - 1) / (sizeof(unsigned long) * CHAR_BIT)]{};
        const bool capable = ioctl(fd, EVIOCGBIT(0, sizeof evBits), evBits) >= 0 && testBit(evBits, EV_FF) &&
                             ioctl(fd, EVIOCGBIT(EV_FF, sizeof ffBits), ffBits) >= 0 &&
                             (testBit(ffBits, FF_RUMBLE) || testBit(ffBits, FF_PERIODIC));
        const int effect = capable ? uploadPulse(fd, ffBits) : -1;
        if (effect < 0) {
            ::close(fd);
            continue;
        }
        // One byte is held back so that the name always ends in a zero.
        char label[256] = {};
        QString name = ioctl(fd, EVIOCGNAME(sizeof label - 1), label) > 0 ? QString::fromUtf8(label).trimmed() : QString();
        if (name.isEmpty()) name = QString::fromStdString(std::filesystem::path(path).filename().string());
        open_.push_back({fd, effect, name});
        names.append(name);
    }
    anyOpen_.store(!open_.empty());
    return names;
}

bool EvdevHapticDevice::pulseAll() {
    // A failed device does not stop the others from playing. With none open the result is true.
    bool allPlayed = true;
    for (const Open& device : open_) {
        input_event play{};
        play.type = EV_FF;
        // For EV_FF the code is the effect's id and the value how often it plays.
        play.code = uint16_t(device.effect);
        play.value = 1;
        if (::write(device.fd, &play, sizeof play) != ssize_t(sizeof play)) allPlayed = false;
    }
    return allPlayed;
}

void EvdevHapticDevice::setArrivalHandler(std::function<void()> handler) {
    // Must be read before the move below, which leaves the handler in an unspecified state.
    const bool wanted = bool(handler);
    {
        std::lock_guard guard(handlerLock_);
        arrival_ = std::move(handler);
    }
    // An empty handler only clears arrival_; a running watcher goes on and finds nothing to call.
    if (!wanted || watcher_.joinable() || inotifyFd_ >= 0) return;
    inotifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd_ < 0) return; // no watch: devices are found by the service's own rescans
    // IN_ATTRIB matters because a new node may become writable only when its permissions change
    // later.
    if (inotify_add_watch(inotifyFd_, inputDir_.c_str(), IN_CREATE | IN_ATTRIB | IN_MOVED_TO) < 0) return;
    // Made before the thread, so a joinable watcher always has a descriptor to be stopped through.
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0) return;
    watcher_ = std::thread([this] { watch(); });
}

void EvdevHapticDevice::watch() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        bool arrived = false;
        // Reads until the queue is empty, so a burst of events leads to one handler call. The
        // descriptor is non-blocking, so the last read fails instead of waiting.
        for (;;) {
            const ssize_t n = ::read(inotifyFd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && eventNumber(event->name) >= 0) arrived = true;
                // Records vary in length: a 16-byte header with a 16-byte name field puts the next
                // one 32 bytes on.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        if (!arrived) continue;
        // Called under the lock, so that once setArrivalHandler returns the old handler is done.
        std::lock_guard guard(handlerLock_);
        if (arrival_) arrival_();
    }
}

} // namespace tocka
