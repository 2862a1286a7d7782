// The screenshot editor model over a scratch settings store and the fake clipboard: undo and
// style, the frame in points and pixels, Save's folder rules (bad folders, numbered names, a
// name taken meanwhile), the file made ahead, drag-out folders and their clean-up.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/tools/screenshot_studio/screenshot_editor_model.h"
#include "core/foundation/defaults_store.h"
#include "platform/fake/fake_clipboard.h"
#include "render/screenshot/screenshot_encoder.h"

namespace tocka {
namespace {

namespace fs = std::filesystem;

// Gives every test a scratch folder holding its settings file, save folders and temporary files.
// The member order matters: the constructor uses dir to make defaults and defaults to make
// settings, and members are initialised in the order they are declared. Models made in one test
// share the settings and the clipboard through pointers, so they must be gone before the fixture
// is.
class EditorModelTest : public ::testing::Test {
protected:
    EditorModelTest()
        : defaults(std::make_shared<DefaultsStore>(dir.filePath("defaults.json").toStdString())),
          settings("screenshot-studio", ScreenshotSettings{}, defaults) {
        settings.update([&](ScreenshotSettings& s) { s.saveFolder = (root() / "shots").string(); });
    }

    fs::path root() const { return fs::path(dir.path().toStdString()); }

    // A null image is replaced by a plain 200 x 100 picture unless blank is set, which lets a test
    // hand over a picture without pixels.
    std::unique_ptr<ScreenshotEditorModel> model(double scale = 1, QImage image = {}, bool blank = false) {
        if (image.isNull() && !blank) {
            image = QImage(200, 100, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
        }
        ScreenshotEditorModel::Services s;
        s.settings = &settings;
        s.clipboard = &clipboard;
        // The time never moves, so every file gets the same base name, here "tocka Screenshot
        // 2026-03-05 at 14.07.09", and name clashes happen on every run.
        s.now = [] { return QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)); };
        s.tempFolder = QString::fromStdString((root() / "tmp").string());
        fs::create_directories(root() / "tmp");
        return std::make_unique<ScreenshotEditorModel>(image, scale, s);
    }

    // Adds a box from (10, 10) to (60, 40) through a single mutate(), which makes one undo step.
    // The id is returned so that the test can find the mark again, as the document holds its own
    // copy.
    static Uuid addBox(ScreenshotEditorModel& m) {
        std::optional<Annotation> box = m.makeAnnotation(AnnotationTool::box, {10, 10});
        box->reshape({10, 10}, {60, 40});
        const Uuid id = box->id;
        m.mutate([&](ScreenshotDocument& d) { d.add(*box); });
        return id;
    }

    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> defaults;
    ToolSettings<ScreenshotSettings> settings;
    FakeClipboard clipboard;
};

TEST_F(EditorModelTest, UndoStyleAndUnsavedWork) {
    auto m = model(0.5);
    // A scale below 1 is raised to 1.
    EXPECT_EQ(m->scale(), 1);
    EXPECT_FALSE(m->hasUnsavedChanges());
    const Uuid box = addBox(*m);
    EXPECT_TRUE(m->canUndo());
    EXPECT_TRUE(m->hasUnsavedChanges());

    // A colour with nothing selected goes to the settings only; with the box selected it is one step.
    m->setColor("#2F5BFF");
    EXPECT_EQ(settings.value().color, "#2F5BFF");
    EXPECT_EQ(m->document().annotation(box)->color, "#FF5A1F");
    m->selectTool(AnnotationTool::select);
    m->setSelection(box);
    m->setColor("#19C39C");
    EXPECT_EQ(m->document().annotation(box)->color, "#19C39C");
    // Undo takes the colour off the mark again, while adding the box remains as the step before
    // it.
    m->undo();
    EXPECT_EQ(m->document().annotation(box)->color, "#FF5A1F");
    m->selectTool(AnnotationTool::box);
    EXPECT_EQ(m->selection(), std::nullopt); // a drawing tool lets the selection go

    m->copy();
    EXPECT_EQ(clipboard.types(), QStringList{QStringLiteral("image/png")});
    // Copying counts as keeping the work, just as saving does.
    EXPECT_FALSE(m->hasUnsavedChanges());
    m->setSelection(box);
    m->deleteSelection();
    EXPECT_TRUE(m->hasUnsavedChanges() == false); // no marks left: nothing to lose
    m->undo();
    EXPECT_FALSE(m->hasUnsavedChanges());         // back to what was copied
    m->undo();
    // This undo removes the box itself, so the selection must not go on naming a mark that no
    // longer exists.
    EXPECT_EQ(m->selection(), std::nullopt);
    EXPECT_TRUE(m->document().annotations.empty());
}

TEST_F(EditorModelTest, FrameInPointsAndPixelsAndHandEditedSettings) {
    // Values that a settings file edited by hand could hold: not a number, an unknown preset name
    // and a shadow far out of range. The model must replace or limit each of them when it is read.
    settings.update([](ScreenshotSettings& s) {
        s.strokePoints = std::numeric_limits<double>::quiet_NaN();
        s.exportPreset = "webp";
        s.frame.shadow = 1e12;
    });
    auto m = model(2);
    EXPECT_EQ(m->strokePoints(), 4);
    EXPECT_EQ(m->currentPreset().id, "original-png");
    m->setFrameValue(ScreenshotEditorModel::FrameField::padding, 50); // no frame: nothing
    EXPECT_FALSE(m->document().frame);
    m->toggleFrame();
    ASSERT_TRUE(m->document().frame);
    EXPECT_EQ(m->document().frame->padding, 192);
    // Settings are in points and the document is in pixels: 60 points at scale 2 make 120. The
    // padding of 192 above is 96 points in the same way.
    EXPECT_EQ(m->document().frame->shadow, 120); // held to the slider's 60 points
    const bool couldUndo = m->canUndo();
    // The changes made between beginGesture() and endGesture() are meant to be undone together, so
    // a dragged slider does not fill the history.
    m->beginGesture();
    m->setFrameValue(ScreenshotEditorModel::FrameField::padding, 50);
    EXPECT_EQ(m->document().frame->padding, 100);
    // The setting keeps the 50 points while the document holds 50 * 2 = 100 pixels.
    EXPECT_EQ(settings.value().frame.padding, 50);
    m->endGesture();
    EXPECT_TRUE(couldUndo && m->canUndo());
    m->undo();
    // One undo goes back to the padding before the gesture and leaves the frame itself on, since
    // switching it on was an earlier step.
    EXPECT_EQ(m->document().frame->padding, 192);
}

TEST_F(EditorModelTest, SaveRefusesBadFoldersAndNeverReplaces) {
    fs::create_directories(root() / "plain");
    std::ofstream(root() / "a-file") << "x";
    // The link's target does not exist, so the link is there but cannot be used as a folder.
    fs::create_symlink(root() / "nowhere", root() / "dangling");
    struct Case {
        std::string folder;
        QString toast;
    };
    for (const Case& c : std::vector<Case>{
             {"", QStringLiteral("Could not save: No folder is chosen for screenshots.")},
             {"relative/shots", QStringLiteral("Could not save: The folder \u201Crelative/shots\u201D is not a full path.")},
             {(root() / "a-file").string(), QStringLiteral("Could not save: \u201C%1\u201D is a file, not a folder.")
                                                 .arg(QString::fromStdString((root() / "a-file").string()))},
             {(root() / "dangling").string(),
              QStringLiteral("Could not save: The folder \u201C%1\u201D is a link to something that is not there.")
                  .arg(QString::fromStdString((root() / "dangling").string()))}}) {
        settings.update([&](ScreenshotSettings& s) { s.saveFolder = c.folder; });
        auto m = model();
        addBox(*m);
        EXPECT_FALSE(m->save()) << c.folder;
        EXPECT_EQ(m->toast(), c.toast) << c.folder;
        // A failed save must not mark the work as kept, or it could be lost without a warning.
        EXPECT_TRUE(m->hasUnsavedChanges()) << c.folder;
    }
    // Looked up in the directory the test runs in, which is where a relative folder would have
    // been created by mistake.
    EXPECT_FALSE(fs::exists("relative"));

    // Two saves in the same second, and a file another program made under the next name.
    settings.update([&](ScreenshotSettings& s) { s.saveFolder = (root() / "plain").string(); });
    const fs::path first = root() / "plain" / "tocka Screenshot 2026-03-05 at 14.07.09.png";
    std::ofstream(root() / "plain" / "tocka Screenshot 2026-03-05 at 14.07.09 2.png") << "theirs";
    // Both models exist before either one saves, so the second can learn that the first name is
    // taken only when it saves. It finds the plain name and number 2 in use and takes 3.
    auto one = model();
    auto two = model();
    EXPECT_TRUE(one->save());
    EXPECT_TRUE(two->save());
    EXPECT_TRUE(fs::exists(first));
    EXPECT_TRUE(fs::exists(root() / "plain" / "tocka Screenshot 2026-03-05 at 14.07.09 3.png"));
    std::ifstream theirs(root() / "plain" / "tocka Screenshot 2026-03-05 at 14.07.09 2.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(theirs), {}), "theirs");
    EXPECT_EQ(two->toast(), QStringLiteral("Saved tocka Screenshot 2026-03-05 at 14.07.09 3.png"));
    // Names with ".tmp-" would be half-finished files left behind in the user's folder.
    for (const auto& entry : fs::directory_iterator(root() / "plain"))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

TEST_F(EditorModelTest, AnUndrawablePictureIsNotSaved) {
    // The failure must be the same whether save() draws the picture itself or packAhead() has
    // already tried and had nothing to draw.
    for (bool ahead : {false, true}) {
        auto m = model(1, QImage(), true); // no pixels: nothing to draw
        if (ahead) m->packAhead();
        EXPECT_FALSE(m->save()) << ahead;
        EXPECT_EQ(m->toast(), QStringLiteral("Could not save: the picture could not be drawn.")) << ahead;
    }
}

// The bytes packed ahead are written only while the picture and the preset are the ones they
// were made for: each saved file equals the current picture drawn and packed afresh.
TEST_F(EditorModelTest, FileMadeAheadServesOnlyThePictureItShows) {
    // The colour depends on the position, so a wrong picture gives different bytes. Red reaches
    // 239 and green 119 * 2 = 238, which both fit in a byte; only the product needs the mask.
    QImage pattern(240, 120, QImage::Format_RGB32);
    for (int y = 0; y < pattern.height(); ++y)
        for (int x = 0; x < pattern.width(); ++x) pattern.setPixel(x, y, qRgb(x, y * 2, (x * y) & 0xFF));
    struct Case {
        const char* change;
        std::function<void(ScreenshotEditorModel&)> apply;
    };
    for (const Case& c : std::vector<Case>{
             {"none", [](ScreenshotEditorModel&) {}},
             {"a box", [](ScreenshotEditorModel& m) { addBox(m); }},
             {"a frame", [](ScreenshotEditorModel& m) { m.toggleFrame(); }},
             {"JPEG", [](ScreenshotEditorModel& m) { m.choosePreset(ExportPreset::all()[4]); }},
         }) {
        // The settings outlive each round's model, so the preset is set back before the next model
        // is made. Each case saves to a folder of its own that does not exist yet, so save() has
        // to create it.
        settings.update([&](ScreenshotSettings& s) {
            s.exportPreset = ExportPreset::original().id;
            s.saveFolder = (root() / c.change).string();
        });
        auto m = model(2, pattern);
        // Must come before the change is applied: in the last three cases the packed bytes are
        // then out of date, and save() has to make new ones.
        m->packAhead();
        c.apply(*m);
        ASSERT_TRUE(m->save()) << c.change;
        const std::optional<QImage> drawn = m->renderImage();
        ASSERT_TRUE(drawn) << c.change;
        // Compared byte for byte, which works because encoding the same picture with the same
        // preset and scale gives the same file.
        const std::optional<QByteArray> expected = ScreenshotEncoder::encode(*drawn, m->currentPreset(), 2);
        ASSERT_TRUE(expected) << c.change;
        ASSERT_TRUE(m->lastSaved()) << c.change;
        QFile file(*m->lastSaved());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.change;
        EXPECT_TRUE(file.readAll() == *expected) << c.change;
        if (std::string(c.change) == "none") {
            ASSERT_TRUE(m->writeDragFile().error.isEmpty());
            QFile dragged(m->tempFiles().back());
            ASSERT_TRUE(dragged.open(QIODevice::ReadOnly));
            EXPECT_TRUE(dragged.readAll() == *expected) << "the drag's file";
        }
    }
    // The preset is picked by its position in the list. If the list were reordered, index 4 might
    // have the original's format and the JPEG case would no longer test a change of format.
    EXPECT_NE(ExportPreset::all()[4].format, ExportPreset::original().format) << "the JPEG case changes the format";
}

TEST_F(EditorModelTest, DragFilesGetPrivateFoldersAndCleanUpFollowsNoLinks) {
    auto m = model();
    addBox(*m);
    const ScreenshotEditorModel::DragFile a = m->writeDragFile();
    const ScreenshotEditorModel::DragFile b = m->writeDragFile();
    ASSERT_TRUE(a.error.isEmpty() && b.error.isEmpty());
    const fs::path folderA = fs::path(a.path.toStdString()).parent_path();
    const fs::path folderB = fs::path(b.path.toStdString()).parent_path();
    EXPECT_NE(folderA, folderB);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(folderA.filename().string().rfind("tocka-screenshots-", 0), 0u);
    // Read, write and enter for the owner and nothing for anyone else, that is mode 0700.
    EXPECT_EQ(fs::status(folderA).permissions() & fs::perms::all, fs::perms::owner_all);
    // Both drags happen at the same fixed time, but with a folder each the file needs no number.
    EXPECT_EQ(fs::path(a.path.toStdString()).filename(), "tocka Screenshot 2026-03-05 at 14.07.09.png");
    EXPECT_TRUE(m->hasUnsavedChanges()); // written for a drag, not yet dropped
    m->dragAccepted();
    EXPECT_FALSE(m->hasUnsavedChanges());

    fs::create_directories(root() / "keep");
    std::ofstream(root() / "keep" / "precious") << "x";
    // The link sits inside a folder that is about to be deleted. The clean-up has to remove the
    // link itself and not walk through it, or the file in "keep" would be deleted too.
    fs::create_directory_symlink(root() / "keep", folderA / "link");
    m->removeTempFiles();
    EXPECT_FALSE(fs::exists(folderA));
    EXPECT_FALSE(fs::exists(folderB));
    EXPECT_TRUE(fs::exists(root() / "keep" / "precious"));
}

} // namespace
} // namespace tocka
