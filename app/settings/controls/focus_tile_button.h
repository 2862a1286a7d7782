#pragma once
// FocusTileButton: the tile button the focus tools share (the mode tiles, the timer's duration
// tiles). Its label, an optional symbol over a one-line title, is centred on a rounded rectangle
// (radius 10) that fills the tile's width, is at least 64 px high and takes the click; the label
// is padded 10 px above and below and 8 px at the sides. An active tile is filled with the brand
// orange (80 % while pressed) and draws its label in white; an inactive one is filled with the
// text colour at 6 % opacity (12 % while pressed) and draws its label in the text colour.
//
// The title is plain text, cut short with "…" when it does not fit one line. The tile is a
// checkable button whose checked state is `active`: assistive tools read an active tile as
// checked, and clicking never changes it by itself (its owner decides through setActive).

#include <string>

#include <QAbstractButton>
#include <QString>

namespace tocka {

class FocusTileButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kVerticalPadding = 10;
    static constexpr int kHorizontalPadding = 8;
    static constexpr int kMinimumHeight = 64;
    static constexpr int kSymbolSize = 18;
    static constexpr int kSpacing = 6;
    static constexpr double kRadius = 10;
    static constexpr double kPressedActiveOpacity = 0.8;
    static constexpr double kInactiveFillOpacity = 0.06;
    static constexpr double kPressedInactiveFillOpacity = 0.12;

    explicit FocusTileButton(QWidget* parent = nullptr);

    // The symbol drawn above the title; empty draws none.
    void setSymbol(const std::string& symbol);
    const std::string& symbol() const { return symbol_; }
    // The title, shown on one line (QAbstractButton::text holds it unchanged).
    void setTitle(const QString& title);

    void setActive(bool active) { setChecked(active); }
    bool active() const { return isChecked(); }

    // The title as drawn at the tile's width ("…" where it was cut).
    QString shownTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    QFont titleFont() const;

    std::string symbol_;
};

} // namespace tocka
