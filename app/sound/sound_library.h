#pragma once
// Everything the user can pick as a click sound: the bundled catalog ("Sounds/catalog.json" in
// the app's resources) and the custom sounds, audio files the user imported into the folder
// "CustomSounds" of the app's data folder. Turns the user's choice (sound id, scroll style, drag
// sound) into the files the click pipeline plays.
//
// Main thread only; file work runs synchronously on the calling thread.
//
// A custom sound id ("custom/" + file name) is only ever resolved by looking it up among the
// listed files, never by joining it into a path.

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QList>
#include <QObject>
#include <QUrl>

#include "core/sound/resolved_sounds.h"
#include "core/sound/sound_catalog.h"
#include "core/sound/sound_import_checks.h"
#include "platform/linux/ffmpeg_decoder.h"

namespace tocka {

// One imported sound.
struct CustomSound {
    std::string id;   // "custom/" + the file's name with its extension
    std::string name; // the file's name without its extension, shown to the user
    std::string url;  // the file in the custom-sound folder

    bool operator==(const CustomSound&) const = default;
};

// A file the import did not take, with a message ready to show.
struct SoundImportRefusal {
    std::string file; // the path as given (bytes as the file system has them), or the address
    std::string message;

    bool operator==(const SoundImportRefusal&) const = default;
};

struct SoundImportResult {
    std::vector<std::string> ids; // the new custom sounds, in the order of the input
    std::vector<SoundImportRefusal> refused;

    bool operator==(const SoundImportResult&) const = default;
};

class SoundLibrary : public QObject {
    Q_OBJECT
public:
    // Decodes a file far enough to tell whether it is usable audio.
    using ProbeFile = std::function<DecodedSound(const std::string& path)>;

    // Compared with a file's extension lower-cased.
    static constexpr std::array<std::string_view, 6> allowedSoundExtensions = SoundImportChecks::allowedExtensions;
    static constexpr std::string_view kCustomPrefix = "custom/";
    static constexpr double kCustomVariation = 0.3;

    // Loads "catalog.json" from `soundsRoot` (the fallback catalog and one log line when that
    // fails), then lists `customSoundsFolder`.
    SoundLibrary(std::filesystem::path soundsRoot, std::filesystem::path customSoundsFolder,
                 ProbeFile probe = &FfmpegDecoder::decode, QObject* parent = nullptr);

    // The app's library over the resources' "Sounds" folder and "CustomSounds" in the app's data
    // folder; created on first use (main thread) and never destroyed.
    static SoundLibrary& shared();

    const SoundCatalog& catalog() const { return catalog_; }
    const std::filesystem::path& soundsRoot() const { return soundsRoot_; }
    const std::vector<CustomSound>& customSounds() const { return customSounds_; }

    // A catalog sound or a listed custom sound.
    bool isKnownSound(std::string_view soundID) const;
    ResolvedSounds resolve(std::string_view soundID, std::string_view scrollStyleID,
                           std::string_view dragSoundID) const;
    // The catalog sound's name, else the custom sound's, else "Unknown".
    std::string displayName(std::string_view soundID) const;

    // The custom-sound folder, created (0700, with missing parents) when missing; a failure to
    // create it is ignored.
    std::filesystem::path customSoundsFolder() const;

    // Copies each acceptable file into the custom-sound folder (numbered "Click 2.wav" when the
    // name is taken), then lists the folder again once (also when nothing was taken). Every file
    // not taken is refused with a message naming it, in the order of the input. Before anything
    // opens a file, SoundImportChecks refuses what is not a regular file (folders, pipes,
    // devices), other types, names that are not UTF-8 and files over 64 MB; then the decoder
    // refuses what is not usable audio; a failed copy is refused last.
    SoundImportResult importSounds(const std::vector<std::filesystem::path>& files);
    // The same for dropped or chosen URLs: local file URLs (no host, or "localhost") are imported
    // by their exact path bytes; any other address is refused, named without its user info.
    SoundImportResult importSoundURLs(const QList<QUrl>& urls);
    // Moves the program's copy of a listed custom sound to the Trash (the file the user imported
    // from is untouched), then lists the folder again. None on success, else a ready message;
    // a sound that is not listed is refused.
    std::optional<std::string> removeCustomSound(const CustomSound& sound);
    // Lists the custom-sound folder again and announces the list (also when unchanged). Files
    // whose names are not UTF-8 are left out: their ids could not be stored.
    void reloadCustomSounds();

signals:
    void customSoundsChanged(const std::vector<tocka::CustomSound>& sounds);

private:
    const CustomSound* findCustomSound(std::string_view soundID) const;
    // Checks, decodes and copies one file; its id or its refusal goes into `result`.
    void importOne(const std::filesystem::path& source, SoundImportResult& result);
    std::optional<std::string> catalogFile(std::string_view soundID, std::string_view variant) const;
    std::optional<std::string> under(std::optional<std::string> file) const;

    SoundCatalog catalog_;
    std::filesystem::path soundsRoot_;
    std::filesystem::path customFolder_;
    ProbeFile probe_;
    std::vector<CustomSound> customSounds_;
};

} // namespace tocka
