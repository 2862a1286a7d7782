/*
 * Runs the sounds pane against a real sound library in a temporary folder, with the preferences
 * store, file manager and sound selection wired up by the fixture. User actions on chips, sliders,
 * pickers and buttons are checked by their traces: stored preferences, files in the custom folder
 * or the Trash, and the message in the card for the user's own sounds. The environment is
 * redirected before the library and the pane are built, so imports, the Trash and the file chooser
 * stay inside that folder. Several tests also record the order of events, such as storing before a
 * preview or switching sounds before a removal.
 */
#include "app/settings/sounds_pane.h"
#include "app/settings/settings_window.h"

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QLayout>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/app/event_loop.h"
#include "tests/app/settings/pane_fixture.h"
#include "tests/app/sound/test_wav.h"
#include "tests/unit/foundation/temp_dir.h"

#include "app/prefs/prefs_store.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/slider_row.h"
#include "app/settings/controls/toggle.h"
#include "app/sound/sound_library.h"
#include "platform/fake/fake_desktop_opener.h"

namespace fs = std::filesystem;

namespace tocka {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

SoundCatalog::Sound clickSound(std::string id, std::string family, std::string name, std::string description) {
    // The id is copied, not moved, because the loop below still builds file names from it:
    // "snap/flint" gives "snap/flint-down.wav".
    SoundCatalog::Sound s{id, "click", std::move(family), std::move(name), std::move(description), 0.3, {}};
    for (const char* v : {"down", "up", "scroll"}) s.variants[v] = {id + "-" + v + ".wav", 50};
    return s;
}

// Four click sounds in one family (a grid of three columns and a second row), a family without
// click sounds, a drag sound and four scroll styles.
SoundCatalog testCatalog() {
    SoundCatalog c;
    // Has to be the id of a sound listed below, since an unknown stored id falls back to it.
    c.defaultSound = "snap/flint";
    c.holdFx = "fx/hold";
    c.families = {{"snap", "Snappy", "Short and bright."}, {"soft", "Soft", "Nothing here yet."}};
    c.scrollStyles = {{"match", "Match the click", "Ticks in the click sound's own voice."},
                      {"silent", "Silent", "No ticks."},
                      {"snap/flint", "Flint", "A dry flint tick."}};
    c.sounds = {clickSound("snap/flint", "snap", "Flint", "A sharp strike"),
                clickSound("snap/plain", "snap", "Plain", "Nothing special"),
                clickSound("snap/crisp", "snap", "Crisp", "Crisp & clear"),
                clickSound("snap/dull", "snap", "Dull", "Muffled"),
                {"drag/zip", "drag", "snap", "Zip", "", 0, {{"loop", {"drag/zip-loop.wav", 500}}}}};
    return c;
}

// Opens the writing end of a pipe when the test has not finished by the deadline, again and
// again, so a reader stuck opening or reading it returns; says whether that was needed.
class PipeWatchdog {
public:
    PipeWatchdog(const fs::path& pipe, std::chrono::seconds limit)
        : thread_([this, pipe, limit] {
              std::unique_lock lock(mutex_);
              if (cv_.wait_for(lock, limit, [this] { return done_; })) return;
              // The deadline has passed. The flag is written under the lock, and the pipe is then
              // opened every 100 ms until finish() is called, as a reader may block more than
              // once.
              hung_ = true;
              while (!cv_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; })) {
                  // Without blocking, this open fails when nobody is reading. When a reader is
                  // stuck, it succeeds and lets the reader's own open return; closing the
                  // descriptor then gives it the end of the file.
                  const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) ::close(fd);
              }
          }) {}
    ~PipeWatchdog() { finish(); }
    // Ends the watch; true when the pipe had to be opened to free a reader.
    bool finish() {
        {
            // The lock is released before the join. The thread needs the mutex to wake from its
            // wait, so joining while holding it would never end.
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        // Only the first call joins. The destructor can therefore call finish() again after a test
        // has done so.
        if (thread_.joinable()) thread_.join();
        // Read after the join, when the thread can no longer write it.
        return hung_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    bool hung_ = false;
    // Declared last, because the thread starts in the constructor and uses the mutex, the
    // condition and both flags at once.
    std::thread thread_;
};

// Gives each test its own folder tree with a catalog, a "picked" folder of files to import and a
// home with Music. The context callbacks record what the pane asks for, so tests can check calls
// as well as results.
class SoundsPaneTest : public PaneTest {
protected:
    void SetUp() override {
        PaneTest::SetUp();
        // A fatal failure in the base set-up only returns from that function; without this check
        // the work here would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        root = fs::path(dir.path().toStdString());
        fs::create_directories(root / "Sounds");
        fs::create_directories(root / "picked");
        fs::create_directories(root / "home" / "Music");
        // Written before the library is created from this folder further down.
        testing::writeFile(root / "Sounds" / "catalog.json", testCatalog().toJson().dump());
        // The Trash lives under the data folder; the file chooser starts in the home's Music.
        for (const char* name : {"XDG_DATA_HOME", "HOME", "XDG_CONFIG_HOME"}) saved.emplace_back(name, qgetenv(name));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((root / "data").string()));
        qputenv("HOME", QByteArray::fromStdString((root / "home").string()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((root / "config").string()));

        library = std::make_unique<SoundLibrary>(root / "Sounds", customFolder());
        context.library = library.get();
        context.opener = &opener;
        // As the app controller does.
        context.currentSoundID = [this] {
            // An id the library does not know is replaced by the default only for display:
            // "gone/none" in the store is reported as "snap/flint", and the store itself is not
            // changed.
            const std::string id = store->prefs().soundID;
            return library->isKnownSound(id) ? id : library->catalog().defaultSound;
        };
        context.selectSound = [this](const std::string& id) {
            // Notes the request, then stores a copy of the current preferences with just the sound
            // id changed.
            selected.push_back(id);
            Prefs prefs = store->prefs();
            prefs.soundID = id;
            store->setPrefs(prefs);
        };
        context.previewScrollStyle = [this](const std::string& id) {
            // Keeps the style stored at this moment beside the previewed one, so a preview that
            // ran too early would show up as a pair of different ids.
            previews.push_back({id, store->prefs().scrollStyle});
        };
    }
    void TearDown() override {
        // The pane's context points to the library and the callbacks of this fixture, so the pane
        // goes before anything else is taken down.
        pane.reset();
        // QTemporaryDir cannot remove names that are not UTF-8; the file system API can.
        std::error_code ec;
        // The overload with an error code does not throw, so the environment below is restored
        // even if something cannot be deleted.
        fs::remove_all(root, ec);
        for (const auto& [name, value] : saved) qputenv(name, value);
    }

    // Lies below the XDG_DATA_HOME set above and is the folder the library was given, so a test
    // can look at imported files directly.
    fs::path customFolder() const { return root / "data" / "Tocka" / "CustomSounds"; }
    // The desktop's Trash keeps its items in Trash/files below the data folder.
    fs::path trashed(const std::string& name) const { return root / "data" / "Trash" / "files" / name; }
    // Without a folder the file goes to "picked", outside the library, so it becomes a chip only
    // by being imported.
    fs::path wav(const std::string& name, const fs::path& folder = {}) {
        const fs::path path = (folder.empty() ? root / "picked" : folder) / name;
        testing::writeWav(path.string(), {48000, 1, 480, testing::sine(440, 48000, 0.5)});
        return path;
    }
    static QUrl urlOf(const fs::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

    // The pane as the settings window shows it: about 520 px wide.
    SoundsPane& makePane(const Prefs& prefs = Prefs{}) {
        // Stored before the pane is built, so the pane starts out showing these values.
        store->setPrefs(prefs);
        pane = std::make_unique<SoundsPane>(context);
        // The height follows from the width, as chips and texts wrap. A result of 0 or less means
        // no such height is known, and 2400 is used.
        pane->resize(520, pane->heightForWidth(520) > 0 ? pane->heightForWidth(520) : 2400);
        pane->show();
        // Lets the layout settle, so that tests can read geometry right away.
        QCoreApplication::processEvents();
        return *pane;
    }
    // Looks only at chips not hidden within the pane. Null when there is none, which tests also
    // use to show that a sound has gone.
    SoundChip* chip(const QString& name) const {
        for (SoundChip* c : pane->findChildren<SoundChip*>())
            if (c->name() == name && c->isVisibleTo(pane.get())) return c;
        return nullptr;
    }
    QStringList chipNames(bool selectedOnly = false) const {
        QStringList names;
        for (SoundChip* c : pane->findChildren<SoundChip*>())
            if (c->isVisibleTo(pane.get()) && (!selectedOnly || c->isSelected())) names << c->name();
        return names;
    }
    template <typename T>
    T* named(const QString& accessibleName) const {
        for (T* w : pane->findChildren<T*>())
            if (w->accessibleName() == accessibleName && w->isVisibleTo(pane.get())) return w;
        return nullptr;
    }
    // A showing label with exactly this text.
    template <typename T = QLabel>
    T* label(const QString& text) const {
        for (T* l : pane->findChildren<T*>())
            if (l->text() == text && l->isVisibleTo(pane.get())) return l;
        return nullptr;
    }
    QWidget* ownSoundsCard() const { return named<Card>(QStringLiteral("Your own sounds")); }

    fs::path root;
    std::vector<std::pair<const char*, QByteArray>> saved;
    std::unique_ptr<SoundLibrary> library;
    FakeDesktopOpener opener;
    std::vector<std::string> selected;
    std::vector<std::pair<std::string, std::string>> previews; // (previewed, stored at the time)
    std::unique_ptr<SoundsPane> pane;
};

TEST_F(SoundsPaneTest, ChipsShowTheSoundInUseInAdaptiveColumnsAndAClickSelectsThroughTheController) {
    Prefs prefs;
    prefs.soundID = "gone/none"; // unknown: the default's chip shows as selected
    makePane(prefs);
    EXPECT_THAT(chipNames(), ElementsAre("Flint", "Plain", "Crisp", "Dull"));
    EXPECT_THAT(chipNames(true), ElementsAre("Flint"));

    // Three columns of at least 150 px at this width, the fourth chip on the next row.
    const QRect flint = chip("Flint")->geometry(), plain = chip("Plain")->geometry(),
                crisp = chip("Crisp")->geometry(), dull = chip("Dull")->geometry();
    // At about 520 px three columns of 150 px fit, as they need 450, but a fourth would need 600.
    // "Dull" therefore wraps below "Flint".
    EXPECT_EQ(plain.y(), flint.y());
    EXPECT_EQ(crisp.y(), flint.y());
    EXPECT_GT(plain.x(), flint.right());
    EXPECT_GT(crisp.x(), plain.right());
    EXPECT_GE(flint.width(), SoundsPane::kMinimumChipColumn);
    EXPECT_EQ(dull.x(), flint.x());
    EXPECT_GT(dull.y(), flint.bottom());
    // A family without click sounds still shows its heading and blurb.
    EXPECT_NE(label("Nothing here yet."), nullptr);

    // Assistive tools read "name, help" and the checked state.
    SoundChip* crispChip = chip("Crisp");
    EXPECT_EQ(crispChip->accessibleName(), "Crisp, Crisp & clear");
    EXPECT_EQ(crispChip->toolTip(), "Crisp & clear");
    // Asked through Qt's accessibility interface, so this is the state a screen reader gets and
    // not just the chip's own property.
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(chip("Flint"));
    ASSERT_NE(a11y, nullptr);
    EXPECT_TRUE(a11y->state().checkable);
    EXPECT_TRUE(a11y->state().checked);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(crispChip)->state().checked);

    crispChip->click();
    // The recorded call shows that the choice went through the context callback; the store alone
    // would not tell who wrote to it.
    EXPECT_THAT(selected, ElementsAre("snap/crisp"));
    EXPECT_EQ(store->prefs().soundID, "snap/crisp");
    EXPECT_THAT(chipNames(true), ElementsAre("Crisp"));
    // Clicking the chip in use again neither unchecks it nor stores anything else.
    crispChip->click();
    // A plain checkable button would switch itself off on the second click, leaving no chip
    // selected.
    EXPECT_THAT(chipNames(true), ElementsAre("Crisp"));
    EXPECT_EQ(store->prefs().soundID, "snap/crisp");
}

TEST_F(SoundsPaneTest, InTheSettingsWindowThePageIsAsTallAsItsContentAtThatWidth) {
    SettingsNavigation navigation;
    navigation.setPane(SettingsPane::sounds);
    SettingsWindow window(navigation, {}, context);
    window.resize(SettingsWindow::kWidth, SettingsWindow::kHeight);
    window.show();
    auto* pane = qobject_cast<SoundsPane*>(window.content());
    ASSERT_NE(pane, nullptr);
    QWidget* page = pane->parentWidget();
    // Showing the window only starts the layout. The width is awaited first, because the page's
    // height depends on it.
    ASSERT_TRUE(processEventsUntil([&] { return pane->width() > 450; }));
    // Not as tall as its narrowest form (one chip column, texts wrapped at every word): that
    // would be empty space to scroll through below the cards.
    ASSERT_TRUE(processEventsUntil([&] { return page->height() == page->layout()->totalHeightForWidth(page->width()); }));
    // A width of one minimum column plus 30 px has room for a single column, so the page would be
    // much taller there. Staying below that height shows that the real width was used.
    EXPECT_LT(page->height(), page->layout()->totalHeightForWidth(SoundsPane::kMinimumChipColumn + 30));
}

TEST_F(SoundsPaneTest, ControlsShowTheStoredValuesAndWriteWhatTheUserSets) {
    Prefs prefs;
    prefs.pressVolume = 7; // out of range: shown at the end, not written back
    makePane(prefs);
    // Connected after makePane() has stored the preferences, so only what the pane writes from now
    // on is counted.
    int assignments = 0;
    QObject::connect(store.get(), &PrefsStore::prefsAssigned, [&] { ++assignments; });

    auto* press = named<QSlider>("Press");
    auto* pressRow = qobject_cast<SliderRow*>(press->parentWidget());
    ASSERT_NE(pressRow, nullptr);
    EXPECT_EQ(press->value(), press->maximum());
    EXPECT_EQ(pressRow->valueText(), "700%");
    // Gives any write still waiting in the event loop the chance to happen before the count is
    // compared with zero.
    QCoreApplication::processEvents();
    EXPECT_EQ(assignments, 0);
    EXPECT_EQ(store->prefs().pressVolume, 7);

    // The slider works in whole percent, so 50 is stored as 0.5. Leaving the maximum here also
    // makes the later return to it a real change; setting a slider to the value it has emits
    // nothing.
    press->setValue(50);
    EXPECT_EQ(store->prefs().pressVolume, 0.5);
    EXPECT_EQ(pressRow->valueText(), "50%");
    press->setValue(press->maximum());
    EXPECT_EQ(store->prefs().pressVolume, 1.0);
    EXPECT_EQ(pressRow->valueText(), "100%");
    named<QSlider>("Variation")->setValue(25);
    EXPECT_EQ(store->prefs().variation, 0.25);

    auto* spacing = named<QSlider>("Trackpad spacing");
    // (96 - 12) / 4 is 21 steps, and position 6 stands for 12 + 6 x 4 = 36.
    EXPECT_EQ(spacing->maximum(), 21); // 12 to 96 in steps of 4
    spacing->setValue(6);
    EXPECT_EQ(store->prefs().scrollPointsPerTick, 36);
    EXPECT_EQ(qobject_cast<SliderRow*>(spacing->parentWidget())->valueText(), "36 px");

    named<Toggle>("Pan sound left and right with the cursor")->click();
    EXPECT_FALSE(store->prefs().stereoPan);

    QComboBox* drag = named<ChoicePicker>("Drag sound")->comboBox();
    // "Off" and the one drag sound in the catalog; the click sounds are not offered here.
    ASSERT_EQ(drag->count(), 2);
    EXPECT_EQ(drag->itemText(0), "Off");
    // activated() is what a combo box emits for a choice by the user. Setting the index from code
    // would not emit it.
    emit drag->activated(1);
    EXPECT_EQ(store->prefs().dragSound, "drag/zip");
    emit drag->activated(0);
    EXPECT_EQ(store->prefs().dragSound, "off");
}

TEST_F(SoundsPaneTest, AScrollStyleIsStoredBeforeItsPreviewPlaysAndDescribedBelowThePicker) {
    Prefs prefs;
    prefs.scrollStyle = "gone"; // unknown: nothing selected, no description
    makePane(prefs);
    auto* picker = named<ChoicePicker>("Style");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->selectedIndex(), -1);
    EXPECT_EQ(label("A dry flint tick."), nullptr);
    EXPECT_EQ(label("No ticks."), nullptr);

    // Index 2 is the third style of the catalog, "snap/flint".
    emit picker->comboBox()->activated(2);
    EXPECT_EQ(store->prefs().scrollStyle, "snap/flint");
    // The preview ran after the store: it found the new style already stored.
    EXPECT_THAT(previews, ElementsAre(std::pair<std::string, std::string>("snap/flint", "snap/flint")));
    EXPECT_NE(label("A dry flint tick."), nullptr);
}

TEST_F(SoundsPaneTest, RefusedImportsAreReportedInTheCardNamingEachFileAndAPipeDoesNotHangTheWindow) {
    makePane();
    EXPECT_NE(label(SoundsPane::emptyHint()), nullptr);
    const fs::path picked = root / "picked";
    const fs::path text = picked / "notes.txt";
    testing::writeFile(text, "not a sound");
    const fs::path folder = picked / "Loops";
    fs::create_directories(folder);
    const fs::path fifo = picked / "pipe.wav";
    // Nobody ever writes to this pipe, so a plain open for reading would wait forever.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path huge = picked / "huge.wav";
    // Starts as a valid sound and grows to 65 MiB, one above the limit, so that size is the only
    // reason left to refuse it.
    fs::copy_file(wav("start.wav"), huge);
    fs::resize_file(huge, 65ull * 1024 * 1024); // sparse
    // A lone E9 byte is "é" in Latin-1 but not valid UTF-8. The URL below is put together by hand
    // with %E9, because a QString could not carry that byte.
    wav("Caf\xE9.wav");
    const QUrl latin1("file://" + QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(picked.string()), "/")) +
                      "/Caf%E9.wav");
    const fs::path good = wav("Good.wav");

    QMimeData mime;
    // Six refusals and, at the very end, one good file, which shows that the earlier ones do not
    // stop the import. The report is expected in this same order.
    mime.setUrls({urlOf(text), urlOf(folder), urlOf(fifo), urlOf(huge), latin1,
                  QUrl("https://example.com/remote.wav"), urlOf(good)});
    QWidget* card = ownSoundsCard();
    ASSERT_NE(card, nullptr);
    // A drag that can only move is not taken (the file manager would delete the original).
    QDragEnterEvent moveOnly(QPoint(20, 20), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card, &moveOnly);
    EXPECT_FALSE(moveOnly.isAccepted());
    EXPECT_FALSE(pane->dropTargeted());
    // One that may copy is taken as a copy, and outlines the card while it hovers.
    const Qt::DropActions copyOrMove = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(QPoint(20, 20), copyOrMove, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    EXPECT_TRUE(pane->dropTargeted());
    QDragLeaveEvent leave;
    QApplication::sendEvent(card, &leave);
    EXPECT_FALSE(pane->dropTargeted());
    // The leave event has cleared the outline, so the card is entered again for the drop to have a
    // hover to end.
    QApplication::sendEvent(card, &enter);
    EXPECT_TRUE(pane->dropTargeted());
    QDropEvent drop(QPointF(20, 20), copyOrMove, &mime, Qt::LeftButton, Qt::NoModifier);

    // Its 20 s are shorter than the 30 s waited below: a stuck reader is freed in time, and the
    // test fails with a message instead of hanging.
    PipeWatchdog watchdog(fifo, std::chrono::seconds(20));
    QApplication::sendEvent(card, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    EXPECT_FALSE(pane->dropTargeted());
    // The report may come after the drop has returned, so events are processed until it is there.
    ASSERT_TRUE(processEventsUntil([&] { return !pane->ownSoundsMessage().isEmpty(); }, 30000));
    EXPECT_FALSE(watchdog.finish()) << "importing a pipe waited for a writer";

    // One line for each refused entry: seven were dropped and one was good. The loop below indexes
    // six lines, hence the assertion on the size.
    const QStringList lines = pane->ownSoundsMessage().split('\n');
    ASSERT_EQ(lines.size(), 6) << pane->ownSoundsMessage().toStdString();
    const char* says[] = {"\u201Cnotes.txt\u201D is not a supported sound file",
                          "\u201CLoops\u201D is a folder",
                          "\u201Cpipe.wav\u201D is a pipe",
                          "\u201Chuge.wav\u201D was not imported: it is larger than 64 MB",
                          "\u201CCaf\uFFFD.wav\u201D was not imported: its name is not valid UTF-8",
                          "\u201Chttps://example.com/remote.wav\u201D is not a file on this computer"};
    for (int i = 0; i < 6; ++i) EXPECT_THAT(lines[i].toStdString(), HasSubstr(says[i]));
    auto* message = label<NoteText>(pane->ownSoundsMessage());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->tone(), NoteText::Tone::error);
    // File names are part of the message, so markup in a name has to stay text.
    EXPECT_EQ(message->textFormat(), Qt::PlainText);

    // The good file came in: a chip and its trash button, the hint gone.
    EXPECT_THAT(chipNames(), ElementsAre("Flint", "Plain", "Crisp", "Dull", "Good"));
    EXPECT_EQ(chip("Good")->accessibleName(), "Good, Custom sound");
    EXPECT_NE(named<QToolButton>("Remove Good"), nullptr);
    EXPECT_EQ(label(SoundsPane::emptyHint()), nullptr);

    // A later import that goes through clears the report.
    pane->importURLs({urlOf(wav("Other.wav"))});
    // Checked without waiting, so the import must be complete, and the old report cleared, when
    // importURLs() returns.
    EXPECT_TRUE(pane->ownSoundsMessage().isEmpty());
    EXPECT_EQ(label<NoteText>(QString()), nullptr);
}

TEST_F(SoundsPaneTest, RemovingTheCustomSoundInUseSwitchesToTheDefaultFirstThenTrashesIt) {
    makePane();
    pane->importURLs({urlOf(wav("Mine.wav")), urlOf(wav("Spare.wav"))});
    chip("Mine")->click();
    EXPECT_EQ(store->prefs().soundID, "custom/Mine.wav");
    EXPECT_THAT(chipNames(true), ElementsAre("Mine"));

    // Each assignment: the sound id and whether the file was still in the folder then.
    std::vector<std::pair<std::string, bool>> assigned;
    QObject::connect(store.get(), &PrefsStore::prefsAssigned, [&](const Prefs& p) {
        // Looks at the disk during the assignment itself, which is what reveals the order of the
        // two steps.
        assigned.emplace_back(p.soundID, fs::exists(customFolder() / "Mine.wav"));
    });
    named<QToolButton>("Remove Mine")->click();
    // Exactly one assignment, made while the file was still in place. In the reverse order the
    // preferences would for a moment name a sound that is gone.
    EXPECT_THAT(assigned, ElementsAre(std::pair<std::string, bool>("snap/flint", true)));
    EXPECT_FALSE(fs::exists(customFolder() / "Mine.wav"));
    EXPECT_TRUE(fs::exists(trashed("Mine.wav")));
    // The import made a copy, so removing the sound leaves the user's original where it was.
    EXPECT_TRUE(fs::exists(root / "picked" / "Mine.wav"));
    EXPECT_THAT(chipNames(true), ElementsAre("Flint"));
    EXPECT_EQ(chip("Mine"), nullptr);

    // A sound not in use goes without touching the preferences; a failed move is reported.
    fs::create_directories(root / "data");
    // With a plain file in place of the Trash folder no file can be moved into it, so the removal
    // has to fail.
    fs::remove_all(root / "data" / "Trash");
    testing::writeFile(root / "data" / "Trash", "a file where the Trash should be");
    assigned.clear();
    named<QToolButton>("Remove Spare")->click();
    EXPECT_TRUE(assigned.empty());
    // A failed move must leave the sound usable: the file stays and so does its chip.
    EXPECT_TRUE(fs::exists(customFolder() / "Spare.wav"));
    EXPECT_THAT(pane->ownSoundsMessage().toStdString(), HasSubstr("\"Spare.wav\" could not be moved to the Trash"));
    EXPECT_NE(chip("Spare"), nullptr);

    fs::remove(root / "data" / "Trash");
    named<QToolButton>("Remove Spare")->click();
    // The second attempt succeeds and takes the earlier report away.
    EXPECT_TRUE(pane->ownSoundsMessage().isEmpty());
    EXPECT_TRUE(fs::exists(trashed("Spare.wav")));
    // "Mine" and "Spare" are both gone, so the card is back to its empty state.
    EXPECT_NE(label(SoundsPane::emptyHint()), nullptr);
}

TEST_F(SoundsPaneTest, AddFilesOpensQtsChooserInMusicMatchingAnyCaseAndImportsTheChosenFiles) {
    const fs::path music = root / "home" / "Music";
    // One name in capitals and one in lower case, to show that the filter ignores case; the text
    // file must not be listed.
    wav("LOUD.WAV", music);
    wav("quiet.wav", music);
    testing::writeFile(music / "notes.txt", "x");
    makePane();

    QStringList listed;
    QString startedIn;
    // Starts as true, so the test also fails if the driver never gets to see a dialog.
    bool native = true;
    // The click below blocks in the chooser's own event loop. This timer runs inside that loop and
    // tries every 20 ms until the dialog is up and its list is filled.
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
        if (!dialog) return;
        native = dialog->testOption(QFileDialog::DontUseNativeDialog) == false;
        startedIn = dialog->directory().absolutePath();
        // Object names inside Qt's own dialog; a native chooser has no such children to find.
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        if (!view || !view->model()) return;
        // Each attempt reads the list anew, so rows from an earlier, half-loaded one are not
        // counted twice.
        listed.clear();
        for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
            listed << view->model()->index(r, 0, view->rootIndex()).data().toString();
        if (listed.size() < 2) return; // still loading the folder
        driver.stop();
        // Several files are typed as quoted names separated by spaces, the form Qt's dialog uses
        // for a multiple choice.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText("\"LOUD.WAV\" \"quiet.wav\"");
        // accept() is protected in QFileDialog, so it is called by name as a slot.
        QMetaObject::invokeMethod(dialog, "accept"); // as its Open button does
    });
    driver.start();
    // If the driver never gets through, this closes the chooser after 30 s, so that click()
    // returns and the checks fail instead of blocking the run.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w)) d->reject();
    });
    giveUp.start(30000);

    named<QPushButton>(SoundsPane::addFilesTitle())->click(); // returns when the chooser closed
    EXPECT_FALSE(native);
    EXPECT_EQ(startedIn.toStdString(), music.string());
    // Sorted, so the check does not depend on the order in which the view lists files.
    listed.sort();
    EXPECT_THAT(listed, ElementsAre("LOUD.WAV", "quiet.wav"));
    EXPECT_THAT(chipNames(), ElementsAre("Flint", "Plain", "Crisp", "Dull", "LOUD", "quiet"));
}

TEST_F(SoundsPaneTest, ShowFolderCreatesTheFolderAndHandsItToTheFileManager) {
    makePane();
    // Takes the folder away, so the button has to create it before handing it over.
    fs::remove_all(customFolder());
    named<QPushButton>(SoundsPane::showFolderTitle())->click();
    EXPECT_EQ(opener.openedFolders(), QStringList{QString::fromStdString(customFolder().string())});
    EXPECT_TRUE(fs::is_directory(customFolder()));
    EXPECT_TRUE(pane->ownSoundsMessage().isEmpty());

    // From here on the fake refuses to open anything, and the pane has to say so in the card.
    opener.setSucceeds(false);
    named<QPushButton>(SoundsPane::showFolderTitle())->click();
    EXPECT_THAT(pane->ownSoundsMessage().toStdString(), HasSubstr("could not be asked to open"));
}

} // namespace
} // namespace tocka
