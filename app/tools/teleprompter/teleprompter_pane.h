#pragma once
// The Teleprompter page: the script (with its word count and reading time at 150 words a minute),
// the button that shows or hides the panel (its title follows the panel, wherever it was opened
// or closed), the show/hide hot key, the look (text size, window opacity) and auto-scroll (speed,
// mirror, start with recordings, the start/pause hot key).

#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tocka {

class HotKeyRecorder;
class TeleprompterTool;

class TeleprompterPane : public QWidget {
    Q_OBJECT
public:
    static QString readingLine(std::int64_t words, double seconds);
    static QString captureNote();

    explicit TeleprompterPane(TeleprompterTool& tool, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return editor_; }
    QLabel* reading() const { return reading_; }
    QPushButton* toggleButton() const { return toggle_; }

private:
    void refresh();
    void refreshToggle();

    TeleprompterTool& tool_;
    QPlainTextEdit* editor_ = nullptr;
    QLabel* reading_ = nullptr;
    QPushButton* toggle_ = nullptr;
};

} // namespace tocka
