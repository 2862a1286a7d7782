/*
 * Builds the Updates and About pages as cards of labels and buttons, and turns the build's values
 * into a version text and a checked web site address. Each constructor lays out its widgets once;
 * the About page then stays as built, while the Updates page rewrites its texts, enabled states
 * and visible rows from the updater. The updater's signals lead to refresh(), which ends in
 * refreshResult(); the download button goes straight to the latter. Both read the updater afresh,
 * and only the two flags sawCheckEnd_ and downloadFailed_ are remembered here. The updater and the
 * opener may be null, and the pages still build.
 */
#include "app/settings/updates_about_panes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settings/controls/binding.h"
#include "app/settings/controls/brand_colors.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/text_button.h"
#include "app/settings/controls/toggle.h"
#include "app/shell/app_icon_view.h"
#include "app/shell/update_service.h"
#include "core/foundation/app_config.h"
#include "core/text_expander/placeholder_expander.h"
#include "platform/common/qt_text.h"
#include "platform/ports/desktop_opener.h"

namespace tocka {

namespace {

constexpr int kSymbolSize = 16;
constexpr int kAppIconSize = 96;

// A symbol drawn at the widget's own scale, so it stays crisp at 2x.
class SymbolMark final : public QWidget {
public:
    SymbolMark(std::string_view symbol, const QColor& tint, QWidget* parent)
        : QWidget(parent), icon_(SymbolIcon::icon(symbol, tint)) {
        setFixedSize(kSymbolSize, kSymbolSize);
    }

protected:
    // The enabled state is read at each paint, so a mark inside a disabled parent is drawn in the
    // icon's disabled look.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        icon_.paint(&painter, rect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }

private:
    QIcon icon_;
};

// A symbol before a wrapping text, the symbol on the text's first line.
QHBoxLayout* symbolRow(SymbolMark* mark, QLabel* text) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* markColumn = new QVBoxLayout;
    // Centres the mark on the first line: a 20 px line gives (20 - 16) / 2 = 2 px above it. A line
    // lower than the mark would give a negative margin, so the value stops at 0.
    markColumn->setContentsMargins(0, std::max(0, (text->fontMetrics().height() - kSymbolSize) / 2), 0, 0);
    markColumn->addWidget(mark);
    // The stretch takes the height of the further lines, which keeps the mark at the top when the
    // text wraps.
    markColumn->addStretch(1);
    row->addLayout(markColumn);
    row->addWidget(text, 1);
    return row;
}

QVBoxLayout* paneLayout(QWidget* pane) {
    // Constructing the layout with the pane installs it there, so callers only add to it.
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    return layout;
}

// Version "1.2" with build "34" reads "1.2 (34)"; both pages show this form.
QString versionText(const BuildInfo& info) {
    return info.version + QStringLiteral(" (") + info.build + QStringLiteral(")");
}

} // namespace

// ---------------------------------------------------------------- build values

BuildInfo BuildInfo::ofThisBuild() {
    return BuildInfo{toQString(AppConfig::version()), toQString(AppConfig::build()),
                     toQString(AppConfig::infoString(AppConfig::builtInInfo(), "TockaSiteURL"))};
}

// Gives either an address with an empty problem or no address with a reason to show, never both.
// Blank text counts as no site, and text that does not parse gets the same reason as an address
// the opener would refuse.
SiteAddress SiteAddress::from(const QString& configured) {
    const QString text = configured.trimmed();
    if (text.isEmpty()) return {std::nullopt, QStringLiteral("This build has no web site address.")};
    std::optional<URL> address = URL::parse(text.toStdString());
    // The test runs on the parsed address written out again, in the same strict form that page()
    // builds, rather than on the raw text.
    if (!address || !DesktopOpener::isWebPage(QUrl(toQString(address->toString()), QUrl::StrictMode))) {
        return {std::nullopt, QStringLiteral("The web site address of this build is not a secure (https) address.")};
    }
    return {std::move(address), {}};
}

// The empty QUrl without a site lets callers ask for a page before they know whether there is one.
QUrl SiteAddress::page(const QString& path) const {
    if (!address) return {};
    const URL url = path.isEmpty() ? *address : address->appendingPathComponents(path.toStdString());
    return QUrl(toQString(url.toString()), QUrl::StrictMode);
}

QString SiteAddress::domain() const { return address ? toQString(address->host) : QString(); }

// ---------------------------------------------------------------- Updates

UpdatesPane::UpdatesPane(PaneContext& context, QWidget* parent) : UpdatesPane(context, BuildInfo::ofThisBuild(), parent) {}

// The members are initialized in the order the class declares them: info_ takes over the argument
// first, and site_ then reads info_, since info has been moved from. Declaring site_ before info_
// would break this.
UpdatesPane::UpdatesPane(PaneContext& context, BuildInfo info, QWidget* parent)
    : QWidget(parent), context_(context), info_(std::move(info)), site_(SiteAddress::from(info_.siteURL)) {
    QVBoxLayout* layout = paneLayout(this);
    Updater* updater = context_.updater;

    // The setting, what a check sends, and why checks cannot run.
    auto* settings = new Card(std::nullopt, this);
    Binding<bool> automatic;
    // The three functions capture the updater pointer itself, so it must outlive the toggle.
    // Without an updater the switch reads as off and setting it does nothing.
    automatic.get = [updater] { return updater && updater->automaticallyChecksForUpdates(); };
    automatic.set = [updater](const bool& on) {
        if (!updater) return;
        // The announcement comes before the new value is set, so a slot that runs directly within
        // it still reads the old one.
        updater->announceChange();
        updater->setAutomaticallyChecksForUpdates(on);
    };
    automatic.observe = [updater](QObject* owner, std::function<void()> refresh) {
        // The owner is the connection's context object, so the connection ends with it and refresh
        // is not called for a destroyed control.
        if (updater) connect(updater, &Updater::changed, owner, [refresh = std::move(refresh)] { refresh(); });
    };
    automatic_ = new Toggle(QStringLiteral("Check for updates automatically"), std::move(automatic), settings);
    settings->add(automatic_);
    settings->add(new NoteText(
        QStringLiteral("A check asks the update feed for the latest version number and nothing else; its answer "
                       "is signed and verified. tocka never downloads or installs updates itself: when a newer "
                       "version is out, it points you to the download page."),
        settings));
    // The mark and the text share one row widget, so refresh() shows or hides them together.
    warningRow_ = new QWidget(settings);
    warning_ = new NoteText({}, warningRow_, NoteText::Tone::warning);
    warning_->setObjectName(QStringLiteral("updateWarning"));
    warningRow_->setLayout(symbolRow(new SymbolMark("exclamationmark.triangle.fill", brandOrange(), warningRow_), warning_));
    settings->add(warningRow_);
    layout->addWidget(settings);

    // The version, the last check, the check itself and its answer.
    auto* version = new Card(std::nullopt, this);
    auto* lines = new QVBoxLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addWidget(makePlainLabel(QStringLiteral("tocka ") + versionText(info_), version));
    lastCheck_ = new NoteText({}, version);
    lastCheck_->setObjectName(QStringLiteral("lastCheck"));
    lastCheck_->setWordWrap(false); // one line; the buttons give way instead
    lines->addWidget(lastCheck_);
    checkNow_ = makeTextButton(QStringLiteral("Check Now"), version);
    QPushButton* whatsNew = makeTextButton(QStringLiteral("What's New"), version);
    // Decided once, when the pane is built; refresh() does not revisit it.
    whatsNew->setEnabled(bool(context_.showWhatsNew));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addLayout(lines);
    row->addStretch(1);
    row->addWidget(checkNow_, 0, Qt::AlignVCenter);
    row->addWidget(whatsNew, 0, Qt::AlignVCenter);
    version->add(row);

    // The answer and its download button sit in one widget, so an empty answer hides the whole
    // row.
    resultRow_ = new QWidget(version);
    auto* resultLayout = new QHBoxLayout(resultRow_);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    result_ = new NoteText({}, resultRow_);
    result_->setObjectName(QStringLiteral("checkResult"));
    openDownload_ = makeTextButton(QStringLiteral("Open Download Page"), resultRow_);
    resultLayout->addWidget(result_, 1);
    resultLayout->addWidget(openDownload_, 0, Qt::AlignVCenter);
    version->add(resultRow_);
    layout->addWidget(version);

    // Without an updater there is no start error to show in the warning row, so this fixed note
    // gives the reason instead.
    if (!updater) {
        layout->addWidget(new NoteText(QStringLiteral("This copy of tocka does not check for updates."), this));
    }
    layout->addStretch(1);

    connect(checkNow_, &QPushButton::clicked, this, [this] {
        // The updater is read from the context at the click, so the context must outlive the pane.
        if (!context_.updater) return;
        if (QWidget* top = window()) {
            top->raise();
            top->activateWindow();
        }
        // A new check drops the earlier failure to open the page; this must happen before the
        // check starts, as its signals may redraw the answer.
        downloadFailed_ = false;
        context_.updater->checkForUpdates();
    });
    connect(whatsNew, &QPushButton::clicked, this, [this] {
        if (context_.showWhatsNew) context_.showWhatsNew(true);
    });
    connect(openDownload_, &QPushButton::clicked, this, [this] {
        // A missing updater counts as a failure too. A later successful click clears the message
        // again.
        downloadFailed_ = !(context_.updater && context_.updater->openDownloadPage());
        refreshResult();
    });
    if (updater) {
        connect(updater, &Updater::changed, this, &UpdatesPane::refresh);
        // The flag is set before refresh(), because refreshResult() needs it to say "up to date"
        // for this very check.
        connect(updater, &Updater::checkFinished, this, [this] {
            sawCheckEnd_ = true;
            refresh();
        });
    }
    // Comes last because refresh() uses the labels, rows and buttons made above without testing
    // them for null.
    refresh();
}

// The error is inserted as it stands, and the sentence about the download follows only when there
// is a domain to name.
QString UpdatesPane::warningText(const QString& startError, const SiteAddress& site) {
    QString text = QStringLiteral("Automatic updates are unavailable in this build: ") + startError;
    if (site.address) text += QStringLiteral(" Download the latest version from ") + site.domain() + QLatin1Char('.');
    return text;
}

QString UpdatesPane::lastCheckText(std::optional<Date> lastCheck, const QLocale& locale) {
    // The C locale is passed on as an empty id instead of its name "C"; other locales go by name,
    // such as "en_US".
    if (!lastCheck) return QStringLiteral("Not checked yet");
    // The abbreviated date ("Mar 5, 2024") and the short time, in local time.
    const std::string localeID = locale.language() == QLocale::C ? std::string() : locale.name().toStdString();
    const std::string date = PlaceholderValues::mediumDate(*lastCheck, localeID, {});
    const std::string time = PlaceholderValues::shortTime(*lastCheck, localeID, {});
    return QStringLiteral("Last checked ") + QString::fromStdString(date) + QLatin1Char(' ') + QString::fromStdString(time);
}

// Brings every changing widget in line with the updater. It can run at any time and any number of
// times, since it depends only on the present state and the two flags.
void UpdatesPane::refresh() {
    const Updater* updater = context_.updater;
    const std::optional<std::string> startError = updater ? updater->startError() : std::nullopt;
    warningRow_->setVisible(startError.has_value());
    // Without an error the old text stays in the hidden row; it is replaced before the row is
    // shown with another error.
    if (startError) {
        warning_->setText(warningText(toQString(*startError), site_));
        warning_->setAccessibleName(warning_->text());
    }
    lastCheck_->setText(lastCheckText(updater ? updater->lastUpdateCheckDate() : std::nullopt));
    lastCheck_->setAccessibleName(lastCheck_->text());
    checkNow_->setEnabled(updater && updater->canCheckForUpdates());
    // A switch that cannot work here is greyed; the warning under it says why.
    automatic_->setEnabled(updater && !startError);
    // Reads the warning's text, so it must follow the block that sets it. The switch thus tells
    // assistive tools why it is disabled.
    automatic_->setAccessibleDescription(startError ? warning_->text() : QString());
    refreshResult();
}

// A running check outranks everything: it hides an earlier answer and the download button.
// Otherwise the error, the available version and the download failure are joined in that order. No
// updater, or nothing to say yet, leaves the text empty and hides the row.
void UpdatesPane::refreshResult() {
    const Updater* updater = context_.updater;
    QString text;
    NoteText::Tone tone = NoteText::Tone::secondary;
    bool offerDownload = false;
    if (updater && updater->isChecking()) {
        text = QStringLiteral("Checking for updates…");
    } else if (updater) {
        QStringList parts;
        // An error does not hide a version already found. With the error "Timed out." and version
        // 2.0 the row reads "Timed out. tocka 2.0 is available.", in the error tone and with the
        // download button.
        if (const auto& error = updater->lastCheckError()) {
            parts << toQString(*error);
            tone = NoteText::Tone::error;
        }
        if (const auto& update = updater->availableUpdate()) {
            parts << QStringLiteral("tocka ") + toQString(update->version) + QStringLiteral(" is available.");
            offerDownload = true;
            // Looked at only while a version is offered, so an old failure cannot appear beside
            // "up to date".
            if (downloadFailed_) {
                parts << QStringLiteral("The download page could not be opened.");
                tone = NoteText::Tone::error;
            }
        } else if (sawCheckEnd_ && !updater->lastCheckError()) {
            parts << QStringLiteral("tocka is up to date.");
            tone = NoteText::Tone::success;
        }
        text = parts.join(QLatin1Char(' '));
    }
    result_->setTone(tone);
    result_->setText(text);
    result_->setAccessibleName(text);
    openDownload_->setVisible(offerDownload);
    resultRow_->setVisible(!text.isEmpty());
}

// ---------------------------------------------------------------- About

AboutPane::AboutPane(PaneContext& context, QWidget* parent) : AboutPane(context, BuildInfo::ofThisBuild(), parent) {}

// Neither the context nor the build values are kept: everything is worked out here and copied into
// the widgets and click handlers.
AboutPane::AboutPane(PaneContext& context, BuildInfo info, QWidget* parent) : QWidget(parent) {
    QVBoxLayout* layout = paneLayout(this);

    // Icon, name, version, tag line.
    auto* identity = new Card(std::nullopt, this);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    row->addWidget(new AppIconView(kAppIconSize, identity), 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    // This stretch and its twin below the tag line centre the three lines vertically against the
    // icon.
    lines->addStretch(1);
    QLabel* name = makePlainLabel(QStringLiteral("tocka"), identity);
    QFont big = name->font();
    big.setPixelSize(28);
    big.setWeight(QFont::Black);
    // Qt tries the families in order; the label's own family comes last, for systems with none of
    // the others installed.
    big.setFamilies({QStringLiteral("Nunito"), QStringLiteral("Quicksand"), QStringLiteral("Varela Round"),
                     QStringLiteral("M PLUS Rounded 1c"), big.family()});
    name->setFont(big);
    lines->addWidget(name);
    QLabel* version = makePlainLabel(QStringLiteral("Version ") + versionText(info), identity);
    // Built from the version label's palette and used again for the footnote, so both share one
    // secondary colour.
    QPalette secondary = version->palette();
    secondary.setColor(QPalette::WindowText, secondaryTextColor(secondary));
    version->setPalette(secondary);
    lines->addWidget(version);
    QLabel* tagLine = makePlainLabel(QStringLiteral("Every click, heard and seen."), identity);
    tagLine->setFont(calloutFont(tagLine->font()));
    lines->addWidget(tagLine);
    lines->addStretch(1);
    row->addLayout(lines);
    row->addStretch(1);
    identity->add(row);
    layout->addWidget(identity);

    // The promises.
    auto* promises = new Card(QStringLiteral("Promises"), this);
    const std::pair<const char*, const char*> promiseTexts[] = {
        {"No account. No tracking. Keys are heard only by the tools you switch on, never stored.", "hand.raised"},
        {"Your stats, app names and recordings stay on this computer.", "internaldrive"},
        {"All sounds are synthesized by tocka. None are samples of anyone else's work.", "waveform"},
    };
    for (const auto& [text, symbol] : promiseTexts) {
        QLabel* label = makePlainLabel(QString::fromUtf8(text), promises);
        label->setWordWrap(true);
        promises->add(symbolRow(new SymbolMark(symbol, QColor(), promises), label));
    }
    layout->addWidget(promises);

    // The web site's pages.
    const SiteAddress site = SiteAddress::from(info.siteURL);
    auto* links = new QHBoxLayout;
    links->setContentsMargins(0, 0, 0, 0);
    // An empty path stands for the site itself; the others are appended to it by
    // SiteAddress::page().
    const std::pair<const char*, const char*> pages[] = {
        {"Website", ""}, {"Privacy", "privacy"}, {"Recording guide", "record-click-sound"}, {"Contact", "contact"}};
    DesktopOpener* opener = context.opener;
    for (const auto& [title, path] : pages) {
        QPushButton* link = makeTextButton(QString::fromUtf8(title), this);
        const QUrl page = site.page(QString::fromUtf8(path));
        // Both are needed: an address to go to and an opener to hand it to.
        link->setEnabled(site.address.has_value() && opener != nullptr);
        if (link->isEnabled()) link->setToolTip(page.toString());
        // The handler holds its own copies of the opener pointer and the page, because the loop's
        // variables and the site are gone by the time of a click.
        connect(link, &QPushButton::clicked, this, [opener, page] {
            if (opener) opener->openWebPage(page);
        });
        links->addWidget(link);
    }
    links->addStretch(1);
    layout->addLayout(links);
    // The problem text is empty when there is an address, so the note is made only without one.
    if (!site.address) {
        auto* reason = new NoteText(site.problem, this);
        reason->setObjectName(QStringLiteral("siteProblem"));
        reason->setAccessibleName(site.problem);
        layout->addWidget(reason);
    }

    // The footnote.
    QLabel* footnote = makePlainLabel(
        QStringLiteral("Made for people who like to hear their clicks."),
        this);
    footnote->setWordWrap(true);
    QFont caption = footnote->font();
    // A font sized in pixels reports a point size of -1, which must not be scaled; it keeps its
    // size. A 10 pt font becomes 8.5 pt.
    if (caption.pointSizeF() > 0) caption.setPointSizeF(caption.pointSizeF() * 0.85);
    footnote->setFont(caption);
    footnote->setPalette(secondary);
    layout->addWidget(footnote);
    layout->addStretch(1);
}

} // namespace tocka
