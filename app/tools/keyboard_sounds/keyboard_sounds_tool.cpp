/*
 * Renders short sound files for a keyboard profile into a cache folder and plays one at random for
 * each key press. Three threads share the work: settings changes are handled on the tool's own
 * thread, rendering runs on a queue with a single worker, and key presses arrive on the tap's
 * thread. A render job posts its result back to the tool, which publishes an immutable snapshot
 * that the key path reads. Previews use the same queue and files but play from the tool's thread,
 * without the snapshot or the quiet gate.
 */
#include "app/tools/keyboard_sounds/keyboard_sounds_tool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <random>
#include <system_error>
#include <utility>

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include "app/keys/keyboard_menu_item.h"
#include "app/keys/keyboard_quiet_gate.h"
#include "app/sound/sound_engine.h"
#include "app/tools/keyboard_sounds/keyboard_sounds_pane.h"
#include "core/foundation/app_config.h"
#include "core/foundation/atomic_file.h"
#include "core/foundation/locked.h"
#include "core/foundation/log.h"
#include "core/foundation/xdg_dirs.h"
#include "core/keyboard_sounds/key_synthesizer.h"

namespace tocka {

namespace {

// An unbiased draw from 0 to count - 1 (count > 0). One generator per thread, seeded from the
// system's random source on its first use; a draw allocates nothing.
std::size_t randomIndex(std::size_t count) {
    // The random source yields 32 bits a call, so two calls are joined to fill the 64-bit seed.
    thread_local std::mt19937_64 generator{[] {
        std::random_device source;
        return (std::uint64_t(source()) << 32) ^ std::uint64_t(source());
    }()};
    // The bounds are inclusive, hence count - 1; a count of 0 would wrap round to the largest
    // index, so callers check for an empty list first.
    std::uniform_int_distribution<std::size_t> draw(0, count - 1);
    return draw(generator);
}

} // namespace

// The part of the tool the key tap's thread reaches. The handler holds it weakly, so a key
// press that races the tool's end finds nothing and plays nothing.
struct KeyboardSoundsTool::KeyPath {
    explicit KeyPath(KeySoundPlayer p) : player(std::move(p)) {}

    // Runs for each event from the tap and leaves at the first reason for silence: not a key
    // press, an auto-repeat, no snapshot installed, or a quiet gate that is unset or refuses. The
    // local shared pointer keeps the snapshot alive to the end of the call even if another thread
    // replaces it meanwhile.
    void handle(const KeyboardTap::Event& event) {
        if (event.kind != KeyboardTap::Event::Kind::key || event.isRepeat) return;
        const std::shared_ptr<const Snapshot> current = snapshot.read();
        if (!current) return;
        KeyboardQuietGate* quiet = gate.load(std::memory_order_acquire);
        if (!quiet || !quiet->allowed()) return;

        // With distinct sounds off, every key counts as an ordinary one. With them on, a kind that
        // has no takes falls back to the ordinary takes, and if those are missing too the press is
        // silent.
        const KeySoundKind kind = current->distinct ? keySoundKindFromKeyCode(event.code) : KeySoundKind::key;
        auto found = current->takes.find(kind);
        if (found == current->takes.end()) found = current->takes.find(KeySoundKind::key);
        if (found == current->takes.end() || found->second.empty()) return;
        const TakeList& urls = found->second;
        const std::optional<std::string>& url = urls[randomIndex(urls.size())];
        player.play(url, unitClamped(current->volume), 0, unitClamped(current->variation) * kVariationShare);
    }

    // Called from the tap's thread for presses, the tool's thread for previews and the render
    // thread for preloading, so its functions must bear calls from several threads.
    const KeySoundPlayer player;
    // Stored with release and loaded with acquire, so the tap's thread sees a fully built gate.
    std::atomic<KeyboardQuietGate*> gate{nullptr};
    // Replaced as a whole and never edited in place; null means that key presses make no sound.
    Locked<std::shared_ptr<const Snapshot>> snapshot;
};

// The player keeps a bare pointer to the engine, so the engine must outlive each copy of the
// player.
KeySoundPlayer KeySoundPlayer::of(SoundEngine& engine) {
    SoundEngine* e = &engine;
    return KeySoundPlayer{
        [e](const std::optional<std::string>& file, double volume, double pan, double variation) {
            e->play(file, volume, pan, variation);
        },
        [e](const std::vector<std::string>& files) { e->preload(files); }};
}

KeyboardSoundsTool& KeyboardSoundsTool::shared() {
    // Created on first use and never deleted, so its destructor does not run during program exit,
    // when other shared objects may already be gone.
    static KeyboardSoundsTool* tool = new KeyboardSoundsTool(Services{
        [] () -> KeyboardTap& { return KeyboardTap::shared(); },
        [] () -> KeyboardQuietGate& { return KeyboardQuietGate::shared(); },
        // The shared engine is reached at the first sound, not when the tool is made.
        KeySoundPlayer{[](const std::optional<std::string>& file, double volume, double pan, double variation) {
                           SoundEngine::shared().play(file, volume, pan, variation);
                       },
                       [](const std::vector<std::string>& files) { SoundEngine::shared().preload(files); }},
        defaultCacheFolder()});
    return *tool;
}

std::filesystem::path KeyboardSoundsTool::defaultCacheFolder() {
    return XdgDirs::cacheHome() / AppConfig::bundleID() / kCacheFolderName;
}

KeyboardSoundsTool::KeyboardSoundsTool(Services services, std::shared_ptr<DefaultsStore> store, QObject* parent)
    : QObject(parent),
      TockaTool({kID, "Keyboard Sounds", "keyboard",
                 "A soft mechanical sound for every key you press.", ToolCategory::keyboard}),
      settings(kID, KeyboardSoundsSettings{}, std::move(store)), services_(std::move(services)),
      cacheFolder_(services_.cacheFolder), keyPath_(std::make_shared<KeyPath>(services_.player)) {
    // One worker runs the jobs in the order they were queued, so two of them never write the same
    // take file at once and the result of a later request is posted last.
    renderQueue_.setMaxThreadCount(1);
    renderQueue_.setObjectName(QString::fromLatin1(kRenderQueueLabel));
}

// Queued jobs are dropped and the running one is waited for first, because jobs use this object's
// members. Clearing the snapshot then silences a handler call that still holds the key path.
KeyboardSoundsTool::~KeyboardSoundsTool() {
    renderQueue_.clear();
    renderQueue_.waitForDone();
    keyPath_->snapshot.write(nullptr);
    if (subscribed_) {
        KeyboardTap& tap = services_.tap();
        tap.removeHandler(kID);
        services_.gate().stopObserving();
    }
}

// A second call returns early, so the settings are not subscribed to twice.
void KeyboardSoundsTool::start() {
    if (started_) return;
    started_ = true;
    settings.subscribeCoalesced(this, [this] { subscribe(); });
}

QWidget* KeyboardSoundsTool::makeSettingsPane() { return new KeyboardSoundsPane(*this); }

QList<QAction*> KeyboardSoundsTool::menuItems() {
    QPointer<KeyboardSoundsTool> self(this);
    auto* item = new KeyboardMenuItem(QString::fromStdString(title()), [self] {
        if (self) self->toggleEnabled();
    });
    item->setCheckable(true);
    item->setChecked(settings.value().enabled);
    return {item};
}

// Brings the tap, gate and snapshot in line with the settings and may be called repeatedly. While
// enabled, each call queues a render even if only the volume changed, since the finished job is
// what installs a snapshot with the new values; complete takes on disk are reused. The handler is
// added once, guarded by subscribed_.
void KeyboardSoundsTool::subscribe() {
    const KeyboardSoundsSettings current = settings.value();
    if (current.enabled) {
        const std::string profileID = activeProfileID();
        // The job may use the tool: the tool waits for it before it goes.
        renderQueue_.start([this, profileID] { prepareTakes(profileID); });
        if (subscribed_) return;
        subscribed_ = true;
        KeyboardQuietGate& gate = services_.gate();
        // Set before the handler is added, so the first press already finds a gate.
        keyPath_->gate.store(&gate, std::memory_order_release);
        gate.observeActivation();
        std::weak_ptr<KeyPath> path = keyPath_;
        KeyboardTap& tap = services_.tap();
        tap.addHandler(kID, [path](const KeyboardTap::Event& event) {
            if (const std::shared_ptr<KeyPath> live = path.lock()) live->handle(event);
        });
        tap.start();
        return;
    }
    // Cleared before the handler is removed, so a press arriving in between is silent at once.
    keyPath_->snapshot.write(nullptr);
    if (!subscribed_) return;
    // Removing the last handler stops the tap; another tool's handler keeps it running.
    KeyboardTap& tap = services_.tap();
    tap.removeHandler(kID);
    if (!tap.hasHandlers()) tap.stop();
    services_.gate().stopObserving();
    subscribed_ = false;
}

void KeyboardSoundsTool::toggleEnabled() {
    settings.update([](KeyboardSoundsSettings& s) { s.enabled = !s.enabled; });
}

std::string KeyboardSoundsTool::activeProfileID() const {
    return KeyboardProfiles::profile(settings.value().profile).id;
}

// Each sample takes two bytes after the header. A voice of 0.1 seconds at a rate of 48000 would
// have 4800 samples, so 9600 bytes plus the header. takeURL() relies on this matching what the
// renderer writes, otherwise it would render each take again every time.
std::uintmax_t KeyboardSoundsTool::takeFileSize(const KeyVoice& voice) {
    // The renderer's sample count: from the voice's own duration, the same for every seed.
    const auto samples = std::max<std::int64_t>(1, static_cast<std::int64_t>(voice.duration * KeySynth::sampleRate));
    return kWavHeaderBytes + 2 * static_cast<std::uintmax_t>(samples);
}

double KeyboardSoundsTool::unitClamped(double value) {
    // Written as a negated comparison because any comparison with NaN is false; a plain test for
    // value <= 0 would let NaN through.
    if (!(value > 0)) return 0; // NaN too
    return std::min(value, 1.0);
}

// Returns the path of a finished take, rendering it only when the file is missing, is not a
// regular file or has the wrong size, as a truncated one would. The seed makes the takes of one
// kind differ. On a failed write the result is empty.
std::optional<std::string> KeyboardSoundsTool::takeURL(const std::filesystem::path& folder, KeySoundKind kind,
                                                       int seed, const KeyboardProfile& profile,
                                                       std::string* error) const {
    const std::filesystem::path url = folder / (std::string(toRaw(kind)) + "-" + std::to_string(seed) + ".wav");
    const KeyVoice& voice = profile.voice(kind);

    // A complete take is a regular file (a link is not followed) of exactly its size.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(url, ec);
    if (!ec && std::filesystem::is_regular_file(status)) {
        const std::uintmax_t size = std::filesystem::file_size(url, ec);
        if (!ec && size == takeFileSize(voice)) return url.string();
    }

    const std::vector<float> samples = KeySynth::render(voice, static_cast<std::uint64_t>(seed), KeySynth::sampleRate);
    const std::string bytes = KeySynth::wav(samples, KeySynth::sampleRate);
    const AtomicFile::Result written = AtomicFile::write(url, bytes);
    if (written.ok) return url.string();
    // Keeps the first message only, so a folder error from renderTakes() is not replaced by the
    // write failures it causes.
    if (error && error->empty()) *error = written.message;
    return std::nullopt;
}

// Works through all kinds and seeds and returns whatever succeeded, so takes and an error can come
// back together. Kinds without a single take are left out of the map, which lets handle() fall
// back to the ordinary keys.
KeyboardSoundsTool::RenderResult KeyboardSoundsTool::renderTakes(const std::string& profileID) const {
    const KeyboardProfile& profile = KeyboardProfiles::profile(profileID);
    const std::filesystem::path folder = cacheFolder_ / profile.id;
    RenderResult result;
    // A folder that cannot be made is reported; the takes are still tried, and fail one by one.
    result.error = XdgDirs::createDirectory(folder);
    for (KeySoundKind kind : kKeySoundKindAllCases) {
        TakeList urls;
        for (int seed = 0; seed < KeySynth::takesPerKind; ++seed)
            if (std::optional<std::string> url = takeURL(folder, kind, seed, profile, &result.error))
                urls.emplace_back(std::move(*url));
        if (!urls.empty()) result.takes.emplace(kind, std::move(urls));
    }
    return result;
}

void KeyboardSoundsTool::logRenderFailure(const std::string& profileID, const std::string& error) const {
    const std::filesystem::path folder = cacheFolder_ / KeyboardProfiles::profile(profileID).id;
    logLine("could not prepare the keyboard sounds in " + folder.string() + ": " + error);
}

// Runs on the render thread. The files go to the player's preload before the snapshot is posted,
// so no press can pick a new take before that call has been made.
void KeyboardSoundsTool::prepareTakes(const std::string& profileID) {
    RenderResult rendered = renderTakes(profileID);
    if (!rendered.error.empty()) logRenderFailure(profileID, rendered.error);

    std::vector<std::string> files;
    // Each entry holds a value here, because renderTakes() adds only takes that succeeded.
    for (const auto& [kind, urls] : rendered.takes)
        for (const std::optional<std::string>& url : urls) files.push_back(*url);
    services_.player.preload(files);

    // The tool waits for this job before it goes, and events posted to it go with it.
    QMetaObject::invokeMethod(
        this,
        [this, rendered = std::move(rendered)]() mutable {
            setPrepareError(rendered.error);
            installSnapshot(std::move(rendered.takes));
        },
        Qt::QueuedConnection);
}

// Runs on the tool's thread and reads volume, variation and distinct keys now rather than when the
// job was queued, so changes made during a long render are included.
void KeyboardSoundsTool::installSnapshot(Takes takes) {
    const KeyboardSoundsSettings current = settings.value();
    // Switched off meanwhile: nothing is installed.
    if (!current.enabled) return;
    auto next = std::make_shared<const Snapshot>(Snapshot{std::move(takes), current.volume, current.variation,
                                                          current.distinctKeys});
    keyPath_->snapshot.write(std::move(next));
}

std::shared_ptr<const KeyboardSoundsTool::Snapshot> KeyboardSoundsTool::snapshot() const {
    return keyPath_->snapshot.read();
}

void KeyboardSoundsTool::handleKey(const KeyboardTap::Event& event) { keyPath_->handle(event); }

// Does not look at the on/off switch, so a keyboard can be heard while the tool is off. The volume
// is raised to a minimum so that a preview stays audible with the slider at zero.
void KeyboardSoundsTool::preview(const std::string& profileID) {
    const double volume = std::max(kPreviewMinimumVolume, unitClamped(settings.value().volume));
    renderQueue_.start([this, profileID, volume] { playPreviewSequence(profileID, volume); });
}

// Renders on the queue's thread, then posts the phrase to the tool's thread, whose event loop the
// timers need.
void KeyboardSoundsTool::playPreviewSequence(const std::string& profileID, double volume) {
    RenderResult rendered = renderTakes(profileID);
    if (!rendered.error.empty()) logRenderFailure(profileID, rendered.error);

    struct Step {
        std::optional<std::string> url;
        double delay;
    };
    std::vector<Step> steps;
    for (const PreviewStep& step : kPreviewPhrase) {
        // A kind without takes is skipped; the phrase never borrows the ordinary keys' takes.
        const auto found = rendered.takes.find(step.kind);
        if (found == rendered.takes.end() || found->second.empty()) continue;
        const TakeList& urls = found->second;
        // The remainder keeps the index in range when some takes failed: take 5 of a list of 3
        // uses index 2.
        steps.push_back({urls[static_cast<std::size_t>(step.take) % urls.size()], step.delay});
    }

    QMetaObject::invokeMethod(
        this,
        [this, error = std::move(rendered.error), steps = std::move(steps), volume] {
            setPrepareError(error);
            // The delays count from here, so a busy main thread delays the phrase as a whole
            // and never squeezes its rhythm.
            for (const Step& step : steps) {
                if (step.delay <= 0) {
                    playPreviewTake(step.url, volume);
                    continue;
                }
                // Each delay counts from the start of the phrase, not from the step before; 0.12
                // becomes 120 milliseconds. With the tool as context, timers still pending when it
                // is destroyed do not fire.
                QTimer::singleShot(static_cast<int>(std::lround(step.delay * 1000)), Qt::PreciseTimer, this,
                                   [this, url = step.url, volume] { playPreviewTake(url, volume); });
            }
        },
        Qt::QueuedConnection);
}

void KeyboardSoundsTool::playPreviewTake(const std::optional<std::string>& url, double volume) {
    services_.player.play(url, volume, 0, kPreviewVariation);
}

void KeyboardSoundsTool::setPrepareError(const std::string& error) {
    // The same error again emits nothing. The member is set before the signal because the settings
    // page reads it back from its slot.
    if (error == prepareError_) return;
    prepareError_ = error;
    emit prepareErrorChanged();
}

// Waits for the jobs only; the results they post are delivered once the tool's event loop runs.
void KeyboardSoundsTool::waitForRenderQueue() { renderQueue_.waitForDone(); }

} // namespace tocka
