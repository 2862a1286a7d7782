/*
 * Builds the strip's controls once and from then on shows or hides them; refresh() alone decides
 * which are seen. It runs at construction, when the strip is shown, on a timer, and when a job
 * status, the model's answer or a setting changes. Each run starts by hiding all the controls and
 * reads its sources again, so it does not depend on what was shown before. Button presses only
 * call the tool or its jobs; the strip changes when their signals come back.
 */
#include "app/tools/auto_captions/captions_preview_accessory.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/settings/controls/binding.h"
#include "app/settings/controls/brand_colors.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/toggle.h"
#include "app/tools/auto_captions/auto_captions_tool.h"

namespace tocka {

CaptionsPreviewAccessory::CaptionsPreviewAccessory(const QUrl& movie, AutoCaptionsTool& tool, QWidget* parent)
    : QWidget(parent), movie_(movie), tool_(tool) {
    setAccessibleName(QStringLiteral("Captions"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const QFont callout = calloutFont(font());

    symbol_ = new QLabel(this);
    symbol_->setPixmap(SymbolIcon::icon("captions.bubble", secondaryTextColor(palette())).pixmap(18, 18));
    symbol_->setAccessibleName(QStringLiteral("Captions"));
    row->addWidget(symbol_);

    progress_ = new QProgressBar(this);
    progress_->setFixedWidth(90);
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setAccessibleName(QStringLiteral("Transcription progress"));
    row->addWidget(progress_);

    status_ = new QLabel(this);
    // A failure message can hold characters that look like markup; as plain text they show as they
    // are.
    status_->setTextFormat(Qt::PlainText);
    status_->setFont(callout);
    status_->setWordWrap(true);
    row->addWidget(status_);

    // Each button joins the row as it is made, so the order of the calls below is the order on
    // screen. Transcribe, Redo and Try again do the same thing; they differ in the state that
    // shows them.
    auto button = [&](const QString& text, auto action) {
        auto* b = new QPushButton(text, this);
        b->setFont(callout);
        b->setAccessibleName(text);
        connect(b, &QPushButton::clicked, this, action);
        row->addWidget(b);
        return b;
    };
    transcribe_ = button(QStringLiteral("Transcribe"), [this] { transcribe(); });
    show_ = button(QStringLiteral("Show"), [this] { revealCaptionFile(); });
    redo_ = button(QStringLiteral("Redo"), [this] { transcribe(); });
    retry_ = button(QStringLiteral("Try again"), [this] { transcribe(); });
    // Takes up the spare width, which keeps the export controls at the far end of the row.
    row->addStretch(1);

    // Bound to the tool's settings, not to this movie: a change here holds for exports of other
    // movies too.
    burnIn_ = new Toggle(QStringLiteral("Burn into exports"), bindTool(tool_.settings, &AutoCaptionsSettings::burnIn), this);
    burnIn_->setFont(callout);
    row->addWidget(burnIn_);
    style_ = new ChoicePicker(QStringLiteral("Caption style"), ChoicePicker::Style::popUp, false, this);
    style_->setFixedWidth(200);
    std::vector<Choice<CaptionStyle>> styles;
    for (CaptionStyle s : CaptionStyles::allCases) {
        const std::string_view title = CaptionStyles::title(s);
        // A string_view need not end in a null character, so its length is passed along.
        styles.push_back({QString::fromUtf8(title.data(), qsizetype(title.size())), s});
    }
    bindChoices(style_, styles, bindTool(tool_.settings, &AutoCaptionsSettings::style));
    row->addWidget(style_);

    // The signal is sent for any movie with a job, hence the comparison. With this widget as
    // context, the connection ends when the widget is destroyed.
    connect(&tool_.jobs(), &CaptionJobs::statusChanged, this, [this](const QUrl& changed) {
        if (changed == movie_) refresh();
    });
    connect(&tool_, &AutoCaptionsTool::authorizationChanged, this, [this] { refresh(); });
    tool_.settings.subscribeCoalesced(this, [this] { refresh(); });
    // Only set up here; showEvent() starts the timer and hideEvent() stops it, so a hidden strip
    // does not keep looking at the disk.
    recheck_.setInterval(kRecheckMs);
    connect(&recheck_, &QTimer::timeout, this, [this] { refresh(); });
    refresh();
}

// The content is not read, so even an empty .srt counts.
bool CaptionsPreviewAccessory::hasCaptionFile() const {
    return QFileInfo(AutoCaptionsTool::captionFile(movie_)).isFile();
}

// The job keeps its own copy of the language, so changing the setting later does not affect a
// movie already queued.
void CaptionsPreviewAccessory::transcribe() { tool_.jobs().enqueue(movie_, tool_.settings.value().localeID); }

void CaptionsPreviewAccessory::revealCaptionFile() { tool_.revealCaptionFile(movie_); }

void CaptionsPreviewAccessory::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Nothing was rechecked by the timer while hidden, and its first tick is a full interval away.
    refresh();
    recheck_.start();
}

void CaptionsPreviewAccessory::hideEvent(QHideEvent* event) {
    recheck_.stop();
    QWidget::hideEvent(event);
}

void CaptionsPreviewAccessory::refresh() {
    const AutoCaptionsSettings settings = tool_.settings.value();
    // With captions off there is no strip at all. (Only this widget's own children are hidden, so
    // the preview's layout closes the gap.)
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->setVisible(false);
    setVisible(settings.enabled);
    if (!settings.enabled) return;
    symbol_->setVisible(true);

    const Availability model = tool_.authorization();
    for (QPushButton* b : {transcribe_, redo_, retry_}) {
        b->setEnabled(model.available);
        b->setToolTip(model.available ? QString() : model.reason);
    }
    // Undoes what an earlier failure left on the label: orange text, a tooltip and the height
    // limit.
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, secondaryTextColor(palette()));
    status_->setPalette(secondary);
    status_->setToolTip(QString());
    status_->setMaximumHeight(QWIDGETSIZE_MAX);

    const bool file = hasCaptionFile();
    const std::optional<CaptionJobs::Status> status = tool_.jobs().status(movie_);
    using Kind = CaptionJobs::Status::Kind;
    auto say = [&](const QString& text) {
        status_->setText(text);
        status_->setAccessibleName(text);
        status_->setVisible(true);
    };
    // The job's state goes before the file: a redo shows its progress although the older .srt is
    // still there.
    if (status && status->kind == Kind::transcribing) {
        // A progress of 0.256 becomes step 256 of the bar's 1000.
        progress_->setValue(int(std::lround(std::clamp(status->progress, 0.0, 1.0) * 1000)));
        progress_->setVisible(true);
        say(QStringLiteral("Transcribing on this computer…"));
    } else if (status && status->kind == Kind::queued) {
        say(QStringLiteral("Captions queued…"));
    } else if (status && status->kind == Kind::failed) {
        QPalette orange = palette();
        orange.setColor(QPalette::WindowText, brandOrange());
        status_->setPalette(orange);
        say(status->message);
        status_->setToolTip(status->message);
        // With a line spacing of 17 pixels the limit is 36; the tooltip holds the whole message.
        status_->setMaximumHeight(QFontMetrics(status_->font()).lineSpacing() * 2 + 2); // at most two lines
        retry_->setVisible(true);
    } else if (status && status->kind == Kind::noSpeech) {
        say(QStringLiteral("No speech found."));
        retry_->setVisible(true);
    } else if (file) {
        // A done status has no branch of its own, the file decides: if the .srt is deleted after
        // the job, the strip offers Transcribe again.
        say(QStringLiteral("Captions saved (.srt)"));
        show_->setVisible(true);
        redo_->setVisible(true);
    } else {
        transcribe_->setVisible(true);
    }

    burnIn_->setVisible(true);
    // Follows the file, not the job, so an older .srt can still be burned in during a redo or
    // after a failed one.
    burnIn_->setEnabled(file);
    burnIn_->refresh();
    style_->setVisible(settings.burnIn);
}

} // namespace tocka
