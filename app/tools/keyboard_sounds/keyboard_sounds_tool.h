#pragma once
// Keyboard sounds: a short synthesized key sound for every key the user presses, in any app,
// while the tool is on.
//
// The takes of the chosen keyboard profile (four per kind of key, sixteen in all) are rendered
// once, on the tool's render queue, into WAV files under the user's cache folder
// ($XDG_CACHE_HOME/com.tocka.app/KeyboardSounds-v1/<profile id>/<kind>-<seed>.wav) and handed to
// the sound engine for preloading. Every key press from the shared key tap then plays one of
// them, picked at random. The keyboard quiet gate keeps typing silent while tocka is off, the
// front app is quiet or a call is in progress.
//
// Privacy: a key press is used for two facts only, its key code (to tell Space, Return and
// Delete from other keys) and its auto-repeat flag. Nothing of it is kept or logged.
//
// Threads. Everything runs on the main thread except:
// - the render queue ("com.tocka.keyboard-sounds", one thread, jobs in the order queued): all
//   synthesis and file I/O (prepareTakes, renderTakes, takeURL, playPreviewSequence);
// - handleKey, on the key tap's thread: it copies the current snapshot (one shared reference
//   taken under a lock, nothing allocated), asks the quiet gate's cached answer and hands one
//   file to the sound engine.
// The snapshot is an immutable value replaced whole on the main thread.
//
// Cached takes are checked before use: a file that is not a regular file of exactly the size its
// voice renders to (44 header bytes + 2 per sample) is rendered again. When a take cannot be
// written, the render job logs one line and the tool publishes why (prepareError), which the
// settings pane shows; a kind without takes sounds like the ordinary keys.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QThreadPool>

#include "app/keys/keyboard_tap.h"
#include "app/tools/tocka_tool.h"
#include "app/tools/tool_settings.h"
#include "core/keyboard_sounds/key_sound_kind.h"
#include "core/keyboard_sounds/keyboard_profile.h"
#include "core/keyboard_sounds/keyboard_sounds_settings.h"

namespace tocka {

class KeyboardQuietGate;
class SoundEngine;

// What the tool asks of the sound engine; the shared engine's operations in the app.
struct KeySoundPlayer {
    // SoundEngine::play: file, volume, pan, variation.
    std::function<void(const std::optional<std::string>& file, double volume, double pan, double variation)> play;
    // SoundEngine::preload.
    std::function<void(const std::vector<std::string>& files)> preload;

    static KeySoundPlayer of(SoundEngine& engine);
};

class KeyboardSoundsTool final : public QObject, public TockaTool {
    Q_OBJECT
public:
    static constexpr const char* kID = "keyboard-sounds";
    static constexpr const char* kRenderQueueLabel = "com.tocka.keyboard-sounds";
    // The cache folder's last level above the profiles; a new name renders every take afresh.
    static constexpr const char* kCacheFolderName = "KeyboardSounds-v1";
    // A preview is never quieter than this, whatever the volume setting.
    static constexpr double kPreviewMinimumVolume = 0.3;
    static constexpr double kPreviewVariation = 0.2;
    // A key press plays with this share of the variation setting as the engine's variation.
    static constexpr double kVariationShare = 0.5;
    // A WAV file's header before its 16-bit samples.
    static constexpr std::uintmax_t kWavHeaderBytes = 44;

    // One step of the preview's typing phrase: the take `take` (modulo the kind's count) of
    // `kind`, `delay` seconds after the takes are ready.
    struct PreviewStep {
        KeySoundKind kind;
        int take;
        double delay;
    };
    static constexpr std::array<PreviewStep, 6> kPreviewPhrase{{
        {KeySoundKind::key, 0, 0.0},
        {KeySoundKind::key, 1, 0.11},
        {KeySoundKind::key, 2, 0.2},
        {KeySoundKind::space, 0, 0.34},
        {KeySoundKind::key, 3, 0.47},
        {KeySoundKind::enter, 0, 0.62},
    }};

    // The files of one kind in seed order. Optional strings because that is what the sound
    // engine takes: a key press hands one over by reference, without copying it.
    using TakeList = std::vector<std::optional<std::string>>;
    // Only kinds with at least one file have an entry.
    using Takes = std::map<KeySoundKind, TakeList>;

    // What the key handler plays; replaced whole, never changed.
    struct Snapshot {
        Takes takes;
        double volume = 0;
        double variation = 0;
        bool distinct = true;
    };

    // The takes of one profile and, when some could not be prepared, why (the first failure).
    struct RenderResult {
        Takes takes;
        std::string error;
    };

    struct Services {
        // The shared key tap and quiet gate, asked for when the tool is first switched on.
        std::function<KeyboardTap&()> tap;
        std::function<KeyboardQuietGate&()> gate;
        KeySoundPlayer player;
        // The cache folder without the profile level (cacheFolder()).
        std::filesystem::path cacheFolder;
    };

    // The tool of the app, over the shared key tap, quiet gate and sound engine, created on first
    // use and kept for the life of the process.
    static KeyboardSoundsTool& shared();

    // $XDG_CACHE_HOME (or ~/.cache) / the bundle identifier / "KeyboardSounds-v1".
    static std::filesystem::path defaultCacheFolder();

    // The services must outlive the tool. The settings box reads `store`.
    explicit KeyboardSoundsTool(Services services,
                                std::shared_ptr<DefaultsStore> store = ToolSettingsBase::standardDefaults(),
                                QObject* parent = nullptr);
    // Waits for the render job that runs, drops the queued ones and leaves the key tap.
    ~KeyboardSoundsTool() override;

    // Follows the settings: every distinct record leads to a subscribe pass from the event loop
    // (records assigned while a pass waits share it), the first one shortly after this returns.
    void start() override;
    QWidget* makeSettingsPane() override;
    // One checkable item "Keyboard Sounds", checked while the tool is on; choosing it switches
    // the tool on or off.
    QList<QAction*> menuItems() override;

    ToolSettings<KeyboardSoundsSettings> settings;

    // Applies the current settings: when on, queues a render job and joins the key tap (once);
    // when off, drops the snapshot and leaves the key tap, stopping it when no other tool uses it.
    void subscribe();
    void toggleEnabled();
    // The built-in profile the settings name: an unknown id means the first profile.
    std::string activeProfileID() const;
    const std::filesystem::path& cacheFolder() const { return cacheFolder_; }

    // Render queue only. Every take of the profile, rendering the ones missing or damaged.
    RenderResult renderTakes(const std::string& profileID) const;
    // Render queue only. The path of one take, rendering it when the cached file is missing or
    // damaged; none, with `error` set, when it cannot be written.
    std::optional<std::string> takeURL(const std::filesystem::path& folder, KeySoundKind kind, int seed,
                                       const KeyboardProfile& profile, std::string* error) const;

    // Key tap thread (any thread). Plays a take for a key press, or nothing (clicks, repeats,
    // no snapshot, a closed gate).
    void handleKey(const KeyboardTap::Event& event);

    // Plays the short typing phrase on that profile, at least at kPreviewMinimumVolume, whether
    // the tool is on or off and whatever the quiet gate says.
    void preview(const std::string& profileID);

    // What the key handler plays now; none while off or preparing.
    std::shared_ptr<const Snapshot> snapshot() const;
    // Why the last render could not prepare every take; empty when it could.
    const std::string& prepareError() const { return prepareError_; }
    // Whether the key handler is registered with the key tap.
    bool subscribed() const { return subscribed_; }
    // Blocks until the render queue has run every job queued so far (tests).
    void waitForRenderQueue();

    // The file size of a complete take of `voice`.
    static std::uintmax_t takeFileSize(const KeyVoice& voice);
    // `value` limited to 0...1 (a stored value may lie outside).
    static double unitClamped(double value);

signals:
    void prepareErrorChanged();

private:
    struct KeyPath;

    void prepareTakes(const std::string& profileID);
    void installSnapshot(Takes takes);
    void playPreviewSequence(const std::string& profileID, double volume);
    void playPreviewTake(const std::optional<std::string>& url, double volume);
    // Main thread: the outcome of the last render.
    void setPrepareError(const std::string& error);
    // Render queue: logs the failure of one render job, once.
    void logRenderFailure(const std::string& profileID, const std::string& error) const;

    Services services_;
    const std::filesystem::path cacheFolder_;
    std::shared_ptr<KeyPath> keyPath_;
    bool started_ = false;
    bool subscribed_ = false;
    std::string prepareError_;
    QThreadPool renderQueue_;
};

} // namespace tocka
