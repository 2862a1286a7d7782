/*
 * Lays out the weekly card's page, passes its two buttons on to the tool and shows how they went.
 * The style controls are bound straight to the tool's settings; a change there comes back as the
 * tool's changed signal and leads to a redraw from the event loop. Copying or saving returns an
 * outcome, which setMessage() shows under the preview while it redraws the card. The page keeps no
 * statistics or settings of its own.
 */
#include "app/tools/weekly_card/weekly_card_pane.h"

#include <memory>

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settings/controls/binding.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/card_preview.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/text_button.h"
#include "app/settings/controls/toggle.h"
#include "app/stats/card_export.h"
#include "app/tools/weekly_card/weekly_card_tool.h"

namespace tocka {

QString WeeklyCardPane::introText() {
    return QStringLiteral(
        "Made from the click stats on this computer. Nothing is uploaded; you decide where the image goes.");
}
QString WeeklyCardPane::markTitle() { return QStringLiteral("Show the \u201CMade with tocka\u201D mark"); }
QString WeeklyCardPane::copyTitle() { return QStringLiteral("Copy image"); }
QString WeeklyCardPane::saveTitle() { return QStringLiteral("Save PNG\u2026"); }

WeeklyCardPane::WeeklyCardPane(WeeklyCardTool& tool, QWidget* parent) : QWidget(parent), tool_(tool) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto* week = new Card(QStringLiteral("This week"), this);
    auto* intro = new NoteText(introText(), week);
    intro->setAccessibleName(introText());
    week->add(intro);
    preview_ = new CardPreview(QStringLiteral("Weekly card preview"), week);
    week->add(preview_);
    auto* copy = makeTextButton(copyTitle(), week);
    auto* save = makeTextButton(saveTitle(), week);
    message_ = new NoteText(QString(), week);
    message_->hide();
    // The message is item 2 of this row, the index given its stretch below, so a widget put in
    // before it moves that index.
    QHBoxLayout* buttons = week->addRow({copy, save, message_});
    // The message takes the room left; without one, the buttons keep their size.
    buttons->setStretch(2, 1);
    buttons->addStretch(0);
    buttons->setAlignment(message_, Qt::AlignVCenter);
    connect(copy, &QPushButton::clicked, this, [this] { copyImage(); });
    connect(save, &QPushButton::clicked, this, [this] { saveImage(); });
    layout->addWidget(week);

    auto* style = new Card(QStringLiteral("Style"), this);
    std::vector<Choice<WeeklyCardTheme>> themes;
    // One choice for each case in the list, in its order, so a theme added there shows up here
    // too.
    for (WeeklyCardTheme theme : kWeeklyCardThemeAllCases) themes.push_back({QString::fromStdString(title(theme)), theme});
    style->add(bindChoices<WeeklyCardTheme>(new ChoicePicker(QStringLiteral("Theme"), ChoicePicker::Style::segmented, true, style),
                                            themes, bindTool(tool_.settings, &WeeklyCardSettings::theme)));
    style->add(new Toggle(markTitle(), bindTool(tool_.settings, &WeeklyCardSettings::showMark), style));
    layout->addWidget(style);
    layout->addStretch();

    redrawPreview();
    // The tool tells before the box holds the new record: the preview is drawn from the event
    // loop, once for changes in quick succession.
    connect(&tool_, &WeeklyCardTool::changed, this, [this] {
        if (redrawPending_) return;
        // Set on the first change and cleared as the queued call runs: three changes in a row give
        // one redraw, which reads the last of them.
        redrawPending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before drawing, so a change told during the redraw queues another.
                redrawPending_ = false;
                redrawPreview();
            },
            Qt::QueuedConnection);
    });
}

// Gives the preview a snapshot to paint from. The painting function can run after this method
// returns, so it holds the card, and with it the calendar, by shared pointer and the locale by
// copy.
void WeeklyCardPane::redrawPreview() {
    auto card = std::make_shared<const WeeklyCardTool::Card>(tool_.currentCard());
    const QLocale locale = tool_.locale();
    preview_->setCard(QSize(kWeeklyCardSide, kWeeklyCardSide), kPreviewScale, [card, locale](QPainter& painter) {
        card->view.paint(painter, CardLocale{*card->calendar, locale});
    });
}

// isHidden() tells of the line's own state; isVisible() would also be false while the page itself
// is not shown.
QString WeeklyCardPane::message() const { return message_->isHidden() ? QString() : message_->text(); }

void WeeklyCardPane::setMessage(const QString& text, bool failure) {
    message_->setText(text);
    message_->setAccessibleName(text);
    message_->setTone(failure ? NoteText::Tone::error : NoteText::Tone::secondary);
    message_->setVisible(!text.isEmpty());
    // The tool worked out a fresh card for its image, so the preview drawn earlier may be behind
    // it and is brought up to date.
    redrawPreview();
}

void WeeklyCardPane::copyImage() {
    switch (tool_.copyToPasteboard()) {
    case WeeklyCardTool::CopyResult::copied: setMessage(CardExport::copiedText(), false); break;
    case WeeklyCardTool::CopyResult::notDrawn: setMessage(CardExport::drawFailedText(), true); break;
    case WeeklyCardTool::CopyResult::clipboardRefused: setMessage(CardExport::copyFailedText(), true); break;
    }
}

void WeeklyCardPane::saveImage() {
    QPointer<WeeklyCardPane> self(this);
    bool drawn = true;
    const CardExport::SaveResult result = tool_.savePNG(window(), &drawn);
    if (!self) return; // the page went while the dialog ran
    // Looked at before the outcome, since a card that was not drawn gives back a default result,
    // whose outcome says nothing about drawing.
    if (!drawn) return setMessage(CardExport::drawFailedText(), true);
    switch (result.outcome) {
    case CardExport::SaveResult::Outcome::saved: setMessage(CardExport::savedText(), false); break;
    case CardExport::SaveResult::Outcome::failed: setMessage(CardExport::saveFailedText(result.reason), true); break;
    // A cancelled dialog clears an earlier message.
    case CardExport::SaveResult::Outcome::cancelled: setMessage(QString(), false); break;
    }
}

} // namespace tocka
