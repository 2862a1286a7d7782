#pragma once
// ElidedLabel: one line of outside text (an app's name), shown as plain text and cut short with
// "…" when it does not fit its width. Line breaks, other control characters and bidi overrides
// show as blanks, so a name can never take two lines. The whole text stays the accessible name
// and shows as a tooltip while it is cut.

#include <QLabel>
#include <QString>

namespace tocka {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    // Labels never ask for less room than this, however short the text.
    static constexpr int kMinimumWidth = 40;

    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    // Replaces the text (QLabel::setText is hidden: it would show the text uncut).
    void setText(const QString& text);
    // The whole text on one line, as it would show uncut.
    const QString& fullText() const { return full_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString full_;
};

} // namespace tocka
