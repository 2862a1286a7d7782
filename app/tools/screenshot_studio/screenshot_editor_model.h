#pragma once
// The editing core of one screenshot editor window: the captured image, the document drawn over
// it, the tool, the selection, the colour and stroke of new marks, the undo history, the toast
// and what was last exported. The canvas and the editor view drive it; it renders the picture
// for Copy, Save and drag-out, writes the user's colour, stroke and frame back into the studio's
// settings, and tells the window whether closing would lose work.
//
// Sizes the user picks are points; the document is in pixels of the capture (× `scale`).
// Main thread only.

#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "app/tools/tool_settings.h"
#include "core/click/ripple_look.h"
#include "core/screenshot/screenshot_settings.h"
#include "core/screenshot/undo_stack.h"
#include "render/screenshot/screenshot_renderer.h"

namespace tocka {

class Clipboard;
class DesktopOpener;

// What the model asks of its canvas (the canvas registers itself).
class EditorCanvasHooks {
public:
    virtual ~EditorCanvasHooks() = default;
    // Ends an inline text edit, keeping its text when `commit`.
    virtual void endTextEditing(bool commit) = 0;
    // The document changed; its layout (frame) too when `layoutChanged`.
    virtual void documentChanged(bool layoutChanged) = 0;
    // The colour or stroke changed while a text is being typed.
    virtual void refreshTextField() = 0;
    virtual void redraw() = 0;
};

class ScreenshotEditorModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kUndoLimit = 100;
    static constexpr int kToastMs = 3000;

    struct Services {
        ToolSettings<ScreenshotSettings>* settings = nullptr;
        Clipboard* clipboard = nullptr;
        DesktopOpener* opener = nullptr;
        std::function<RippleSettings()> ripple;  // the click ripple's look, for ripple marks
        std::function<QDateTime()> now;          // local time, for file names
        QString tempFolder;                      // where drag-out folders go ($TMPDIR)
    };

    enum class FrameField { padding, cornerRadius, shadow };
    enum class FrameColor { color1, color2 };

    ScreenshotEditorModel(QImage image, double scale, Services services, QObject* parent = nullptr);
    ~ScreenshotEditorModel() override;

    const QImage& base() const { return base_; }
    double scale() const { return scale_; }

    const ScreenshotDocument& document() const { return document_; }
    // Assigns the document (the canvas does during a gesture, recording nothing).
    void setDocument(ScreenshotDocument document);
    AnnotationTool tool() const { return tool_; }
    const std::optional<Uuid>& selection() const { return selection_; }
    void setSelection(std::optional<Uuid> selection);
    const std::string& color() const { return color_; }
    void setColor(std::string color);
    double strokePoints() const { return strokePoints_; }
    void setStrokePoints(double points);
    bool canUndo() const { return canUndo_; }
    bool canRedo() const { return canRedo_; }
    bool isEditingText() const { return editingText_; }
    void setEditingText(bool editing);
    const std::optional<QString>& toast() const { return toast_; }
    const std::optional<QString>& lastSaved() const { return lastSaved_; }

    // The running gesture's starting document.
    const std::optional<ScreenshotDocument>& gestureStart() const { return gestureStart_; }
    void beginGesture() { gestureStart_ = document_; }

    void setCanvas(EditorCanvasHooks* canvas) { canvas_ = canvas; }
    EditorCanvasHooks* canvas() const { return canvas_; }

    // A new mark of the tool at p (pixels), not added; none for select and text.
    std::optional<Annotation> makeAnnotation(AnnotationTool tool, ShotPoint p) const;
    void selectTool(AnnotationTool tool);
    void deleteSelection();
    // One undo step when the edit changed the document.
    void mutate(const std::function<void(ScreenshotDocument&)>& edit);
    void endGesture();
    void cancelGesture();
    void undo();
    void redo();

    void toggleFrame();
    void setFrameFill(BackgroundFrame::Fill fill);
    void applyFrameColors(BackgroundFrame::Fill fill, const std::string& color1, const std::string& color2);
    void setFrameValue(FrameField field, double points);
    void setFrameColor(FrameColor field, const std::string& hex);

    // The blurred and pixelated copies, made the first time a redaction needs them.
    const RedactionImages* redactionEffects();
    // The finished picture (frame and marks); none when it cannot be drawn.
    std::optional<QImage> renderImage();
    const ExportPreset& currentPreset() const;
    // The preset used by Save and drag-out from now on, for every editor.
    void choosePreset(const ExportPreset& preset);

    // Draws and packs the picture as opened, for the current preset, on a worker thread: a Save
    // or a drag before any change finds the file's bytes made. Once; only for a picture without
    // marks (those are drawn on the main thread, where their fonts live).
    void packAhead();

    void copy();
    // Writes the picture into the save folder; true when it was written.
    bool save();
    // The picture written into a new private folder for a drag; its path or why not.
    struct DragFile {
        QString path;
        QString error;
    };
    DragFile writeDragFile();
    // A drop took the dragged file: the work counts as exported.
    void dragAccepted() { markExported(); }
    void removeTempFiles();
    const std::vector<QString>& tempFiles() const { return tempFiles_; }
    void revealLastSaved();
    bool hasUnsavedChanges() const;

    void showToast(const QString& text);

    // The settings' save folder as used: a leading "~" expanded. Empty with `error` set when it
    // cannot be used (empty, not a full path).
    QString saveFolder(QString* error = nullptr) const;

signals:
    // Any field a view shows changed.
    void changed();

private:
    void documentDidChange(const ScreenshotDocument& previous);
    void selectionDidChange(const std::optional<Uuid>& previous);
    void syncStyleFromSelection();
    void styleDidChange();
    void refreshHistoryFlags();
    void changeFrame(const std::function<void(BackgroundFrame&)>& change);
    void markExported();
    ScreenshotSettings settingsValue() const;
    // The picture as it is now, drawn and packed for `preset` (made ahead when nothing changed
    // since), or why it could not be.
    std::variant<QByteArray, QString> packed(const ExportPreset& preset);

    const QImage base_;
    const double scale_;
    Services services_;
    ScreenshotDocument document_;
    AnnotationTool tool_ = AnnotationTool::arrow;
    std::optional<Uuid> selection_;
    std::string color_;
    double strokePoints_ = 4;
    bool canUndo_ = false;
    bool canRedo_ = false;
    bool editingText_ = false;
    std::optional<QString> toast_;
    std::optional<QString> lastSaved_;
    QPointer<QObject> canvasObject_;
    EditorCanvasHooks* canvas_ = nullptr;
    UndoStack<ScreenshotDocument> undoStack_{kUndoLimit};
    std::optional<ScreenshotDocument> gestureStart_;
    bool syncingStyle_ = false;
    std::optional<RedactionImages> effects_;
    QTimer toastTimer_;
    std::vector<QString> tempFiles_;
    std::optional<ScreenshotDocument> exported_;
    struct PackedAhead {
        ScreenshotDocument document;
        ExportPreset preset;
        std::shared_future<std::optional<QByteArray>> bytes;
    };
    std::optional<PackedAhead> ahead_;
    std::thread aheadWorker_; // joined when the model goes
};

} // namespace tocka
