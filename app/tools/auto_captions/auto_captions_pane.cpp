/*
 * Builds the auto-captions settings page and paints the sample tile that shows the chosen caption
 * style. The pane's constructor creates the controls, ties them to the tool's settings record and
 * then subscribes to that record. From there a change comes back through refresh(), which shows,
 * hides or disables controls and hands the style to the sample. The main switch and the speech
 * model's row go through the tool itself, so both end up in its authorization check.
 */
#include "app/tools/auto_captions/auto_captions_pane.h"

#include <QComboBox>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/settings/controls/binding.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/keyboard_privacy_note.h"
#include "app/settings/controls/permission_row.h"
#include "app/settings/controls/toggle.h"
#include "app/tools/auto_captions/auto_captions_tool.h"
#include "core/captions/auto_captions_settings.h"
#include "render/share/card_style.h"

namespace tocka {

// ------------------------------------------------------------------------ CaptionStyleSample

CaptionStyleSample::CaptionStyleSample(CaptionStyle style, QWidget* parent) : QWidget(parent), style_(style) {
    setFixedSize(320, 90);
    setAccessibleName(QStringLiteral("Caption style sample"));
}

// refresh() calls this on each change of the settings record, whichever field changed, so an
// unchanged style returns early and costs no repaint.
void CaptionStyleSample::setStyle(CaptionStyle style) {
    if (style == style_) return;
    style_ = style;
    update();
}

void CaptionStyleSample::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), 8, 8);
    // The clip stays set for the rest of the painting, so the gradient gets the tile's rounded
    // corners without being drawn as a path itself.
    painter.setClipPath(tile);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, QColor::fromRgbF(0.35f, 0.35f, 0.35f));
    gradient.setColorAt(1, QColor::fromRgbF(0.6f, 0.6f, 0.6f));
    painter.fillRect(rect(), gradient);

    const QString text = QStringLiteral("This is how captions will look");
    QFont font = this->font();
    font.setPixelSize(15);
    font.setWeight(CaptionStyles::isHeavy(style_) ? QFont::ExtraBold : QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const QSizeF textSize(metrics.horizontalAdvance(text), metrics.height());
    // The box is the text plus 10 px at each side and 5 px above and below, centred, with its
    // lower edge 10 px above the tile's. Text of 200 x 18 gives a box of 220 x 28 at left (320 -
    // 200 - 20) / 2 = 50 and top 90 - 10 - 18 - 10 = 52, ending at 80.
    const QRectF box(QPointF((width() - textSize.width() - 20) / 2, height() - 10 - textSize.height() - 10),
                     QSizeF(textSize.width() + 20, textSize.height() + 10));
    // A style without a box colour draws no panel, but its text is still placed from the same box,
    // so the words don't shift when the style changes within one font weight.
    if (const std::optional<std::string_view> hex = CaptionStyles::boxColorHex(style_)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(cardColor(*hex), CaptionStyles::boxOpacity(style_)));
        painter.drawRoundedRect(box, 5, 5);
    }
    QPainterPath glyphs;
    // addText() takes the baseline, not the top of the text, hence the added ascent. One path
    // serves both the halo strokes and the fill, so they line up exactly.
    glyphs.addText(box.left() + 10, box.top() + 5 + metrics.ascent(), font, text);
    if (CaptionStyles::hasShadow(style_)) {
        // A soft halo without offset: tight for the outlined style, wide for the plain one.
        const double radius = style_ == CaptionStyle::bold ? 1 : 3;
        // Strokes of shrinking width are laid over each other, so the halo is darkest at the
        // letters and fades outwards. A pen is centred on the outline, so width r * 2 reaches r px
        // out. Radius 1 gives 2 strokes at opacity 0.45, radius 3 gives 6 at 0.15; where all
        // overlap that adds up to about 0.70 and 0.62.
        for (double r = radius; r > 0; r -= 0.5) {
            painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, float(0.9 / (radius * 2))), r * 2, Qt::SolidLine, Qt::RoundCap,
                                Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(glyphs);
        }
    }
    // The fill comes last because it has to cover the half of each stroke that falls inside the
    // letters.
    painter.setPen(Qt::NoPen);
    painter.setBrush(cardColor(CaptionStyles::textColorHex(style_)));
    painter.drawPath(glyphs);
}

// -------------------------------------------------------------------------- AutoCaptionsPane

AutoCaptionsPane::AutoCaptionsPane(AutoCaptionsTool& tool, QWidget* parent) : QWidget(parent), tool_(tool) {
    ToolSettings<AutoCaptionsSettings>& settings = tool_.settings;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto* captions = new Card(QStringLiteral("Captions"), this);
    Binding<bool> enabled = bindTool(settings, &AutoCaptionsSettings::enabled);
    // The callbacks below keep this bare pointer, so the tool must outlive the pane.
    AutoCaptionsTool* owner = &tool_;
    // Only the writing half of the binding is replaced. setEnabled() stores the value and also
    // looks at the speech model again, which a plain write to the record would not do.
    enabled.set = [owner](const bool& on) { owner->setEnabled(on); };
    enabled_ = new Toggle(switchText(), enabled, captions);
    captions->add(enabled_);
    captions->add(new NoteText(
        QStringLiteral("When a recording finishes, tocka transcribes its audio and saves an .srt file next to the "
                       "movie. Video players such as VLC, mpv and Celluloid pick it up automatically, and you can "
                       "upload it with the video to YouTube or LinkedIn."),
        captions));
    captions->add(new KeyboardPrivacyNote(
        QStringLiteral("Privacy: captions are made on this computer with PocketSphinx speech recognition. Audio and "
                       "text never leave your computer; if a language can't be recognised on this computer, tocka "
                       "doesn't caption it rather than use a server. The captions are lowercase, unpunctuated "
                       "English, so they are worth a check before you share them."),
        captions));
    model_ = new PermissionRow(QStringLiteral("Speech model"),
                               QStringLiteral("Needed to turn speech into text, on this computer only."),
                               [owner] { return owner->authorization(); }, {}, captions);
    captions->add(model_);

    language_ = new ChoicePicker(QStringLiteral("Language"), ChoicePicker::Style::popUp, true, captions);
    language_->setMaximumWidth(kPickerWidth);
    // The first entry stands for no stored language (nullopt); the others store the recognizer's
    // language id and merely display the name.
    std::vector<Choice<std::optional<std::string>>> languages = {{sameAsComputerText(), std::nullopt}};
    for (const AutoCaptionsTool::Language& l : tool_.languages())
        languages.push_back({QString::fromStdString(l.name), l.id});
    bindChoices(language_, languages, bindTool(settings, &AutoCaptionsSettings::localeID));
    captions->add(language_);
    tip_ = new NoteText(QStringLiteral("Tip: for the clearest captions record with the microphone on. With both "
                                       "microphone and system audio, tocka captions the microphone."),
                        captions);
    tip_->setFont(captionFont(tip_->font()));
    captions->add(tip_);
    layout->addWidget(captions);

    auto* burned = new Card(QStringLiteral("Burned-in captions"), this);
    burnIn_ = new Toggle(QStringLiteral("Burn captions into MP4, MOV and clip exports"),
                         bindTool(settings, &AutoCaptionsSettings::burnIn), burned);
    burned->add(burnIn_);
    style_ = new ChoicePicker(QStringLiteral("Style"), ChoicePicker::Style::popUp, true, burned);
    style_->setMaximumWidth(kPickerWidth);
    std::vector<Choice<CaptionStyle>> styles;
    for (CaptionStyle s : CaptionStyles::allCases) styles.push_back({QString::fromUtf8(CaptionStyles::title(s).data(), qsizetype(CaptionStyles::title(s).size())), s});
    bindChoices(style_, styles, bindTool(settings, &AutoCaptionsSettings::style));
    burned->add(style_);
    sample_ = new CaptionStyleSample(settings.value().style, burned);
    burned->add(sample_);
    burned->add(new NoteText(QStringLiteral("The original recording is never changed; captions are drawn into the "
                                            "exported copy. You can also switch this from the preview window."),
                             burned));
    layout->addWidget(burned);
    layout->addStretch();

    // Subscribed after all controls exist, because refresh() uses their pointers without checking
    // them.
    settings.subscribe(this, [this](const AutoCaptionsSettings& record) { refresh(record); });
    // The row's callback asks authorization() again. That doesn't loop, since the tool notes the
    // new answer before it emits the signal.
    connect(&tool_, &AutoCaptionsTool::authorizationChanged, this, [this] { model_->check(); });
}

// The model row, language and tip disappear while captions are off, whereas burn-in and style stay
// visible but disabled, keeping their stored values. The main switch is left alone so captions can
// be turned on again.
void AutoCaptionsPane::refresh(const AutoCaptionsSettings& current) {
    model_->setVisible(current.enabled);
    language_->setVisible(current.enabled);
    tip_->setVisible(current.enabled);
    burnIn_->setEnabled(current.enabled);
    style_->setEnabled(current.enabled);
    sample_->setStyle(current.style);
}

} // namespace tocka
