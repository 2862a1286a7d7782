#include "app/sound/sound_library.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <QUrl>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/unit/foundation/temp_dir.h"

#include "core/foundation/log.h"
#include "tests/app/sound/test_wav.h"

namespace fs = std::filesystem;

namespace tocka {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

SoundCatalog::Sound sound(std::string id, std::string kind, std::string name, double variation,
                          std::vector<std::string> variants) {
    SoundCatalog::Sound s{id, kind, "fam", std::move(name), "", variation, {}};
    for (const std::string& v : variants) s.variants[v] = {id + "-" + v + ".wav", 50};
    return s;
}

// A small catalog: a full click sound, one without "double" and "hold", the hold effect, a drag
// sound, and a sound named "off" that has a loop (which the drag "off" must never pick).
SoundCatalog testCatalog() {
    SoundCatalog c;
    c.defaultSound = "snap/flint";
    c.holdFx = "fx/hold";
    c.families = {{"fam", "Family", ""}};
    c.scrollStyles = {{"match", "Match", ""}, {"silent", "Silent", ""}};
    c.sounds = {sound("snap/flint", "click", "Flint", 0.5, {"down", "up", "double", "hold", "scroll"}),
                sound("snap/plain", "click", "Plain", 0.2, {"down", "up", "scroll"}),
                sound("fx/hold", "fx", "Hold", 0, {"hold"}),
                sound("drag/zip", "drag", "Zip", 0, {"loop"}),
                sound("off", "drag", "Off", 0, {"loop"})};
    return c;
}

using testing::readFile;
using testing::writeFile;

class SoundLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = fs::path(dir.path().toStdString());
        fs::create_directories(root / "Sounds");
        fs::create_directories(root / "picked");
        writeFile(root / "Sounds" / "catalog.json", testCatalog().toJson().dump());
        // The Trash of removed custom sounds lives under the data folder.
        oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((root / "data").string()));
        setLogSinkForTesting([this](std::string_view line) { logLines.emplace_back(line); });
    }
    void TearDown() override {
        setLogSinkForTesting({});
        qputenv("XDG_DATA_HOME", oldDataHome);
        // QTemporaryDir cannot remove names that are not UTF-8; the file system API can.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    fs::path customFolder() const { return root / "data" / "Tocka" / "CustomSounds"; }
    std::unique_ptr<SoundLibrary> makeLibrary(SoundLibrary::ProbeFile probe = &FfmpegDecoder::decode) {
        return std::make_unique<SoundLibrary>(root / "Sounds", customFolder(), std::move(probe));
    }
    // A short real sound picked by the user outside the app's folders.
    fs::path pickedWav(const std::string& name, testing::WavSpec spec = {}) {
        if (spec.frames == 0) {
            spec.frames = 480;
            spec.sample = testing::sine(440, spec.sampleRate, 0.5);
        }
        const fs::path path = root / "picked" / name;
        testing::writeWav(path.string(), spec);
        return path;
    }
    std::vector<std::string> folderNames() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(customFolder())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    QTemporaryDir dir;
    fs::path root;
    QByteArray oldDataHome;
    std::vector<std::string> logLines;
};

TEST_F(SoundLibraryTest, ImportCopiesUnderAFreeNumberedNameAndKeepsTheSource) {
    auto library = makeLibrary();
    const fs::path click = pickedWav("Click.WAV");
    const fs::path tap2 = pickedWav("Tap 2.wav");

    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        const SoundImportResult result = library->importSounds({click});
        EXPECT_THAT(result.refused, IsEmpty());
        ids.insert(ids.end(), result.ids.begin(), result.ids.end());
    }
    EXPECT_THAT(ids, ElementsAre("custom/Click.WAV", "custom/Click 2.WAV", "custom/Click 3.WAV"));
    EXPECT_THAT(library->importSounds({tap2, tap2}).ids, ElementsAre("custom/Tap 2.wav", "custom/Tap 2 2.wav"));

    // Plain copies, nothing else left in the folder, the user's files where they were.
    EXPECT_THAT(folderNames(), ElementsAre("Click 2.WAV", "Click 3.WAV", "Click.WAV", "Tap 2 2.wav", "Tap 2.wav"));
    EXPECT_EQ(readFile(customFolder() / "Click 3.WAV"), readFile(click));
    EXPECT_TRUE(fs::exists(click));
    EXPECT_EQ(library->customSounds().size(), 5u);
}

TEST_F(SoundLibraryTest, ImportRefusesWhatIsNotUsableAudioWithAClearMessage) {
    auto library = makeLibrary();
    const fs::path ogg = pickedWav("beep.ogg");
    const fs::path fake = root / "picked" / "x.wav";
    writeFile(fake, "this is not a sound");
    const fs::path fastRate = pickedWav("fast.wav", {768000, 1, 480, [](std::size_t, int) { return 0.1; }});
    const fs::path manyChannels = pickedWav("wide.wav", {48000, 9, 480, [](std::size_t, int) { return 0.1; }});
    const fs::path good = pickedWav("good.wav");

    const SoundImportResult result = library->importSounds({ogg, fake, fastRate, good, manyChannels});

    EXPECT_THAT(result.ids, ElementsAre("custom/good.wav"));
    ASSERT_EQ(result.refused.size(), 4u);
    struct Case {
        fs::path file;
        std::string says;
    };
    const Case cases[] = {{ogg, "is not a supported sound file"},
                          {fake, "could not be read as audio"},
                          {fastRate, "sample rate or channel count is not supported (at most 384 kHz and 8 channels)"},
                          {manyChannels, "sample rate or channel count is not supported"}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].file.string());
        EXPECT_EQ(result.refused[i].file, cases[i].file.string());
        EXPECT_THAT(result.refused[i].message, HasSubstr("\u201C" + cases[i].file.filename().string() + "\u201D"));
        EXPECT_THAT(result.refused[i].message, HasSubstr(cases[i].says));
    }
    EXPECT_THAT(folderNames(), ElementsAre("good.wav")); // no refused file, no temporary file
}

TEST_F(SoundLibraryTest, RefusesWhatIsNoSmallRegularSoundFileBeforeAnythingOpensIt) {
    // Every file that reaches the decoder is recorded; only the good one may, and only it is
    // really opened (a pipe that got through would otherwise hang the test).
    std::vector<std::string> probed;
    auto library = makeLibrary([&](const std::string& path) {
        probed.push_back(path);
        return path.ends_with("/good.wav") ? FfmpegDecoder::decode(path) : DecodedSound{{}, "must not be opened"};
    });
    const fs::path picked = root / "picked";
    const fs::path text = picked / "notes.txt";
    writeFile(text, "not a sound");
    const fs::path folder = picked / "Kit.wav";
    fs::create_directories(folder);
    const fs::path fifo = picked / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path huge = picked / "huge.wav";
    fs::copy_file(pickedWav("huge-start.wav"), huge);
    fs::resize_file(huge, 64ull * 1024 * 1024 + 1); // sparse: no real 64 MB written
    const fs::path latin1 = pickedWav("Caf\xE9.wav");
    const fs::path good = pickedWav("good.wav");

    const SoundImportResult result = library->importSounds({text, folder, fifo, huge, latin1, "/dev/null", good});
    EXPECT_THAT(result.ids, ElementsAre("custom/good.wav"));
    EXPECT_THAT(probed, ElementsAre(good.string()));
    struct Case {
        fs::path file;
        std::string says;
    };
    const std::vector<Case> cases = {{text, "\u201Cnotes.txt\u201D is not a supported sound file"},
                                     {folder, "\u201CKit.wav\u201D is a folder"},
                                     {fifo, "\u201Cpipe.wav\u201D is a pipe"},
                                     {huge, "\u201Chuge.wav\u201D was not imported: it is larger than 64 MB"},
                                     {latin1, "\u201CCaf\uFFFD.wav\u201D was not imported: its name is not valid UTF-8"},
                                     {"/dev/null", "\u201Cnull\u201D is a device"}};
    ASSERT_EQ(result.refused.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].file.string());
        EXPECT_EQ(result.refused[i].file, cases[i].file.string());
        EXPECT_THAT(result.refused[i].message, HasSubstr(cases[i].says));
    }
    EXPECT_THAT(folderNames(), ElementsAre("good.wav"));

    // URLs: local files by their exact bytes (the Latin-1 name is found and refused by name),
    // everything else refused as not on this computer, without its user info.
    const SoundImportResult urls = library->importSoundURLs(
        {QUrl("file://" + QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(picked.string()), "/")) +
              "/Caf%E9.wav"),
         QUrl("https://user:secret@example.com/a.wav"), QUrl("file://otherhost/tmp/a.wav"),
         QUrl::fromLocalFile(QString::fromStdString(good.string()))});
    EXPECT_THAT(urls.ids, ElementsAre("custom/good 2.wav"));
    ASSERT_EQ(urls.refused.size(), 3u);
    EXPECT_THAT(urls.refused[0].message, HasSubstr("\u201CCaf\uFFFD.wav\u201D was not imported: its name is not valid"));
    EXPECT_EQ(urls.refused[1].message, "\u201Chttps://example.com/a.wav\u201D is not a file on this computer. Save a "
                                       "copy of it first, then add the copy.");
    EXPECT_THAT(urls.refused[2].message, HasSubstr("\u201Cfile://otherhost/tmp/a.wav\u201D is not a file on this computer"));
}

TEST_F(SoundLibraryTest, ListsOnlySoundFilesSortedByNameIgnoringCase) {
    fs::create_directories(customFolder() / "sub.wav");
    // A name that is not UTF-8 could never be stored as a sound id: not listed.
    for (const char* name : {"B.wav", "a.aiff", "c.MP3", "notes.txt", ".hidden.caf", "Caf\xE9.wav"})
        writeFile(customFolder() / name, "x");
    writeFile(customFolder() / "sub.wav" / "deep.wav", "x");

    std::vector<std::vector<CustomSound>> announced;
    auto library = makeLibrary();
    QObject::connect(library.get(), &SoundLibrary::customSoundsChanged,
                     [&](const std::vector<CustomSound>& list) { announced.push_back(list); });

    std::vector<std::string> names;
    for (const CustomSound& s : library->customSounds()) names.push_back(s.name);
    EXPECT_THAT(names, ElementsAre(".hidden", "a", "B", "c", "sub"));
    const CustomSound& a = library->customSounds()[1];
    EXPECT_EQ(a, (CustomSound{"custom/a.aiff", "a", (customFolder() / "a.aiff").string()}));
    EXPECT_TRUE(fs::exists(customFolder() / "notes.txt"));

    library->reloadCustomSounds(); // announced even when nothing changed
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], library->customSounds());
}

TEST_F(SoundLibraryTest, ResolvesCatalogSounds) {
    auto library = makeLibrary();
    auto file = [&](const std::string& name) { return std::optional((root / "Sounds" / name).string()); };

    const ResolvedSounds flint = library->resolve("snap/flint", "match", "drag/zip");
    EXPECT_EQ(flint, (ResolvedSounds{file("snap/flint-down.wav"), file("snap/flint-up.wav"),
                                     file("snap/flint-double.wav"), file("snap/flint-hold.wav"),
                                     file("snap/flint-scroll.wav"), file("drag/zip-loop.wav"), 0.5}));

    // No "double": the press again; no own "hold": the hold effect's; another scroll style.
    const ResolvedSounds plain = library->resolve("snap/plain", "snap/flint", "off");
    EXPECT_EQ(plain.doubleClick, plain.down);
    EXPECT_EQ(plain.hold, file("fx/hold-hold.wav"));
    EXPECT_EQ(plain.scroll, file("snap/flint-scroll.wav"));
    EXPECT_EQ(plain.dragLoop, std::nullopt); // "off" is off even though a sound "off" has a loop
    EXPECT_EQ(plain.variation, 0.2);

    EXPECT_EQ(library->resolve("snap/flint", "silent", "off").scroll, std::nullopt);
    const ResolvedSounds unknown = library->resolve("nope/none", "match", "nope/none");
    EXPECT_EQ(unknown, (ResolvedSounds{std::nullopt, std::nullopt, std::nullopt, file("fx/hold-hold.wav"),
                                       std::nullopt, std::nullopt, 0.3}));
}

TEST_F(SoundLibraryTest, ResolvesCustomSoundsOnlyByLookupAmongTheListedFiles) {
    auto library = makeLibrary();
    library->importSounds({pickedWav("Snap.wav")});
    const std::string url = (customFolder() / "Snap.wav").string();

    const ResolvedSounds custom = library->resolve("custom/Snap.wav", "match", "off");
    EXPECT_EQ(custom, (ResolvedSounds{url, std::nullopt, url, (root / "Sounds" / "fx/hold-hold.wav").string(),
                                      std::nullopt, std::nullopt, 0.3}));
    EXPECT_THAT(custom.allURLs(), ElementsAre(url, url, (root / "Sounds" / "fx/hold-hold.wav").string()));
    EXPECT_TRUE(library->isKnownSound("custom/Snap.wav"));
    EXPECT_EQ(library->displayName("custom/Snap.wav"), "Snap");

    // Ids that name files which exist but are not listed custom sounds resolve to nothing.
    writeFile(root / "secret.wav", "x");
    for (const char* id : {"custom/../../../secret.wav", "custom/../CustomSounds/Snap.wav", "custom/snap.wav",
                           "Custom/Snap.wav"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(library->resolve(id, "match", "off").down, std::nullopt);
        EXPECT_FALSE(library->isKnownSound(id));
        EXPECT_EQ(library->displayName(id), "Unknown");
    }
}

TEST_F(SoundLibraryTest, RemoveMovesOnlyTheListedCopyToTheTrash) {
    auto library = makeLibrary();
    const fs::path picked = pickedWav("Snap.wav");
    library->importSounds({picked});
    const CustomSound snap = library->customSounds().at(0);
    int announcements = 0;
    QObject::connect(library.get(), &SoundLibrary::customSoundsChanged, [&] { ++announcements; });

    // A forged value naming a file outside the folder is refused and touches nothing.
    const fs::path outside = root / "picked" / "Other.wav";
    writeFile(outside, "x");
    EXPECT_TRUE(library->removeCustomSound({"custom/Other.wav", "Other", outside.string()}).has_value());
    EXPECT_TRUE(fs::exists(outside));

    // The listed file is what goes, whatever url the caller's value carries.
    EXPECT_EQ(library->removeCustomSound({snap.id, snap.name, outside.string()}), std::nullopt);
    EXPECT_FALSE(fs::exists(snap.url));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(picked));
    EXPECT_EQ(readFile(root / "data" / "Trash" / "files" / "Snap.wav"), readFile(picked));
    EXPECT_THAT(library->customSounds(), IsEmpty());
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(library->displayName(snap.id), "Unknown");
    EXPECT_EQ(library->resolve(snap.id, "match", "off").down, std::nullopt);
}

TEST_F(SoundLibraryTest, MissingOrBrokenCatalogFallsBackWithOneLogLineAndCustomSoundsStillWork) {
    for (const char* catalog : {"", "{\"version\": 1}"}) {
        SCOPED_TRACE(catalog);
        logLines.clear();
        if (*catalog) writeFile(root / "Sounds" / "catalog.json", catalog);
        else fs::remove(root / "Sounds" / "catalog.json");
        fs::create_directories(customFolder());
        writeFile(customFolder() / "Mine.wav", "x");

        auto library = makeLibrary();
        EXPECT_EQ(library->catalog(), SoundCatalog::fallback());
        ASSERT_EQ(logLines.size(), 1u);
        EXPECT_EQ(logLines[0].rfind("tocka: bundled sound catalog is missing; ", 0), 0u) << logLines[0];
        EXPECT_TRUE(library->isKnownSound("custom/Mine.wav"));
        EXPECT_EQ(library->resolve("custom/Mine.wav", "match", "off").down, (customFolder() / "Mine.wav").string());
    }
}

} // namespace
} // namespace tocka
