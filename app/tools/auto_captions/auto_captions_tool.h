#pragma once
// Auto-captions: while captions are on, every saved recording is transcribed on this computer
// (CaptionJobs) into an .srt beside the movie, which video players pick up; from a preview the
// user transcribes, redoes or retries a movie and reveals its .srt; with burn-in on, exports of
// a movie with captions get them drawn in (burnInRenderer).
//
// There is no permission to ask for on Linux: what gates captions is the speech model. It
// counts as authorised while its files are there, denied (with the reason) otherwise; it is
// never asked for. The authorization tick goes up whenever a check finds the answer changed.
//
// Main thread only, except for what the caption jobs do on their worker.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include "app/tools/auto_captions/caption_jobs.h"
#include "app/tools/tocka_tool.h"
#include "app/tools/tool_settings.h"
#include "core/captions/auto_captions_settings.h"
#include "platform/ports/availability.h"

namespace tocka {

class CaptionOverlayRenderer;
class CaptionsPreviewAccessory;
class ExportOverlay;
class DesktopOpener;
class MovieAudio;
class NotificationBus;
class RecordingsLibrary;
class SpeechRecognizer;

class AutoCaptionsTool final : public QObject, public TockaTool {
    Q_OBJECT
public:
    static constexpr const char* kID = "auto-captions";
    // A caption file larger than this is not read for an export: no real captions come close.
    static constexpr qint64 kLargestCaptionFile = 16LL * 1024 * 1024;

    struct Services {
        MovieAudio& audio;
        SpeechRecognizer& recognizer;
        // The speech model's availability (Permissions::speechModel).
        std::function<Availability()> model;
        // Reveals files in the file manager; may give none (tests without a desktop).
        std::function<DesktopOpener*()> opener;
        NotificationBus& bus;
        // Tells of renamed and trashed recordings, which their caption jobs follow; may be none.
        RecordingsLibrary* library = nullptr;
    };

    // One language the pane offers: a locale with an installed model.
    struct Language {
        std::string id;   // BCP 47 tag
        std::string name; // in this computer's language
        bool operator==(const Language&) const = default;
    };

    // The tool of the app, over the desktop's services, created on first use.
    static AutoCaptionsTool& shared();

    explicit AutoCaptionsTool(Services services,
                              std::shared_ptr<DefaultsStore> store = ToolSettingsBase::standardDefaults(),
                              QObject* parent = nullptr);
    ~AutoCaptionsTool() override;

    // Observes "tocka.recording.saved"; stops the jobs when the app quits.
    void start() override;
    QWidget* makeSettingsPane() override;
    QList<QAction*> menuItems() override { return {}; }

    ToolSettings<AutoCaptionsSettings> settings;
    CaptionJobs& jobs() { return *jobs_; }

    // A saved recording: queued when captions are on and the model is there.
    void handleRecordingSaved(const QVariant& object);
    // The pane's switch: stores `enabled` and checks the model again.
    void setEnabled(bool on);

    // The model now (checking it; a changed answer bumps the tick).
    Availability authorization();
    int authorizationTick() const { return tick_; }

    // The languages of the installed models, by name.
    std::vector<Language> languages() const;

    // The cues of the movie's .srt: a regular file of at most kLargestCaptionFile, read without
    // blocking; none when missing, unreadable, too large or not a regular file (one log line
    // then, except when missing).
    static std::vector<SRTCue> sidecarCues(const QUrl& movie);
    // The movie's .srt path.
    static QString captionFile(const QUrl& movie);
    // What an export of the movie draws in: none unless captions and burn-in are on and the .srt
    // has cues. A new renderer for every export, from the .srt as it reads now.
    std::shared_ptr<CaptionOverlayRenderer> burnInRenderer(const QUrl& movie);
    // The same as an export's overlay (what the preview's overlay hook gives).
    std::shared_ptr<ExportOverlay> burnInOverlay(const QUrl& movie);
    // The preview's captions strip for the movie (the same one while it lives).
    QWidget* previewAccessory(const QUrl& movie);
    // Shows the movie's .srt in the file manager; false when nothing could be asked to.
    bool revealCaptionFile(const QUrl& movie);

signals:
    // The speech model's answer changed (the tick went up).
    void authorizationChanged();

private:
    Services services_;
    std::unique_ptr<CaptionJobs> jobs_;
    QHash<QUrl, QPointer<CaptionsPreviewAccessory>> accessories_;
    std::optional<bool> lastAuthorized_;
    int tick_ = 0;
    bool started_ = false;
};

} // namespace tocka
