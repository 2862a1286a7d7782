#pragma once
// The model of one recording's preview window: the movie, its name and rename, the trim range
// and its playback, the auto-zoom of exports from this window, and the exports themselves (a
// movie or GIF through a save dialog, a 9:16 clip beside the recording with a share caption on
// the clipboard, sharing and posting), at most one at a time, with progress and a status line.
//
// The model lives on the main thread and is shared: the window holds it, and so does a running
// export until it ends (the file is finished and the library rescanned after the window closed;
// a failure then is said in a desktop notification). Exports run on threads of their own; a quit
// cancels them and waits, so no temp file is left.
//
// The click log is read again only when its file changed (size or modification time), however
// often the window is redrawn.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "app/preview/export_plans.h"
#include "core/prefs/prefs.h"
#include "core/recorder/recording_event_log.h"
#include "platform/ports/movie_source.h"

class QWidget;

namespace tocka {

class Clipboard;
class DesktopOpener;
class Notifications;
class PrefsStore;
class PreviewPlayer;
class RecordingsLibrary;

class PreviewModel : public QObject, public std::enable_shared_from_this<PreviewModel> {
    Q_OBJECT
public:
    struct Services {
        MovieSource* movies = nullptr;
        RecordingsLibrary* library = nullptr;
        PrefsStore* prefs = nullptr;
        Clipboard* clipboard = nullptr;
        DesktopOpener* opener = nullptr;
        Notifications* notifications = nullptr; // none: a failure after the window closed is only logged
        // The save dialog: the proposed file and its one filter; the chosen file, or empty.
        std::function<QString(QWidget* parent, const QString& proposed, const QString& filter)> askSaveFile;
        // The private folder prepared share and post files go to.
        std::filesystem::path preparedFolder;
        // The social network's host of the post link.
        QString postHost = QStringLiteral("x.com");
    };

    enum class ShareAction { copyFile, email, showInFiles };

    // Texts the model shows.
    static constexpr const char* kRenamedText = "Renamed.";
    static constexpr const char* kRenameRefusedText = "That name is taken or not allowed.";
    static constexpr const char* kBusyText = "An export is already running.";
    static constexpr const char* kItselfText = "That is the recording itself. Choose another name.";
    static constexpr const char* kClipSavedText = "Clip saved. A caption is on your clipboard.";
    static constexpr const char* kPostedText = "Caption copied. Drag the highlighted file into the post.";
    static constexpr double kProgressSeconds = 0.15;
    static constexpr double kEndCheckSeconds = 0.05;

    static std::shared_ptr<PreviewModel> make(const QUrl& url, const QString& windowID, Services services);
    ~PreviewModel() override;

    // "preview-" + the recording's path.
    static QString windowIDFor(const QUrl& url);

    // Process-wide hooks, empty at launch (the captions tool fills them).
    static std::function<QWidget*(const QUrl&)>& accessoryProvider();
    static std::function<std::shared_ptr<ExportOverlay>(const QUrl&)>& overlayProvider();

    const QUrl& url() const { return url_; }
    const QString& name() const { return name_; }
    void setName(const QString& name);
    double duration() const { return duration_; }
    double trimStart() const { return trimStart_; }
    double trimEnd() const { return trimEnd_; }
    ZoomMode zoom() const { return zoom_; }
    void setZoom(ZoomMode zoom);
    std::optional<double> progress() const { return progress_; }
    const std::optional<QString>& status() const { return status_; }
    QSizeF videoSize() const { return videoSize_; }
    const QString& windowID() const { return windowID_; }
    bool loaded() const { return loaded_; }
    // Whether the movie has a video track (known once loaded).
    bool hasVideo() const { return hasVideo_; }

    // The player the window shows; the model drives it (seeks, range play, end of range).
    void setPlayer(PreviewPlayer* player);
    // The window closed: later outcomes go to a notification instead of the status.
    void windowClosed();

    // The recording's click log (read again only when its file changed).
    const RecordingEventLog& log();
    bool isTrimmed() const;

    void setTrimStart(double seconds);
    void setTrimEnd(double seconds);
    void playSelection();
    void rename();
    void showInFinder();

    void exportAs(ExportFormat format, QWidget* dialogParent = nullptr);
    void makeClip();
    void share(ShareAction action);
    void post();
    void cancelExport();
    ExportRequest makeRequest();
    QString shareCaption();
    // `file`, or the first of "name 2.ext", "name 3.ext" ... beside it that does not exist.
    static QUrl uniqueURL(const QUrl& file);
    // The post link for `caption`: https://<host>/intent/post?text=<caption>.
    static QUrl postLink(const QString& host, const QString& caption);

    // Waits for every running export to end, cancelling them first (the app quits).
    static void cancelAllAndWait();
    // Exports running in this process.
    static int exportsRunning();

signals:
    // A published field changed.
    void changed();
    // The recording moved (a rename): the window follows it.
    void moved(const QUrl& from, const QUrl& to);

private:
    PreviewModel(const QUrl& url, const QString& windowID, Services services);
    void load();
    void finishLoad(double duration, QSizeF size, bool hasVideo);
    void checkTrimEnd();
    void setStatus(const QString& text);
    using Completion = std::function<void(const std::filesystem::path& written)>;
    bool runExport(const QString& statusText, MovieExportJob job, Completion completion);
    void finishExport(const MovieExportResult& result, const QString& statusText, const Completion& completion);
    // The file to share or post: the recording itself, or an MP4 prepared first. `then` gets it.
    void withSharedFile(const std::function<void(const std::filesystem::path&)>& then);
    void finishClip(const std::filesystem::path& clip, const QString& caption);
    void postClip(const std::filesystem::path& file, const QString& caption);
    bool putCaption(const QString& caption);
    std::filesystem::path path() const;

    Services services_;
    QUrl url_;
    QString name_;
    double duration_ = 0;
    double trimStart_ = 0;
    double trimEnd_ = 0;
    ZoomMode zoom_ = ZoomMode::off;
    std::optional<double> progress_;
    std::optional<QString> status_;
    QSizeF videoSize_{1920, 1080};
    QString windowID_;
    bool loaded_ = false;
    bool hasVideo_ = false;
    bool windowOpen_ = true;
    QPointer<QObject> playerObject_;
    PreviewPlayer* player_ = nullptr;
    QTimer endCheck_;
    QTimer progressTimer_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::shared_ptr<std::atomic<double>> runningProgress_;

    // The log as last read, and what its file looked like then.
    std::optional<RecordingEventLog> log_;
    std::optional<std::pair<std::uintmax_t, std::filesystem::file_time_type>> logStamp_;
    std::tuple<double, double, double> logFallback_{-1, -1, -1};
};

} // namespace tocka
