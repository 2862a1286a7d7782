#pragma once
// TabularDigitsLabel: one line of plain text whose digits all take the width of the widest
// digit, so a number that changes in place (a count, a time) does not shift its neighbours.
// Faces whose digits differ in width (the rounded card face among them) are laid out digit by
// digit; other characters keep their own advances. The text stays the label's text, so
// assistive tools read it as usual.

#include <QLabel>

namespace tocka {

class TabularDigitsLabel : public QLabel {
    Q_OBJECT
public:
    explicit TabularDigitsLabel(const QString& text = {}, QWidget* parent = nullptr);

    // Shows the text in the palette's secondary text colour (as NoteText does), following the
    // palette.
    void setSecondary(bool secondary);

    // The width the text takes when laid out with tabular digits in `font`.
    static qreal tabularWidth(const QString& text, const QFont& font);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool secondary_ = false;
};

} // namespace tocka
