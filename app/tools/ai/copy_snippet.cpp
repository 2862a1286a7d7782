/*
 * Builds a titled text box with a button that puts the text on the clipboard. The constructor
 * creates the widgets once; a press runs copy(), which writes the clipboard, switches the button's
 * label and starts a timer that switches it back. Title and text are fixed for the life of the
 * view.
 */
#include "app/tools/ai/copy_snippet.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/keys/keyboard_support.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/text_button.h"
#include "platform/ports/clipboard.h"

namespace tocka {

namespace {

// The text on its faint rounded box.
class SnippetBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Starting from the theme's text colour keeps the box visible on light and dark
        // backgrounds alike: at 0.06 opacity it darkens a light one and lightens a dark one.
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(CopySnippet::kFillOpacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), CopySnippet::kRadius, CopySnippet::kRadius);
    }
};

} // namespace

CopySnippet::CopySnippet(const QString& title, const QString& text, Clipboard* clipboard, QWidget* parent)
    : QWidget(parent), title_(title), text_(text), clipboard_(clipboard) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    auto* titleLabel = new QLabel(title, this);
    // Plain text keeps Qt from reading angle brackets in the title as markup.
    titleLabel->setTextFormat(Qt::PlainText);
    QFont titleFont = calloutFont(font());
    titleFont.setWeight(QFont::DemiBold);
    titleLabel->setFont(titleFont);
    titleLabel->setAccessibleName(title);
    row->addWidget(titleLabel);
    row->addStretch(1);
    button_ = makeTextButton(QStringLiteral("Copy"), this);
    button_->setAccessibleName(QStringLiteral("Copy ") + title);
    QFont small = button_->font();
    // A font sized in pixels reports a point size of -1, which must not be scaled and set. A 10
    // point font becomes 9 point here.
    if (small.pointSizeF() > 0) small.setPointSizeF(small.pointSizeF() * 0.9);
    button_->setFont(small);
    connect(button_, &QPushButton::clicked, this, &CopySnippet::copy);
    row->addWidget(button_);
    layout->addLayout(row);

    auto* box = new SnippetBox(this);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    textLabel_ = new QLabel(text, box);
    // Configuration text may hold tags or angle brackets; automatic format detection could render
    // them instead of showing them.
    textLabel_->setTextFormat(Qt::PlainText);
    textLabel_->setWordWrap(true);
    textLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    textLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont base = font();
    // The size comes from the view's font rather than the system's fixed font, so the snippet
    // scales with its surroundings: 10 points give 8.5.
    if (base.pointSizeF() > 0) mono.setPointSizeF(base.pointSizeF() * 0.85);
    textLabel_->setFont(mono);
    textLabel_->setAccessibleName(title);
    // The label takes the box's width and is as tall as its wrapped lines. A size policy set by
    // hand replaces the height-for-width mark the label gave itself for wrapping; without it the
    // box would be as tall as the text wrapped at the label's narrow guessed width.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    textLabel_->setSizePolicy(policy);
    boxLayout->addWidget(textLabel_);
    layout->addWidget(box);
}

void CopySnippet::copy() {
    // Looked up at the press, so the shared keyboard support isn't touched at all when a clipboard
    // was handed in.
    Clipboard& clipboard = clipboard_ ? *clipboard_ : KeyboardSupport::shared().clipboard();
    const QByteArray bytes = text_.toUtf8();
    // Programs ask for text under different type names, so the same UTF-8 bytes are offered under
    // each of these.
    ClipboardFormats formats;
    for (const char* type : {KeyboardSupport::kTextType, "UTF8_STRING", "text/plain"})
        formats.insert(QString::fromLatin1(type), bytes);
    clipboard.write(formats);
    setCopied(true);
    // With the view as the timer's context, a view destroyed before the time is up is not called
    // back.
    QTimer::singleShot(kCopiedMs, this, [this] { setCopied(false); });
}

// The accessible name set in the constructor stays "Copy" plus the title while the visible label
// changes.
void CopySnippet::setCopied(bool copied) {
    copied_ = copied;
    button_->setText(copied ? QStringLiteral("Copied") : QStringLiteral("Copy"));
}

} // namespace tocka
