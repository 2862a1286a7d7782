#pragma once
// A snippet of configuration text the user can copy: the title with a "Copy" button on one row,
// the text below in a small monospaced font on a faint rounded box, selectable and wrapped over
// as many lines as it needs. Copy replaces the clipboard with the text alone (plain text) and
// the button reads "Copied" for kCopiedMs; each press schedules its own reset, so two quick
// presses read "Copy" again kCopiedMs after the first one. Main thread only.

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace tocka {

class Clipboard;

class CopySnippet final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCopiedMs = 1500;
    static constexpr int kSpacing = 4;
    static constexpr int kPadding = 8;
    static constexpr int kRadius = 6;
    static constexpr double kFillOpacity = 0.06;

    // `clipboard` must outlive the view; null: the app's desktop clipboard.
    CopySnippet(const QString& title, const QString& text, Clipboard* clipboard = nullptr, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const QString& text() const { return text_; }
    bool copied() const { return copied_; }
    QPushButton* copyButton() const { return button_; }
    QLabel* textLabel() const { return textLabel_; }

    // What the button does.
    void copy();

private:
    void setCopied(bool copied);

    const QString title_;
    const QString text_;
    Clipboard* clipboard_;
    bool copied_ = false;
    QPushButton* button_ = nullptr;
    QLabel* textLabel_ = nullptr;
};

} // namespace tocka
