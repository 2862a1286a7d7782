#pragma once
// The Updates and About pages of the settings window.
//
// Updates: the automatic-check setting of the update service, what a check sends, why the
// service could not start (when it could not), the running version with the time of the last
// check, "Check Now" with the check's progress and answer shown right here (up to date, a newer
// version with its download page, or the error), and "What's New". tocka never downloads or
// installs anything: a newer version is only pointed to.
//
// About: the app's icon, name, version and tag line, the privacy promises and four buttons that
// open pages of the product's web site. Only an https site opens; a build without one says so
// under the disabled buttons.
//
// Neither pane keeps settings of its own. Main thread only.

#include <optional>

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "app/settings/pane_context.h"
#include "core/foundation/clock.h"
#include "core/net/url.h"

class QLabel;
class QPushButton;

namespace tocka {

class NoteText;
class Toggle;

// What the panes show about this copy of tocka.
struct BuildInfo {
    QString version;
    QString build;
    QString siteURL; // as the build was configured; empty when it has none

    // This build's values.
    static BuildInfo ofThisBuild();
};

// The product's web site as far as the panes may use it: an https address, or why there is none.
struct SiteAddress {
    std::optional<URL> address;
    QString problem; // empty when `address` is set

    static SiteAddress from(const QString& configured);
    // The page under `path` ("privacy"; empty: the site itself): the site's own path kept, the
    // component appended. An empty address without a site.
    QUrl page(const QString& path = {}) const;
    // The host name to show ("tocka.app"); empty without a site.
    QString domain() const;
};

class UpdatesPane : public QWidget {
    Q_OBJECT
public:
    explicit UpdatesPane(PaneContext& context, QWidget* parent = nullptr);
    UpdatesPane(PaneContext& context, BuildInfo info, QWidget* parent = nullptr);

    // "Automatic updates are unavailable in this build: <error>", then, with a site,
    // " Download the latest version from <domain>."
    static QString warningText(const QString& startError, const SiteAddress& site);
    // "Last checked <abbreviated date> <short time>" ("Last checked Mar 5, 2024 3:04 PM") in
    // `locale`, or "Not checked yet".
    static QString lastCheckText(std::optional<Date> lastCheck, const QLocale& locale = QLocale());

private:
    void refresh();
    void refreshResult();

    PaneContext& context_;
    BuildInfo info_;
    SiteAddress site_;
    Toggle* automatic_ = nullptr;
    QWidget* warningRow_ = nullptr;
    NoteText* warning_ = nullptr;
    QLabel* lastCheck_ = nullptr;
    QPushButton* checkNow_ = nullptr;
    QWidget* resultRow_ = nullptr;
    NoteText* result_ = nullptr;
    QPushButton* openDownload_ = nullptr;
    // A check ended while this pane was shown, so "up to date" is this session's news.
    bool sawCheckEnd_ = false;
    bool downloadFailed_ = false;
};

class AboutPane : public QWidget {
    Q_OBJECT
public:
    explicit AboutPane(PaneContext& context, QWidget* parent = nullptr);
    AboutPane(PaneContext& context, BuildInfo info, QWidget* parent = nullptr);
};

} // namespace tocka
