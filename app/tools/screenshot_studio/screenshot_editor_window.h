#pragma once
// Every capture opens in an editor window of its own, sized to the picture (within the screen),
// titled "Screenshot — W × H" in points. Closing it with marks that were never copied, saved or
// dragged out (or changed since) asks first: "Save", "Cancel", "Close Without Saving". Closing
// deletes the editor's drag-out folders. Escape closes the window as every tocka window does,
// once the canvas has no selection to let go.
//
// Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QObject>
#include <QPointer>

#include "app/tools/screenshot_studio/screenshot_editor_model.h"

#include <QMessageBox>
#include <QWidget>

namespace tocka {

class ScreenshotEditorView;

class ScreenshotEditorWindow final : public QObject {
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{760, 480};
    static constexpr QSize kMargin{40, 120};

    // Opens and shows an editor for a capture; `toast` (when not empty) is shown at once.
    static ScreenshotEditorWindow* open(const QImage& image, double scale, ScreenshotEditorModel::Services services,
                                       const QString& toast = {});
    // The open editors, oldest first.
    static std::vector<ScreenshotEditorWindow*> openEditors();
    // Before quitting: asks every editor with unsaved marks in turn; `proceed` runs once all
    // agreed (at once when none has any). Cancel in any of them stops the quit.
    static void confirmQuit(std::function<void()> proceed);

    // "Screenshot — 1440 × 900" for a picture of that many points.
    static QString titleFor(const QImage& image, double scale);
    // The content size: the picture plus margins, at least the minimum, at most 0.85 × the room.
    static QSize contentSizeFor(QSizeF picturePoints, QSize room);

    ScreenshotEditorModel& model() { return *model_; }
    QWidget* window() const { return window_; }
    ScreenshotEditorView* view() const { return view_; }
    // The close sheet while it is up.
    QMessageBox* closeSheet() const { return sheet_; }

    // Asks to close: closes at once when nothing is unsaved, else shows the sheet; `decided`
    // gets whether the window closed (after the sheet, when there was one).
    void requestClose(std::function<void(bool closed)> decided = {});

    ~ScreenshotEditorWindow() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ScreenshotEditorWindow(const QImage& image, double scale, ScreenshotEditorModel::Services services);
    void closeForGood();
    void cleanUp();

    std::unique_ptr<ScreenshotEditorModel> model_;
    QPointer<QWidget> window_;
    ScreenshotEditorView* view_ = nullptr;
    QPointer<QMessageBox> sheet_;
    bool closing_ = false;
    std::vector<std::function<void(bool)>> waiting_;
};

} // namespace tocka
