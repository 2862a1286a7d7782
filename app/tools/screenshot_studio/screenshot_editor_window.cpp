/*
 * Gives each capture a window of its own and takes it from creation to deletion. open() builds an
 * editor around its model, shows the window and adds the editor to a list shared by the whole
 * process. A close, whether it starts at the window or in requestClose(), goes through if nothing
 * is unsaved and otherwise waits for the answer to a sheet. When the window is destroyed,
 * cleanUp() takes the editor off the list and schedules its deletion, so nobody else has to free
 * it. confirmQuit() chains the same close requests, one editor after another.
 */
#include "app/tools/screenshot_studio/screenshot_editor_window.h"

#include <cmath>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QUuid>

#include "app/shell/window_registry.h"
#include "app/tools/screenshot_studio/screenshot_canvas.h"
#include "app/tools/screenshot_studio/screenshot_editor_view.h"

namespace tocka {

namespace {

// Holds guarded pointers in the order the editors were opened. An entry can turn null before
// cleanUp() removes it, so readers go through openEditors(), which skips those.
std::vector<QPointer<ScreenshotEditorWindow>>& editors() {
    static std::vector<QPointer<ScreenshotEditorWindow>> open;
    return open;
}

constexpr double kRoomShare = 0.85;
// Stands in for the screen's free area when there is no primary screen. With the 0.85 share it
// limits the content to 1040 × 650.
constexpr QSize kNoScreenRoom{1224, 765};

} // namespace

// A scale below 1 counts as 1, which also keeps a zero out of the division. 2880 × 1800 pixels at
// scale 2 read "1440 × 900"; a fraction is cut off, so 1001 pixels become 500.
QString ScreenshotEditorWindow::titleFor(const QImage& image, double scale) {
    const double s = scale >= 1 ? scale : 1.0;
    return QStringLiteral("Screenshot \u2014 %1 \u00D7 %2")
        .arg(static_cast<long long>(image.width() / s))
        .arg(static_cast<long long>(image.height() / s));
}

// Each side is worked out by itself, and the room has the last word, even over the minimum. A 1440
// × 900 picture in a 1920 × 1080 room wants 1480 × 1020 and gets 1480 × 918. In a room 800 wide
// the width is 680, although the minimum is 760.
QSize ScreenshotEditorWindow::contentSizeFor(QSizeF picture, QSize room) {
    auto side = [](double pictureSide, int margin, int minimum, int roomSide) {
        return int(std::min(double(roomSide) * kRoomShare, std::max(double(minimum), pictureSide + margin)));
    };
    return {side(picture.width(), kMargin.width(), kMinimumSize.width(), room.width()),
            side(picture.height(), kMargin.height(), kMinimumSize.height(), room.height())};
}

// The caller gets a pointer but not ownership: the editor deletes itself after its window is gone,
// so a pointer kept for longer belongs in a QPointer.
ScreenshotEditorWindow* ScreenshotEditorWindow::open(const QImage& image, double scale,
                                                     ScreenshotEditorModel::Services services, const QString& toast) {
    auto* editor = new ScreenshotEditorWindow(image, scale, std::move(services));
    editors().emplace_back(editor);
    if (!toast.isEmpty()) editor->model().showToast(toast);
    return editor;
}

ScreenshotEditorWindow::ScreenshotEditorWindow(const QImage& image, double scale, ScreenshotEditorModel::Services services)
    : model_(std::make_unique<ScreenshotEditorModel>(image, scale, std::move(services))) {
    // Saving the capture as it is (the usual case) finds its file made: packed on a worker while
    // the window is built and shown.
    model_->packAhead();
    const double s = model_->scale();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize room = screen ? screen->availableGeometry().size() : kNoScreenRoom;
    const QSize size = contentSizeFor(QSizeF(image.width() / s, image.height() / s), room);
    const QString identifier = QStringLiteral("screenshot-editor-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    ScreenshotEditorModel* model = model_.get();
    ScreenshotEditorView* view = nullptr;
    // The factory writes to the local `view` by reference, so show() has to run it before
    // returning. The fresh UUID keeps this window's identifier apart from those of other editors.
    window_ = WindowManager::shared().show(identifier, titleFor(image, scale), size, true, [model, &view]() -> QWidget* {
        view = new ScreenshotEditorView(*model);
        return view;
    });
    view_ = view;
    window_->setMinimumSize(WindowManager::fittedContentSize(QSize(720, 420)));
    // The filter sees the window's close event before the window does, which is what lets it hold
    // the close back.
    window_->installEventFilter(this);
    connect(window_, &QObject::destroyed, this, [this] { cleanUp(); });
    if (view_ && view_->canvas()) view_->canvas()->setFocus();
}

ScreenshotEditorWindow::~ScreenshotEditorWindow() = default;

std::vector<ScreenshotEditorWindow*> ScreenshotEditorWindow::openEditors() {
    std::vector<ScreenshotEditorWindow*> out;
    for (const auto& editor : editors())
        if (editor) out.push_back(editor.data());
    return out;
}

// With unsaved changes the event is ignored and swallowed, so the window stays open while
// requestClose() asks. closing_ marks a close that is already decided; without it the close() in
// closeForGood() would be questioned again.
bool ScreenshotEditorWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Close && !closing_) {
        // Text still being typed counts before the question.
        if (ScreenshotCanvas* canvas = view_ ? view_->canvas() : nullptr) canvas->endTextEditing(true);
        if (model_->hasUnsavedChanges()) {
            event->ignore();
            requestClose();
            return true;
        }
        closing_ = true;
    }
    return QObject::eventFilter(watched, event);
}

// The callback is stored before anything is decided, so every path answers it the same way. A
// second request while the sheet is up only raises the sheet, and both callbacks then get the one
// answer.
void ScreenshotEditorWindow::requestClose(std::function<void(bool)> decided) {
    if (decided) waiting_.push_back(std::move(decided));
    if (ScreenshotCanvas* canvas = view_ ? view_->canvas() : nullptr) canvas->endTextEditing(true);
    if (!model_->hasUnsavedChanges()) {
        closeForGood();
        return;
    }
    if (sheet_) {
        sheet_->raise();
        return;
    }
    // confirmQuit() may ask about a window that lies behind others, so it is brought forward
    // before its question appears.
    window_->show();
    window_->raise();
    window_->activateWindow();
    auto* sheet = new QMessageBox(QMessageBox::Warning, QStringLiteral("Close without copying or saving?"),
                                  QStringLiteral("Your annotations will be lost."), QMessageBox::NoButton, window_);
    sheet->setTextFormat(Qt::PlainText);
    sheet->setWindowModality(Qt::WindowModal);
    // The sheet frees itself when closed, and the guarded sheet_ then turns null, so the next
    // request builds a new one.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setAccessibleName(QStringLiteral("Close without copying or saving?"));
    QPushButton* save = sheet->addButton(QStringLiteral("Save"), QMessageBox::AcceptRole);
    QPushButton* cancel = sheet->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* discard = sheet->addButton(QStringLiteral("Close Without Saving"), QMessageBox::DestructiveRole);
    sheet->setDefaultButton(save);
    sheet->setEscapeButton(cancel);
    sheet_ = sheet;
    QPointer<ScreenshotEditorWindow> self(this);
    connect(sheet, &QMessageBox::buttonClicked, this, [self, save, discard](QAbstractButton* clicked) {
        if (!self) return;
        if (clicked == discard) {
            self->closeForGood();
            return;
        }
        if (clicked == save && self->model_->save() && !self->model_->hasUnsavedChanges()) {
            self->closeForGood();
            return;
        }
        // Cancel, or a save that failed (its toast says why): the window stays.
        auto waiting = std::move(self->waiting_);
        // The callbacks were moved out before they run, so one that asks to close again adds to a
        // fresh list and not to the one being walked.
        self->waiting_.clear();
        for (auto& decided : waiting) decided(false);
    });
    sheet->open();
}

// closing_ has to be set before close(), or the event filter could ask again. The callbacks run
// from a local list after close(), so they no longer depend on the member.
void ScreenshotEditorWindow::closeForGood() {
    if (!window_) return;
    closing_ = true;
    if (ScreenshotCanvas* canvas = view_ ? view_->canvas() : nullptr) canvas->endTextEditing(false);
    auto waiting = std::move(waiting_);
    waiting_.clear();
    window_->close();
    for (auto& decided : waiting) decided(true);
}

// Runs when the window reports its destruction. The model lets go of the canvas and view_ is
// cleared, since both are plain pointers. Deletion is deferred because this is still inside a slot
// of the editor itself.
void ScreenshotEditorWindow::cleanUp() {
    model_->setCanvas(nullptr);
    model_->removeTempFiles();
    view_ = nullptr;
    auto& open = editors();
    std::erase_if(open, [this](const QPointer<ScreenshotEditorWindow>& e) { return e.isNull() || e.data() == this; });
    deleteLater();
}

// With A, B and C unsaved, A is asked first and B only once A has closed. Cancel in B ends the
// chain: C is not asked, `proceed` does not run, and A stays closed.
void ScreenshotEditorWindow::confirmQuit(std::function<void()> proceed) {
    std::vector<QPointer<ScreenshotEditorWindow>> unsaved;
    for (ScreenshotEditorWindow* editor : openEditors())
        if (editor->model().hasUnsavedChanges()) unsaved.emplace_back(editor);
    auto queue = std::make_shared<std::vector<QPointer<ScreenshotEditorWindow>>>(std::move(unsaved));
    auto next = std::make_shared<std::function<void()>>();
    *next = [queue, next, proceed = std::move(proceed)]() {
        while (!queue->empty() && !queue->front()) queue->erase(queue->begin());
        if (queue->empty()) {
            proceed();
            return;
        }
        // The editor leaves the queue before it is asked, because its answer may come at once and
        // start the next step from inside requestClose(). One that was saved while it waited
        // closes without a question.
        QPointer<ScreenshotEditorWindow> editor = queue->front();
        queue->erase(queue->begin());
        editor->requestClose([next](bool closed) {
            if (closed) (*next)();
        });
    };
    (*next)();
}

} // namespace tocka
