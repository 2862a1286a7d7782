/*
 * Keeps the state of one screenshot being edited: the base image, a document of marks and an
 * optional frame over it, the selection, the current style and the undo history. Edits build a new
 * document and hand it to setDocument, which tells the canvas and emits changed; mutate adds an
 * undo step to that, while a gesture records one step at its end. Copying renders base and
 * document afresh, while saving and dragging go through packed, which may reuse bytes encoded
 * earlier on a worker thread. The document measures in device pixels and the settings in points,
 * with scale_ converting between them.
 */
#include "app/tools/screenshot_studio/screenshot_editor_model.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include <QDir>

#include "app/tools/screenshot_studio/screenshot_clipboard.h"
#include "core/foundation/atomic_file.h"
#include "core/foundation/uuid.h"
#include "core/foundation/xdg_dirs.h"
#include "core/screenshot/make_annotation.h"
#include "platform/ports/desktop_opener.h"
#include "render/screenshot/screenshot_encoder.h"
#include "render/screenshot/text_metrics.h"

namespace tocka {

namespace {

const QString kNotDrawn = QStringLiteral("the picture could not be drawn.");
const QString kNotEncoded = QStringLiteral("The image could not be encoded.");

// Names carry the time only to the second, so two pictures saved within one second ask for the
// same name; save then falls back to a numbered one.
std::string nameFor(const QDateTime& local, screenshot::ExportFormat format) {
    const QDate d = local.date();
    const QTime t = local.time();
    return ScreenshotNaming::fileName(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), format);
}

QString reasonOf(const AtomicFile::Result& result) {
    QString reason = QString::fromStdString(result.reason);
    if (!reason.isEmpty()) reason[0] = reason[0].toUpper();
    return reason + QLatin1Char('.');
}

// Whole points from 1 to 16: 0.4 rounds to 0 and is raised to 1, 2.5 becomes 3, and 20 is cut to
// 16.
double roundedStroke(double s) { return std::clamp(std::round(s), 1.0, 16.0); }

} // namespace

// A scale below 1, or one that is not a number, fails the comparison and counts as 1. The document
// is sized from base_ because the image parameter has already been moved from; this relies on
// base_ and scale_ being declared before document_.
ScreenshotEditorModel::ScreenshotEditorModel(QImage image, double scale, Services services, QObject* parent)
    : QObject(parent), base_(std::move(image)), scale_(scale >= 1 ? scale : 1.0), services_(std::move(services)),
      document_(ScreenshotDocument::make(base_.width(), base_.height(), scale_)) {
    const ScreenshotSettings settings = settingsValue();
    color_ = settings.color;
    strokePoints_ = settings.effectiveStrokePoints();
    toastTimer_.setSingleShot(true);
    toastTimer_.setInterval(kToastMs);
    connect(&toastTimer_, &QTimer::timeout, this, [this] {
        toast_.reset();
        emit changed();
    });
}

// Destroying a thread that is still joinable ends the program, so closing the editor waits here
// for an encode in progress.
ScreenshotEditorModel::~ScreenshotEditorModel() {
    if (aheadWorker_.joinable()) aheadWorker_.join();
}

ScreenshotSettings ScreenshotEditorModel::settingsValue() const {
    return services_.settings ? services_.settings->value() : ScreenshotSettings{};
}

// The old document is kept until the new one is in place, so the two can be compared. This records
// no undo step; callers that want one use mutate or a gesture. The signal goes out even when
// nothing differs.
void ScreenshotEditorModel::setDocument(ScreenshotDocument document) {
    const ScreenshotDocument previous = std::move(document_);
    document_ = std::move(document);
    documentDidChange(previous);
    emit changed();
}

void ScreenshotEditorModel::documentDidChange(const ScreenshotDocument& previous) {
    if (document_ == previous || !canvas_) return;
    // The flag tells the canvas whether the layout differs too, or only what is drawn inside it.
    canvas_->documentChanged(!(document_.layout(true) == previous.layout(true)));
}

void ScreenshotEditorModel::setSelection(std::optional<Uuid> selection) {
    const std::optional<Uuid> previous = selection_;
    selection_ = std::move(selection);
    selectionDidChange(previous);
    emit changed();
}

void ScreenshotEditorModel::selectionDidChange(const std::optional<Uuid>& previous) {
    if (selection_ == previous) return;
    if (canvas_) canvas_->redraw();
    syncStyleFromSelection();
}

// Makes the style controls show the selected mark's style. Pixels go back to points: a 6 pixel
// line at scale 2 gives 3, and 40 pixel text gives 40 / 2 / 5 = 4. Other kinds of mark pass on
// only their color.
void ScreenshotEditorModel::syncStyleFromSelection() {
    if (!selection_) return;
    const Annotation* mark = document_.annotation(*selection_);
    if (!mark) return;
    // Keeps styleDidChange from writing the style back into the mark it was just read from. Text
    // made with stroke 1 at scale 1 has the minimum size of 14, reads back as 3, and would
    // otherwise grow to 15 and leave an undo step merely by being selected.
    syncingStyle_ = true;
    setColor(mark->color);
    if (mark->is<ArrowMark>() || mark->is<BoxMark>() || mark->is<StepMark>())
        setStrokePoints(roundedStroke(mark->lineWidth / scale_));
    else if (const auto* text = std::get_if<TextMark>(&mark->shape))
        setStrokePoints(roundedStroke(text->fontSize / scale_ / 5));
    syncingStyle_ = false;
}

void ScreenshotEditorModel::setColor(std::string color) {
    if (color == color_) return;
    color_ = std::move(color);
    styleDidChange();
    emit changed();
}

void ScreenshotEditorModel::setStrokePoints(double points) {
    if (points == strokePoints_) return;
    strokePoints_ = points;
    styleDidChange();
    emit changed();
}

// The settings are written before the guard below, so the style of a selected mark also becomes
// the remembered one. Only a change not caused by selecting goes on to the mark itself.
void ScreenshotEditorModel::styleDidChange() {
    if (services_.settings) {
        services_.settings->update([&](ScreenshotSettings& s) { s.color = color_; });
        services_.settings->update([&](ScreenshotSettings& s) { s.strokePoints = strokePoints_; });
    }
    if (syncingStyle_ || !selection_ || !document_.annotation(*selection_)) return;
    const std::string color = color_;
    // Text is five times the stroke but at least 14 points: at scale 2, stroke 2 gives 28 pixels
    // and stroke 4 gives 40.
    const double fontSize = std::max(strokePoints_ * 5, 14.0) * scale_;
    const double lineWidth = strokePoints_ * scale_;
    const Uuid id = *selection_;
    mutate([&](ScreenshotDocument& doc) {
        doc.update(id, [&](Annotation& mark) {
            mark.color = color;
            if (auto* text = std::get_if<TextMark>(&mark.shape)) text->fontSize = fontSize;
            else if (mark.is<ArrowMark>() || mark.is<BoxMark>() || mark.is<StepMark>()) mark.lineWidth = lineWidth;
        });
    });
    // Comes after mutate, so the canvas refreshes its text field from the mark's new style.
    if (canvas_) canvas_->refreshTextField();
}

void ScreenshotEditorModel::setEditingText(bool editing) {
    if (editing == editingText_) return;
    editingText_ = editing;
    emit changed();
}

std::optional<Annotation> ScreenshotEditorModel::makeAnnotation(AnnotationTool tool, ShotPoint p) const {
    NewMarkStyle style{color_, strokePoints_, scale_, services_.ripple ? services_.ripple() : RippleSettings{}};
    return tocka::makeAnnotation(tool, p, document_, style);
}

// Text editing ends first, while the old tool and selection still stand. Choosing the select tool
// keeps the selection; any other tool drops it.
void ScreenshotEditorModel::selectTool(AnnotationTool tool) {
    if (canvas_) canvas_->endTextEditing(true);
    tool_ = tool;
    if (tool != AnnotationTool::select) setSelection(std::nullopt);
    emit changed();
}

void ScreenshotEditorModel::deleteSelection() {
    if (!selection_) return;
    const Uuid id = *selection_;
    mutate([&](ScreenshotDocument& doc) { doc.remove(id); });
    setSelection(std::nullopt);
}

// The edit works on a copy, and the earlier document is recorded only if the result differs, so an
// edit that changes nothing leaves no empty undo step.
void ScreenshotEditorModel::mutate(const std::function<void(ScreenshotDocument&)>& edit) {
    const ScreenshotDocument before = document_;
    ScreenshotDocument next = document_;
    edit(next);
    setDocument(std::move(next));
    if (!(document_ == before)) undoStack_.record(before);
    refreshHistoryFlags();
}

void ScreenshotEditorModel::refreshHistoryFlags() {
    const bool undo = undoStack_.canUndo(), redo = undoStack_.canRedo();
    // The signal is sent only when a flag flips, since the document change has already sent its
    // own.
    if (undo == canUndo_ && redo == canRedo_) return;
    canUndo_ = undo;
    canRedo_ = redo;
    emit changed();
}

// Turns everything since the gesture began into one undo step. A gesture that ends where it
// started leaves none, and a call without a gesture only refreshes the flags.
void ScreenshotEditorModel::endGesture() {
    if (gestureStart_ && !(document_ == *gestureStart_)) undoStack_.record(*gestureStart_);
    gestureStart_.reset();
    refreshHistoryFlags();
}

// Puts back the document from the start of the gesture without recording anything, so the history
// stays as it was.
void ScreenshotEditorModel::cancelGesture() {
    if (gestureStart_) setDocument(*gestureStart_);
    gestureStart_.reset();
}

void ScreenshotEditorModel::undo() {
    // Ending text editing may still change the document, so it has to happen before document_ is
    // handed to the undo stack as the current state.
    if (canvas_) canvas_->endTextEditing(true);
    std::optional<ScreenshotDocument> state = undoStack_.undo(document_);
    if (!state) return;
    setDocument(std::move(*state));
    // The restored document may not contain the selected mark, for example after undoing its
    // creation, and the selection must not keep naming it.
    if (selection_ && !document_.annotation(*selection_)) setSelection(std::nullopt);
    refreshHistoryFlags();
}

void ScreenshotEditorModel::redo() {
    if (canvas_) canvas_->endTextEditing(true);
    std::optional<ScreenshotDocument> state = undoStack_.redo(document_);
    if (!state) return;
    setDocument(std::move(*state));
    if (selection_ && !document_.annotation(*selection_)) setSelection(std::nullopt);
    refreshHistoryFlags();
}

// Removes the frame, or adds the one from the settings converted to pixels: a stored padding of 32
// becomes 64 at scale 2. Either way it is one undo step.
void ScreenshotEditorModel::toggleFrame() {
    const BackgroundFrame stored = settingsValue().effectiveFrame();
    const double s = scale_;
    mutate([&](ScreenshotDocument& doc) {
        if (doc.frame) {
            doc.frame.reset();
            return;
        }
        BackgroundFrame frame = stored;
        frame.padding *= s;
        frame.cornerRadius *= s;
        frame.shadow *= s;
        doc.frame = frame;
    });
}

// The callback sees pixels; the settings get the same frame in points, so 64 pixels of padding at
// scale 2 is remembered as 32 and fits a screenshot of another scale. Without a frame nothing
// happens, and the change goes straight to setDocument without an undo step.
void ScreenshotEditorModel::changeFrame(const std::function<void(BackgroundFrame&)>& change) {
    if (!document_.frame) return;
    ScreenshotDocument next = document_;
    change(*next.frame);
    BackgroundFrame inPoints = *next.frame;
    inPoints.padding /= scale_;
    inPoints.cornerRadius /= scale_;
    inPoints.shadow /= scale_;
    setDocument(std::move(next));
    if (services_.settings) services_.settings->update([&](ScreenshotSettings& s) { s.frame = inPoints; });
}

void ScreenshotEditorModel::setFrameFill(BackgroundFrame::Fill fill) {
    changeFrame([&](BackgroundFrame& f) { f.fill = fill; });
}

void ScreenshotEditorModel::applyFrameColors(BackgroundFrame::Fill fill, const std::string& color1,
                                             const std::string& color2) {
    changeFrame([&](BackgroundFrame& f) {
        f.fill = fill;
        f.color1 = color1;
        f.color2 = color2;
    });
}

// Takes points, as the settings do: 20 at scale 1.5 is put in the document as 30 pixels, and
// changeFrame divides it back for storage.
void ScreenshotEditorModel::setFrameValue(FrameField field, double points) {
    const double pixels = points * scale_;
    changeFrame([&](BackgroundFrame& f) {
        switch (field) {
        case FrameField::padding: f.padding = pixels; break;
        case FrameField::cornerRadius: f.cornerRadius = pixels; break;
        case FrameField::shadow: f.shadow = pixels; break;
        }
    });
}

void ScreenshotEditorModel::setFrameColor(FrameColor field, const std::string& hex) {
    changeFrame([&](BackgroundFrame& f) { (field == FrameColor::color1 ? f.color1 : f.color2) = hex; });
}

// The copies are made when a redaction mark is first met and then kept. They depend on the base
// image and scale alone, so editing the marks does not outdate them. The result is null until they
// have been made.
const RedactionImages* ScreenshotEditorModel::redactionEffects() {
    const bool needed = std::any_of(document_.annotations.begin(), document_.annotations.end(),
                                    [](const Annotation& m) { return m.is<RedactMark>(); });
    if (needed && !effects_) effects_ = RedactionImages::make(base_, scale_);
    return effects_ ? &*effects_ : nullptr;
}

std::optional<QImage> ScreenshotEditorModel::renderImage() {
    // Has to come before redactionEffects and the rendering, both of which read the document that
    // ending the text may change.
    if (canvas_) canvas_->endTextEditing(true);
    const RedactionImages* effects = redactionEffects();
    // Without copies (no redaction) the renderer has nothing to make either.
    static const RedactionImages kNone;
    return ScreenshotRenderer::render(base_, document_, effects ? effects : &kNone, {});
}

const ExportPreset& ScreenshotEditorModel::currentPreset() const { return settingsValue().effectivePreset(); }

void ScreenshotEditorModel::choosePreset(const ExportPreset& preset) {
    if (services_.settings) services_.settings->update([&](ScreenshotSettings& s) { s.exportPreset = preset.id; });
    emit changed();
}

// Does not use packed, because the clipboard gets PNG whatever the preset's format. The document
// counts as exported only after the clipboard has accepted the picture.
void ScreenshotEditorModel::copy() {
    const std::optional<QImage> image = renderImage();
    if (!image || !services_.clipboard ||
        !copyScreenshotToClipboard(*services_.clipboard, *image, currentPreset(), scale_)) {
        showToast(QStringLiteral("Could not copy the image"));
        return;
    }
    markExported();
    showToast(QStringLiteral("Copied to the clipboard"));
}

QString ScreenshotEditorModel::saveFolder(QString* error) const {
    QString folder = QString::fromStdString(settingsValue().saveFolder).trimmed();
    // Only the user's own home is expanded: "~/Pictures" keeps "/Pictures" after the home path,
    // while "~name/x" stays as it is and is refused below as not a full path. An empty result
    // means failure, with the reason in error if one was passed.
    if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/")))
        folder = QString::fromStdString(XdgDirs::home().string()) + folder.mid(1);
    if (folder.isEmpty()) {
        if (error) *error = QStringLiteral("No folder is chosen for screenshots.");
        return {};
    }
    if (!QDir::isAbsolutePath(folder)) {
        if (error) *error = QStringLiteral("The folder \u201C%1\u201D is not a full path.").arg(folder);
        return {};
    }
    return QDir::cleanPath(folder);
}

// Encodes the picture in the background while it has no marks, so a later save or drag can be
// quick. It runs at most once: ahead_ stays set, which also keeps a second thread from being
// assigned over one not yet joined.
void ScreenshotEditorModel::packAhead() {
    if (ahead_ || !document_.annotations.empty()) return;
    const ExportPreset preset = currentPreset();
    // The task captures its own copies of the image, document, preset and scale, so the worker
    // reads no members while the main thread goes on editing.
    std::packaged_task<std::optional<QByteArray>()> task([image = base_, document = document_, preset, scale = scale_] {
        static const RedactionImages kNoCopies; // no marks: nothing to redact
        const std::optional<QImage> drawn = ScreenshotRenderer::render(image, document, &kNoCopies, {});
        return drawn ? ScreenshotEncoder::encode(*drawn, preset, scale) : std::nullopt;
    });
    // The future must be taken before the task is moved into the thread.
    ahead_ = PackedAhead{document_, preset, task.get_future().share()};
    aheadWorker_ = std::thread(std::move(task));
}

std::variant<QByteArray, QString> ScreenshotEditorModel::packed(const ExportPreset& preset) {
    if (canvas_) canvas_->endTextEditing(true);
    // The early bytes serve only if document and preset are still equal to those they were made
    // from. The wait blocks until the worker is done; if it failed, the picture is rendered again
    // here, which also yields the message to show.
    if (ahead_ && ahead_->document == document_ && ahead_->preset == preset)
        if (std::optional<QByteArray> bytes = ahead_->bytes.get()) return *std::move(bytes);
    const std::optional<QImage> image = renderImage();
    if (!image) return kNotDrawn;
    std::optional<QByteArray> data = ScreenshotEncoder::encode(*image, preset, scale_);
    if (!data) return kNotEncoded;
    return *std::move(data);
}

bool ScreenshotEditorModel::save() {
    const ExportPreset preset = currentPreset();
    auto fail = [this](const QString& reason) {
        showToast(QStringLiteral("Could not save: ") + reason);
        return false;
    };
    const std::variant<QByteArray, QString> made = packed(preset);
    if (const QString* why = std::get_if<QString>(&made)) return fail(*why);
    const QByteArray& bytes = std::get<QByteArray>(made);
    QString why;
    const QString folder = saveFolder(&why);
    if (folder.isEmpty()) return fail(why);
    const std::filesystem::path path = folder.toStdString();
    struct stat st {};
    // lstat sees the link itself and stat what it points to, so success of the first and failure
    // of the second means a dangling link. It is told apart here to give a clearer message than
    // creating the folder would.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0)
        return fail(QStringLiteral("The folder \u201C%1\u201D is a link to something that is not there.").arg(folder));
    // A folder that does not exist passes this check and is created next.
    if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        return fail(QStringLiteral("\u201C%1\u201D is a file, not a folder.").arg(folder));
    const std::string created = XdgDirs::createDirectory(path, 0755);
    if (!created.empty()) return fail(QString::fromStdString(created));

    const QDateTime now = services_.now ? services_.now() : QDateTime::currentDateTime();
    const std::string first = nameFor(now, preset.format);
    std::string taken;
    // The first attempt uses the plain name and later ones a numbered form of it. The name that
    // was finally used comes back in taken, which is why the toast and lastSaved_ rely on that and
    // not on first.
    const AtomicFile::Result written = AtomicFile::writeNew(
        path,
        [&](int attempt) { return attempt == 1 ? first : ScreenshotNaming::numberedName(first, attempt); },
        std::string_view(bytes.constData(), std::size_t(bytes.size())), 0644, &taken);
    if (!written.ok) return fail(reasonOf(written));
    const QString file = QString::fromStdString(taken);
    lastSaved_ = QDir(folder).filePath(file);
    markExported();
    showToast(QStringLiteral("Saved ") + file);
    return true;
}

// Returns either a path or a message, with the other left empty. A drag does not mark the document
// as exported, so unsaved changes stay unsaved.
ScreenshotEditorModel::DragFile ScreenshotEditorModel::writeDragFile() {
    const ExportPreset preset = currentPreset();
    const std::variant<QByteArray, QString> made = packed(preset);
    if (const QString* why = std::get_if<QString>(&made)) return {{}, *why};
    const QByteArray& bytes = std::get<QByteArray>(made);
    const QString root = services_.tempFolder.isEmpty() ? QDir::tempPath() : services_.tempFolder;
    // A new private folder: mkdir alone, so a folder or link planted under that name fails
    // instead of being used.
    QString folder;
    for (int attempt = 0; attempt < 5 && folder.isEmpty(); ++attempt) {
        const QString candidate = QDir(root).filePath(QStringLiteral("tocka-screenshots-") +
                                                      QString::fromStdString(Uuid::random().text()));
        if (::mkdir(candidate.toLocal8Bit().constData(), 0700) == 0) folder = candidate;
        else if (errno != EEXIST) return {{}, QString::fromLocal8Bit(std::strerror(errno))};
    }
    if (folder.isEmpty()) return {{}, QStringLiteral("No private folder could be made for the image.")};
    const std::string name = nameFor(services_.now ? services_.now() : QDateTime::currentDateTime(), preset.format);
    const QString path = QDir(folder).filePath(QString::fromStdString(name));
    // Noted before writing, so that removeTempFiles also clears the folder when the write fails.
    tempFiles_.push_back(path);
    const AtomicFile::Result written =
        AtomicFile::write(path.toStdString(), std::string_view(bytes.constData(), std::size_t(bytes.size())), 0600);
    if (!written.ok) return {{}, reasonOf(written)};
    return {path, {}};
}

// Deletes the whole parent folder of each file, which is right only because writeDragFile gives
// every file a folder of its own. A failure is ignored so the remaining folders are still tried.
void ScreenshotEditorModel::removeTempFiles() {
    for (const QString& file : tempFiles_) {
        std::error_code ignored;
        // remove_all never follows links: a link put in the folder's place goes, not its target.
        std::filesystem::remove_all(std::filesystem::path(file.toStdString()).parent_path(), ignored);
    }
    tempFiles_.clear();
}

void ScreenshotEditorModel::revealLastSaved() {
    if (lastSaved_ && services_.opener) services_.opener->revealItems({*lastSaved_});
}

// A picture without marks never counts as unsaved, even with a frame. Once there are marks the
// whole document is compared, so changing the frame after a save counts, and undoing back to the
// saved state clears it.
bool ScreenshotEditorModel::hasUnsavedChanges() const {
    if (document_.annotations.empty()) return false;
    return !exported_ || !(*exported_ == document_);
}

void ScreenshotEditorModel::markExported() {
    exported_ = document_;
    emit changed();
}

void ScreenshotEditorModel::showToast(const QString& text) {
    toast_ = text;
    // Starting a running timer restarts it, so a new message gets its full time even if it
    // replaces another.
    toastTimer_.start();
    emit changed();
}

} // namespace tocka
