/*
 * Turns sound IDs into file paths, and manages the user's own sound files in a folder on disk.
 * Bundled sounds come from a JSON catalog read once at construction; custom ones come from listing
 * the folder, which is the only record of them. Imports and removals therefore change the folder
 * first and then call reloadCustomSounds, which rebuilds the list and emits the change signal. An
 * import passes through file checks, a trial decode and a copy, and ends as an ID or a refusal
 * message. No lock guards the list, and each reload replaces its elements, so pointers into it are
 * short-lived.
 */
#include "app/sound/sound_library.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCollator>
#include <QLocale>
#include <QString>

#include "core/foundation/app_config.h"
#include "core/foundation/log.h"
#include "core/foundation/trash.h"
#include "core/foundation/xdg_dirs.h"
#include "platform/common/resource_paths.h"

namespace fs = std::filesystem;

namespace tocka {
namespace {

bool isAllowedExtension(const fs::path& path) {
    return SoundImportChecks::hasAllowedExtension(path.filename().string());
}

// The extension without its point, as written ("WAV" of "Click.WAV"; empty for ".wav").
std::string extensionOf(const fs::path& path) {
    std::string ext = path.extension().string();
    return ext.empty() ? ext : ext.substr(1);
}

// The name a message gives the file: its last component, also for "/some/folder/".
std::string shownFileName(const fs::path& path) {
    fs::path name = path.filename();
    if (name.empty()) name = path.parent_path().filename();
    // "/some/folder/" has an empty last component, so its parent gives "folder". For "/" both are
    // empty, and the whole path is shown.
    return name.empty() ? path.string() : name.string();
}

// What stat says about the file, following links; never opens it.
SoundImportChecks::FileFacts factsOf(const fs::path& path) {
    using SoundImportChecks::FileType;
    SoundImportChecks::FileFacts facts;
    facts.name = shownFileName(path);
    struct stat st {};
    // On failure only the name and the error text are filled in; size and type keep their
    // defaults.
    if (::stat(path.c_str(), &st) != 0) {
        facts.error = std::strerror(errno);
        return facts;
    }
    facts.size = static_cast<std::uint64_t>(st.st_size);
    if (S_ISREG(st.st_mode)) facts.type = FileType::regular;
    else if (S_ISDIR(st.st_mode)) facts.type = FileType::folder;
    else if (S_ISFIFO(st.st_mode)) facts.type = FileType::pipe;
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) facts.type = FileType::device;
    else if (S_ISSOCK(st.st_mode)) facts.type = FileType::socket;
    else facts.type = FileType::other;
    return facts;
}

// An empty file gives an empty string; nullopt means the file could not be opened or a read failed
// part way, so a truncated text is never returned.
std::optional<std::string> readWholeFile(const fs::path& path) {
    FILE* file = std::fopen(path.c_str(), "rbe");
    if (!file) return std::nullopt;
    std::string text;
    char buf[65536];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) text.append(buf, n);
    const bool failed = std::ferror(file);
    std::fclose(file);
    if (failed) return std::nullopt;
    return text;
}

// The decoder's refusal of a file whose rate or channel count no real sound needs.
bool isUnsupportedFormat(const DecodedSound& probe) {
    // Matches the decoder's error text exactly: if that wording changes, importOne falls back to
    // its general "could not be read as audio" message.
    return probe.error == "unsupported sample rate or channel count";
}

std::string quoted(const fs::path& path) { return SoundImportChecks::quotedName(shownFileName(path)); }

// Copies `source` into `folder` under its own name, or "name 2.ext", "name 3.ext" ... when taken.
// The bytes go to a temporary file first and are renamed into place without replacing anything,
// so the folder never shows a partial copy. Returns the new file, or an error message.
struct CopyOutcome {
    // Set only on success, and then `error` is empty; importOne tells the outcomes apart by this
    // field.
    std::optional<fs::path> destination;
    std::string error;
};

CopyOutcome copyInto(const fs::path& folder, const fs::path& source) {
    // Non-blocking, so a file swapped for a pipe since it was checked cannot hang the open.
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return {std::nullopt, std::strerror(errno)};
    struct stat st {};
    // Checks the opened descriptor rather than the path, so the type and size belong to the very
    // file that is read below, even if the path was replaced after factsOf looked at it.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return {std::nullopt, "it is not a regular file"};
    }
    if (static_cast<std::uint64_t>(st.st_size) > SoundImportChecks::kLargestFileBytes) {
        ::close(in);
        return {std::nullopt, "it is too large"};
    }
    // The temporary name has no sound extension, so a listing never shows it.
    std::string temp = (folder / ".import-XXXXXX").string();
    // mkostemp writes the chosen name into the string's own buffer, so `temp` holds the real path
    // from here on. The file sits in the target folder because neither a rename nor a hard link
    // can cross file systems.
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        // Saved first, because close may overwrite errno.
        const int err = errno;
        ::close(in);
        return {std::nullopt, std::strerror(err)};
    }
    // Takes the error by value: the caller reads errno before the clean-up calls in here can
    // change it. Valid only while both descriptors are open.
    auto fail = [&](int err) {
        ::close(in);
        ::close(out);
        ::unlink(temp.c_str());
        return CopyOutcome{std::nullopt, std::strerror(err)};
    };
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (n == 0) break;
        // A write may accept fewer bytes than asked: if 40000 of 65536 go through, the next round
        // writes the remaining 25536 from offset 40000.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return fail(errno);
            }
            done += w;
        }
    }
    // The data must reach the disk before the file gets its final name; otherwise a crash could
    // leave a listed sound with missing content.
    if (::fsync(out) != 0) return fail(errno);
    ::close(in);
    ::close(out);

    const std::string stem = source.stem().string();
    const std::string ext = extensionOf(source);
    // With Click.wav taken, the tries go on with "Click 2.wav", "Click 3.wav" and so on up to
    // 9999. Trying the rename itself, instead of first asking whether the name exists, leaves no
    // gap in which another process could take it.
    for (int number = 1; number < 10'000; ++number) {
        const std::string name = number == 1 ? source.filename().string()
                                             : stem + " " + std::to_string(number) + "." + ext;
        const fs::path destination = folder / name;
        int rc = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && errno == EINVAL) {
            // A file system that cannot refuse to replace: link (which never replaces), then drop
            // the temporary name.
            rc = ::link(temp.c_str(), destination.c_str());
            if (rc == 0) ::unlink(temp.c_str());
        }
        if (rc == 0) {
            // Syncing the folder makes the new name itself durable. This is best effort: the copy
            // already counts as done, so a failure here is ignored.
            const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
            return {destination, {}};
        }
        // Only a taken name leads to the next number. Any other error would repeat for each name,
        // so it ends the copy and removes the temporary file.
        if (errno != EEXIST) {
            const int err = errno;
            ::unlink(temp.c_str());
            return {std::nullopt, std::strerror(err)};
        }
    }
    ::unlink(temp.c_str());
    return {std::nullopt, "too many files of that name"};
}

} // namespace

SoundLibrary::SoundLibrary(fs::path soundsRoot, fs::path customSoundsFolder, ProbeFile probe, QObject* parent)
    : QObject(parent),
      catalog_(SoundCatalog::fallback()),
      soundsRoot_(std::move(soundsRoot)),
      customFolder_(std::move(customSoundsFolder)),
      probe_(std::move(probe)) {
    // catalog_ already holds the built-in fallback, so a missing, unreadable or undecodable
    // catalog.json costs a log line and leaves the library usable.
    std::optional<SoundCatalog> loaded;
    if (const auto text = readWholeFile(soundsRoot_ / "catalog.json")) {
        if (auto decoded = SoundCatalog::decode(*text)) loaded = std::move(decoded.catalog);
    }
    if (loaded) {
        catalog_ = std::move(*loaded);
    } else {
        logLine("bundled sound catalog is missing; render the sound files (build target tocka_resources) "
                "and rebuild the app");
    }
    reloadCustomSounds();
}

// Created on first use and never destroyed, so references to it stay valid while the process
// exits.
SoundLibrary& SoundLibrary::shared() {
    static SoundLibrary* library = new SoundLibrary(resourcePath(QStringLiteral("Sounds")).toStdString(),
                                                    AppConfig::appSupportFolder() / "CustomSounds");
    return *library;
}

// The pointer goes into customSounds_ and dangles after the next reloadCustomSounds.
const CustomSound* SoundLibrary::findCustomSound(std::string_view soundID) const {
    for (const CustomSound& sound : customSounds_)
        if (sound.id == soundID) return &sound;
    return nullptr;
}

// Passes "no such file" through as nullopt, so callers can chain catalog lookups without checking
// each one. It does not test whether the file exists on disk.
std::optional<std::string> SoundLibrary::under(std::optional<std::string> file) const {
    if (!file) return std::nullopt;
    return (soundsRoot_ / *file).string();
}

std::optional<std::string> SoundLibrary::catalogFile(std::string_view soundID, std::string_view variant) const {
    return under(catalog_.file(soundID, variant));
}

bool SoundLibrary::isKnownSound(std::string_view soundID) const {
    return catalog_.sound(soundID).has_value() || findCustomSound(soundID) != nullptr;
}

ResolvedSounds SoundLibrary::resolve(std::string_view soundID, std::string_view scrollStyleID,
                                     std::string_view dragSoundID) const {
    ResolvedSounds sounds;
    // The prefix alone decides the branch. A custom ID whose file is gone leaves press and
    // double-click empty, while hold, scroll and drag sounds still resolve.
    if (soundID.starts_with(kCustomPrefix)) {
        if (const CustomSound* custom = findCustomSound(soundID)) sounds.down = custom->url;
        // Custom sounds have no release sound; the double-click plays the press again.
        sounds.doubleClick = sounds.down;
        sounds.hold = catalogFile(catalog_.holdFx, "hold");
        sounds.variation = kCustomVariation;
    } else {
        sounds.down = catalogFile(soundID, "down");
        sounds.up = catalogFile(soundID, "up");
        sounds.doubleClick = catalogFile(soundID, "double");
        if (!sounds.doubleClick) sounds.doubleClick = sounds.down;
        sounds.hold = under(catalog_.holdFile(soundID));
        const std::optional<SoundCatalog::Sound> sound = catalog_.sound(soundID);
        // An ID the catalog does not know gets the same variation as a custom sound.
        sounds.variation = sound ? sound->variation : kCustomVariation;
    }
    sounds.scroll = under(catalog_.scrollFile(scrollStyleID, soundID));
    if (dragSoundID != "off") sounds.dragLoop = catalogFile(dragSoundID, "loop");
    return sounds;
}

std::string SoundLibrary::displayName(std::string_view soundID) const {
    if (const auto sound = catalog_.sound(soundID)) return sound->name;
    if (const CustomSound* custom = findCustomSound(soundID)) return custom->name;
    return "Unknown";
}

// Creates the folder on each call, so listing and importing work on first run and after the user
// deleted it.
fs::path SoundLibrary::customSoundsFolder() const {
    XdgDirs::createDirectory(customFolder_, 0700);
    return customFolder_;
}

void SoundLibrary::reloadCustomSounds() {
    const fs::path folder = customSoundsFolder();
    std::vector<fs::path> entries;
    std::error_code ec;
    // The error_code forms keep an unreadable folder from throwing. Names that are not UTF-8 are
    // left out, since IDs and display names are made from them.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (isAllowedExtension(it->path()) && SoundImportChecks::isValidUtf8(it->path().filename().string()))
            entries.push_back(it->path());
    // A listing that broke off half way counts as empty rather than showing an arbitrary part of
    // the folder.
    if (ec) entries.clear();

    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(entries.begin(), entries.end(), [&](const fs::path& a, const fs::path& b) {
        return collator.compare(QString::fromStdString(a.filename().string()),
                                QString::fromStdString(b.filename().string())) < 0;
    });

    std::vector<CustomSound> sounds;
    sounds.reserve(entries.size());
    // "Click.wav" becomes the prefix plus "Click.wav" as ID and "Click" as name. Keeping the
    // extension in the ID separates it from a "Click.mp3" beside it.
    for (const fs::path& entry : entries)
        sounds.push_back({std::string(kCustomPrefix) + entry.filename().string(), entry.stem().string(), entry.string()});
    // The list is replaced before the signal goes out, so a listener that calls back into the
    // library sees the new sounds.
    customSounds_ = std::move(sounds);
    emit customSoundsChanged(customSounds_);
}

// Adds exactly one entry to `result`, an ID or a refusal. It does not refresh the list; the
// callers do that once after their whole batch.
void SoundLibrary::importOne(const fs::path& source, SoundImportResult& result) {
    auto refuse = [&](std::string message) { result.refused.push_back({source.string(), std::move(message)}); };
    if (auto refused = SoundImportChecks::refusal(factsOf(source))) {
        refuse(std::move(*refused));
        return;
    }
    // Runs only after the cheaper file checks have passed, and before the copy, so a file that
    // does not decode never reaches the folder.
    const DecodedSound probe = probe_(source.string());
    if (!probe.ok()) {
        if (isUnsupportedFormat(probe))
            refuse(quoted(source) + " was not imported: its sample rate or channel count is not supported "
                   "(at most " + std::to_string(FfmpegDecoder::kHighestSampleRate / 1000) + " kHz and " +
                   std::to_string(FfmpegDecoder::kMostChannels) + " channels).");
        else
            refuse(quoted(source) + " was not imported: it could not be read as audio (" + probe.error + ").");
        return;
    }
    const CopyOutcome copy = copyInto(customSoundsFolder(), source);
    if (!copy.destination) {
        refuse(quoted(source) + " could not be copied into the custom sounds folder: " + copy.error + ".");
        return;
    }
    // Built from the copy's name, not the source's, because copyInto may have added a number.
    // reloadCustomSounds forms its IDs the same way, so this one can be looked up after the
    // reload.
    result.ids.push_back(std::string(kCustomPrefix) + copy.destination->filename().string());
}

SoundImportResult SoundLibrary::importSounds(const std::vector<fs::path>& files) {
    SoundImportResult result;
    for (const fs::path& source : files) importOne(source, result);
    // Runs even if all files were refused, so listeners get one signal per batch in either case.
    reloadCustomSounds();
    return result;
}

SoundImportResult SoundLibrary::importSoundURLs(const QList<QUrl>& urls) {
    SoundImportResult result;
    for (const QUrl& url : urls) {
        const QString host = url.host();
        if (url.scheme() == QLatin1String("file") && (host.isEmpty() || host == QLatin1String("localhost"))) {
            // The path's own bytes: a name that is not UTF-8 stays the name of the file on disk
            // (and is then refused by name), instead of turning into one that does not exist.
            const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
            importOne(fs::path(path.toStdString()), result);
            continue;
        }
        // Any user name and password in the URL are dropped before the address goes into a
        // message.
        const std::string address = url.toDisplayString(QUrl::RemoveUserInfo).toStdString();
        result.refused.push_back({address, SoundImportChecks::remoteRefusal(address)});
    }
    reloadCustomSounds();
    return result;
}

std::optional<std::string> SoundLibrary::removeCustomSound(const CustomSound& sound) {
    // Only a listed file is ever touched, whatever the caller's value says.
    const CustomSound* listed = findCustomSound(sound.id);
    if (!listed) return "\u201C" + sound.name + "\u201D is not one of the custom sounds.";
    // Takes the path from the list entry, so a caller's value with a known ID but a different path
    // cannot direct the removal elsewhere.
    const Trash::Result trashed = Trash::moveToTrash(listed->url);
    // Reloads after a failure too, since the folder may have changed. `listed` dangles from here
    // on, and so does `sound` if the caller passed a list element, so neither may be read below.
    reloadCustomSounds();
    if (!trashed.ok()) return trashed.error;
    return std::nullopt;
}

} // namespace tocka
