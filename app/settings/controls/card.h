#pragma once
// The pieces every settings pane, built-in or a tool's, is made of.
//
// Card: a titled box grouping related controls: the title (when given) in a bold heading font
// above the content, 10 px between its children, 14 px padding, the full width, over a rounded
// rectangle (radius 10) filled with the text colour at 4.5 % opacity, so it follows the light
// or dark palette.
//
// NoteText: an explanatory text under a control: plain text (never markup), a smaller font, the
// secondary text colour (or a status colour), wrapped over as many lines as it needs.

#include <optional>

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QString>

class QBoxLayout;
class QHBoxLayout;
class QLayout;
class QVBoxLayout;

namespace tocka {

// The secondary text colour of a palette: its text colour at 60 % opacity.
QColor secondaryTextColor(const QPalette& palette);
// A font for explanations: the application font, slightly smaller.
QFont calloutFont(const QFont& base);
// A heading font: the base font, bold and slightly larger.
QFont headlineFont(const QFont& base);
// The base font scaled by `factor` (at least 8 px when the font is sized in pixels).
QFont scaledFont(const QFont& base, double factor);
// A caption's font: the base font at 85 %.
QFont captionFont(const QFont& base);

class Card : public QFrame {
    Q_OBJECT
public:
    static constexpr int kPadding = 14;
    static constexpr int kSpacing = 10;
    static constexpr int kRadius = 10;
    static constexpr double kFillOpacity = 0.045;

    explicit Card(const std::optional<QString>& title = std::nullopt, QWidget* parent = nullptr);

    // Adds a control, or a row of controls, below the ones already there.
    void add(QWidget* widget);
    void add(QLayout* layout);
    // A horizontal row of `widgets`, optionally with a stretch at `stretchAt` (an index among them).
    QHBoxLayout* addRow(std::initializer_list<QWidget*> widgets, int stretchAt = -1);
    QVBoxLayout* body() const { return body_; }
    // The heading label; null for a card without a title.
    QLabel* titleLabel() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* body_ = nullptr;
    QLabel* title_ = nullptr;
};

class NoteText : public QLabel {
    Q_OBJECT
public:
    enum class Tone { secondary, error, warning, success };

    explicit NoteText(const QString& text = {}, QWidget* parent = nullptr, Tone tone = Tone::secondary);
    void setTone(Tone tone);
    Tone tone() const { return tone_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();

    Tone tone_;
    bool applying_ = false;
};

// A page title as the window shows it: bold, 22 px, plain text.
QLabel* makePageTitle(const QString& text, QWidget* parent = nullptr);
// A label showing `text` as plain text (never markup), named by it for assistive technology.
QLabel* makePlainLabel(const QString& text, QWidget* parent = nullptr);
// A thin horizontal rule between rows.
QFrame* makeDivider(QWidget* parent = nullptr);

} // namespace tocka
