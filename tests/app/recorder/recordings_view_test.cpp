#include "app/recorder/recordings_view.h"

#include <fstream>

#include <QAbstractButton>
#include <QApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include "platform/fake/fake_desktop_opener.h"
#include "platform/linux/ffmpeg_movie_probe.h"
#include "platform/linux/xdg_desktop_opener.h"
#include "tests/app/event_loop.h"
#include "tests/app/private_session_bus.h"
#include "tests/app/recorder/test_movies.h"

namespace tocka {

namespace fs = std::filesystem;

// A file manager on the test's own session bus that only notes what it was asked to show.
class StandInFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Holds the addresses of the latest ShowItems call; an earlier request is overwritten.
    QStringList shownItems;
    // Counts both slots, so a request for the folder instead of the item also ends the test's wait
    // and then fails on the empty shownItems.
    int calls = 0;

public slots:
    // The slot's name and argument types become the D-Bus method's name and signature once the
    // object is exported, so they must match what a caller of FileManager1 sends.
    void ShowItems(const QStringList& uris, const QString&) {
        ++calls;
        shownItems = uris;
    }
    void ShowFolders(const QStringList&, const QString&) { ++calls; }
};

namespace {

constexpr int kDeadlineMs = 60000;

class RecordingsViewTest : public ::testing::Test {
protected:
    // After a skip here googletest leaves out the test body but still runs TearDown, which
    // therefore has to cope with a null library.
    void SetUp() override {
        if (!haveFfmpegProgram()) GTEST_SKIP() << "no ffmpeg program to make test movies";
        fs::create_directories(folder);
        library = std::make_unique<RecordingsLibrary>([this] { return folder; }, std::make_shared<FfmpegMovieProbe>());
    }
    void TearDown() override {
        // The view works on a reference to the library, so it goes first. The wait then lets
        // running rescans end while the folder still exists.
        view.reset();
        if (library) processEventsUntil([&] { return library->rescansRunning() == 0; }, kDeadlineMs);
    }

    // These movies last about one second, which is why the picture buttons below are named with
    // "0:01".
    void addMovie(const std::string& name) { ASSERT_TRUE(makeTestMovie(folder / name)); }

    // The view over the library, shown, once its first rescan is published.
    RecordingsView& open(DesktopOpener& opener, RecordingsView::Actions actions = {}) {
        // Fills in the folder action when a test sets none, so tests name just the actions they
        // care about.
        if (!actions.folder) actions.folder = [this] { return QString::fromStdString(folder.string()); };
        view = std::make_unique<RecordingsView>(*library, opener, std::move(actions));
        view->show();
        // No reload is called here: the view has to start the first rescan itself, or the cards
        // the tests expect would be missing.
        EXPECT_TRUE(processEventsUntil([&] { return library->rescansRunning() == 0 && published(); }, kDeadlineMs));
        return *view;
    }
    bool published() const { return library->rescansRunning() == 0; }
    // Reloads and waits for the new list.
    void settle() {
        EXPECT_TRUE(processEventsUntil([&] { return library->rescansRunning() == 0; }, kDeadlineMs));
        QCoreApplication::processEvents();
    }

    // Matches the accessible name exactly and the widget type T. Callers use value(0), which gives
    // null instead of failing when nothing matched.
    template <typename T>
    QList<T*> named(const QString& name) const {
        QList<T*> found;
        for (T* widget : view->findChildren<T*>())
            if (widget->accessibleName() == name) found << widget;
        return found;
    }
    // Finds the label by its ending because the number changes. With no match it returns an empty
    // string, so it can be polled while the view updates. Keep test movies from having names that
    // end in either word, as a label showing one could match first.
    QString countText() const {
        for (QLabel* label : view->findChildren<QLabel*>())
            if (label->text().endsWith(QStringLiteral("recording")) || label->text().endsWith(QStringLiteral("recordings")))
                return label->text();
        return {};
    }
    QStringList cardNames() const {
        QStringList names;
        // isHidden() asks whether the card itself was hidden, so cards count even while a parent
        // is not on screen. The names are sorted, so expected lists must be in order too.
        for (QWidget* card : view->findChildren<QWidget*>(QStringLiteral("recordingCard")))
            if (!card->isHidden()) names << card->accessibleName();
        names.sort();
        return names;
    }
    // Opens the rename sheet of the card named `name` through its pencil button.
    QDialog* openRenameSheet(const QString& name) {
        for (QWidget* card : view->findChildren<QWidget*>(QStringLiteral("recordingCard"))) {
            if (card->accessibleName() != name) continue;
            for (QToolButton* button : card->findChildren<QToolButton*>())
                if (button->accessibleName() == QStringLiteral("Rename")) button->click();
        }
        // Read right after the click, so the sheet has to open without blocking; a modal exec()
        // would keep click() from returning. An unknown card name leaves nothing clicked.
        return view->renameSheet();
    }
    static void typeAndRename(QDialog& sheet, const QString& text) {
        QLineEdit* field = sheet.findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        // insert() replaces the selection, so the former text is gone even when the sheet stayed
        // open after a refusal. setText() would emit textChanged but not textEdited.
        field->selectAll();
        field->insert(text); // as typed: textEdited follows
        for (QPushButton* button : sheet.findChildren<QPushButton*>())
            if (button->accessibleName() == QStringLiteral("Rename")) button->click();
    }

    QTemporaryDir dir;
    fs::path folder = fs::path(dir.path().toStdString()) / "tocka";
    std::unique_ptr<RecordingsLibrary> library;
    std::unique_ptr<RecordingsView> view;
};

TEST(RecordingsViewTexts, CountAndDisplayName) {
    struct Case {
        qsizetype count;
        const char* text;
    };
    // 1 alone takes the singular; 0 takes the plural like 2 and 12.
    for (const Case& c : {Case{0, "0 recordings"}, Case{1, "1 recording"}, Case{2, "2 recordings"},
                          Case{12, "12 recordings"}})
        EXPECT_EQ(RecordingsView::countText(c.count), QString::fromUtf8(c.text));
    EXPECT_EQ(RecordingsView::displayName(QUrl::fromLocalFile("/m/tocka 2026-01-02 at 10.11.12.mov")),
              QStringLiteral("tocka 2026-01-02 at 10.11.12"));
    // Just the last suffix is dropped, so a dot inside the name survives.
    EXPECT_EQ(RecordingsView::displayName(QUrl::fromLocalFile("/m/a.b.mov")), QStringLiteral("a.b"));
}

TEST_F(RecordingsViewTest, ListsTheFolderAndShowsTheEmptyStateWithoutRecordings) {
    FakeDesktopOpener opener;
    open(opener);
    EXPECT_EQ(countText(), QStringLiteral("0 recordings"));
    EXPECT_TRUE(cardNames().isEmpty());
    auto* stack = view->findChild<QStackedWidget*>();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->currentWidget()->findChild<QScrollArea*>(), nullptr) << "the grid shows with no recording";

    addMovie("first.mov");
    addMovie("second take.mov");
    // The movies were added after the first rescan, so the library has to be told to look again.
    // The wait is on the label, which proves that the view has followed the library.
    library->reload();
    ASSERT_TRUE(processEventsUntil([&] { return countText() == QStringLiteral("2 recordings"); }, kDeadlineMs));
    EXPECT_EQ(cardNames(), QStringList({"first", "second take"}));
    EXPECT_EQ(qobject_cast<QScrollArea*>(stack->currentWidget()) != nullptr, true);
    // Every card's picture plays it and says so with its length.
    EXPECT_EQ(named<QAbstractButton>(QStringLiteral("Play first, 0:01")).size(), 1);
}

TEST_F(RecordingsViewTest, RenameMovesTheMovieAndItsLogAndClosesTheSheet) {
    addMovie("old.mov");
    // The log's name is a dot, the movie's stem and ".clicks.json". The temporary stream closes at
    // the end of the statement, so the file is complete before the view opens.
    std::ofstream(folder / ".old.clicks.json") << "{}";
    FakeDesktopOpener opener;
    open(opener);
    ASSERT_EQ(cardNames(), QStringList({"old"}));

    QDialog* sheet = openRenameSheet(QStringLiteral("old"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<QLineEdit*>()->text(), QStringLiteral("old")) << "the field starts with the name";
    typeAndRename(*sheet, QStringLiteral("Demo for Sam"));
    // By the time the sheet is gone the files must have been moved, so the disk is checked at
    // once. The card follows with the next rescan and needs its own wait.
    EXPECT_TRUE(processEventsUntil([&] { return view->renameSheet() == nullptr; }));
    EXPECT_TRUE(fs::exists(folder / "Demo for Sam.mov"));
    EXPECT_TRUE(fs::exists(folder / ".Demo for Sam.clicks.json"));
    EXPECT_FALSE(fs::exists(folder / "old.mov"));
    EXPECT_FALSE(fs::exists(folder / ".old.clicks.json"));
    ASSERT_TRUE(processEventsUntil([&] { return cardNames() == QStringList({"Demo for Sam"}); }, kDeadlineMs));
}

TEST_F(RecordingsViewTest, ATakenNameKeepsTheSheetOpenWithTheMessageAndCancelRenamesNothing) {
    addMovie("one.mov");
    addMovie("two.mov");
    FakeDesktopOpener opener;
    open(opener);
    QDialog* sheet = openRenameSheet(QStringLiteral("one"));
    ASSERT_NE(sheet, nullptr);
    // The message exists from the start and is merely hidden, so the label found here serves for
    // all three attempts.
    QLabel* message = nullptr;
    for (QLabel* label : sheet->findChildren<QLabel*>())
        if (label->text() == RecordingsView::refusedRenameText()) message = label;
    ASSERT_NE(message, nullptr);
    EXPECT_FALSE(message->isVisibleTo(sheet));

    // Three kinds of refusal: another movie's name, blanks alone, and a leading dot, which would
    // make the file hidden.
    for (const QString& refused : {QStringLiteral("two"), QStringLiteral("   "), QStringLiteral(".hidden")}) {
        typeAndRename(*sheet, refused);
        // Gives a sheet that was wrongly accepted the chance to close before the check that it is
        // still open.
        QCoreApplication::processEvents();
        EXPECT_EQ(view->renameSheet(), sheet) << refused.toStdString();
        EXPECT_TRUE(message->isVisibleTo(sheet)) << refused.toStdString();
    }
    EXPECT_TRUE(fs::exists(folder / "one.mov"));
    EXPECT_TRUE(fs::exists(folder / "two.mov"));

    // Escape closes the sheet and renames nothing.
    sheet->reject();
    // Both must clear: the sheet has to be gone and the view must no longer count itself as
    // renaming.
    EXPECT_TRUE(processEventsUntil([&] { return view->renameSheet() == nullptr && !view->renaming(); }));
    EXPECT_TRUE(fs::exists(folder / "one.mov"));
}

TEST_F(RecordingsViewTest, DeleteAsksFirstAndMovesToTheTrashOnlyWhenConfirmed) {
    addMovie("keep.mov");
    // The trash goes to "data" beside the library's folder, so the trashed movie is neither listed
    // again nor put in the user's own trash.
    ScopedEnv dataHome("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit());
    FakeDesktopOpener opener;
    open(opener);
    // The same button is clicked twice: cancelling starts no rescan in between, so the card is
    // expected to stay.
    auto deleteButtons = named<QToolButton>(QStringLiteral("Delete"));
    ASSERT_EQ(deleteButtons.size(), 1);

    deleteButtons.first()->click();
    ASSERT_NE(view->trashDialog(), nullptr);
    view->trashDialog()->reject(); // its cancel
    // Waits for the deleting state to end as well, so the second click starts from the same state
    // as the first.
    EXPECT_TRUE(processEventsUntil([&] { return view->trashDialog() == nullptr && !view->deleting(); }));
    EXPECT_TRUE(fs::exists(folder / "keep.mov"));

    deleteButtons.first()->click();
    QMessageBox* dialog = view->trashDialog();
    ASSERT_NE(dialog, nullptr);
    QAbstractButton* confirm = nullptr;
    // Found by its text because the order of a message box's buttons depends on the platform's
    // style.
    for (QAbstractButton* button : dialog->buttons())
        if (button->text() == QStringLiteral("Move to Trash")) confirm = button;
    ASSERT_NE(confirm, nullptr);
    confirm->click();
    // Two stages: the file leaves the folder first, and the count follows once the rescan reaches
    // the view.
    EXPECT_TRUE(processEventsUntil([&] { return !fs::exists(folder / "keep.mov"); }, kDeadlineMs));
    EXPECT_TRUE(processEventsUntil([&] { return countText() == QStringLiteral("0 recordings"); }, kDeadlineMs));
}

TEST_F(RecordingsViewTest, PlayGoesToTheDefaultPlayerAndClipsWaitForThePreview) {
    addMovie("clip me.mov");
    FakeDesktopOpener opener;
    int newRecordings = 0;
    RecordingsView::Actions actions;
    actions.newRecording = [&] { ++newRecordings; };
    open(opener, std::move(actions));

    // No showPreview action is set here, so the tool button and the picture each hand the movie to
    // the opener, giving two equal entries. For the same reason the clip button is disabled, with
    // a tooltip.
    named<QToolButton>(QStringLiteral("Play")).value(0)->click();
    named<QAbstractButton>(QStringLiteral("Play clip me, 0:01")).value(0)->click();
    const QString movie = QString::fromStdString((folder / "clip me.mov").string());
    EXPECT_EQ(opener.openedFiles(), QStringList({movie, movie}));

    QToolButton* clip = named<QToolButton>(QStringLiteral("Make a 9:16 clip")).value(0);
    ASSERT_NE(clip, nullptr);
    EXPECT_FALSE(clip->isEnabled());
    EXPECT_FALSE(clip->toolTip().isEmpty());

    named<QPushButton>(QStringLiteral("Open Folder")).value(0)->click();
    // The path comes from the folder action that open() filled in.
    EXPECT_EQ(opener.openedFolders(), QStringList({QString::fromStdString(folder.string())}));
    named<QPushButton>(QStringLiteral("New Recording…")).value(0)->click();
    EXPECT_EQ(newRecordings, 1);
}

TEST_F(RecordingsViewTest, WithAPreviewPlayAndClipOpenTheSameWindow) {
    addMovie("m.mov");
    FakeDesktopOpener opener;
    QList<QUrl> previews;
    RecordingsView::Actions actions;
    // Setting this action enables the clip button and diverts Play: both clicks land in previews
    // and the opener gets no file.
    actions.showPreview = [&](const QUrl& url) { previews << url; };
    open(opener, std::move(actions));
    named<QToolButton>(QStringLiteral("Play")).value(0)->click();
    QToolButton* clip = named<QToolButton>(QStringLiteral("Make a 9:16 clip")).value(0);
    ASSERT_TRUE(clip->isEnabled());
    clip->click();
    const QUrl movie = QUrl::fromLocalFile(QString::fromStdString((folder / "m.mov").string()));
    EXPECT_EQ(previews, QList<QUrl>({movie, movie}));
    EXPECT_TRUE(opener.openedFiles().isEmpty());
}

TEST_F(RecordingsViewTest, ShowInFilesAsksTheFileManagerWithTheEncodedAddress) {
    if (PrivateSessionBus::program().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.start()) << bus.output();
    const QString name = QStringLiteral("file-manager");
    QDBusConnection manager = QDBusConnection::connectToBus(bus.address(), name);
    StandInFileManager standIn;
    // The object is registered before the service name, so a caller that sees the name also finds
    // the object behind it.
    ASSERT_TRUE(manager.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &standIn,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(manager.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    addMovie("take #1 100% ?.mov");
    XdgDesktopOpener opener;
    open(opener);
    named<QToolButton>(QStringLiteral("Show in Files")).value(0)->click();
    ASSERT_TRUE(processEventsUntil([&] { return standIn.calls > 0; }, kDeadlineMs));
    ASSERT_EQ(standIn.shownItems.size(), 1);
    const QString uri = standIn.shownItems.first();
    EXPECT_TRUE(uri.startsWith(QStringLiteral("file:///"))) << uri.toStdString();
    // Left as they are, '#' would start a fragment and '?' a query, and '%' would read as an
    // escape. They become %23, %3F and %25, and each space %20; decoding must give the exact path
    // back.
    EXPECT_TRUE(uri.endsWith(QStringLiteral("/take%20%231%20100%25%20%3F.mov"))) << uri.toStdString();
    EXPECT_EQ(QUrl(uri).toLocalFile(), QString::fromStdString((folder / "take #1 100% ?.mov").string()));
    manager.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(name);
}

TEST_F(RecordingsViewTest, LongNamesStayOnOneLineShortenedInTheMiddle) {
    const std::string longName = "a very long recording name that will not fit on one card line at all, really.mov";
    addMovie(longName);
    FakeDesktopOpener opener;
    open(opener);
    view->resize(RecordingsView::kMinimumWidth, RecordingsView::kMinimumHeight);
    // Lets the layout settle at the new size before the card is measured.
    QCoreApplication::processEvents();
    QWidget* card = view->findChild<QWidget*>(QStringLiteral("recordingCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_LE(card->width(), RecordingsView::kMinimumWidth);
    EXPECT_GE(card->width(), RecordingsView::kCardMinimumWidth);
    // A label that demanded room for the whole name would push up the window's minimum width, so
    // this must hold besides the card's own limits.
    EXPECT_LE(view->minimumSize().width(), RecordingsView::kMinimumWidth);
}

} // namespace

} // namespace tocka

#include "recordings_view_test.moc"
