#pragma once
// The top-centre panel: a frameless window above the others on every desktop, out of the
// taskbar and pager, shown without taking the keyboard (it asks for it only when the note is
// clicked into). 320 wide, top to bottom: the time and date with the current mode, the
// keep-awake switch with its status, the 25-minute focus button (when a focus timer exists), the
// track playing, the last clipboard texts (a press puts one back) and the quick note, saved as it
// is typed. Outside text shows plain, on one line, cut short. Escape closes it.

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPropertyAnimation;
class QPushButton;
class QVBoxLayout;

namespace tocka {

class ElidedLabel;
class NotchPanelController;
class Toggle;

class NotchPanelWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kFadeMs = 150;

    explicit NotchPanelWindow(NotchPanelController& controller);

    // The size the content asks for: 320 wide, as tall as its rows.
    QSize fittingSize();
    // Shows the panel at its geometry, fading in over 0.15 s when `fade`, else at once.
    void present(bool fade);

signals:
    // The rows changed (a widget came or went): the controller places the panel again.
    void contentResized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void refreshTime();
    void refreshKeepAwake();
    void rebuildClipboard();
    void takeKeyboard();

    NotchPanelController& controller_;
    bool translucent_ = false;
    QLabel* time_ = nullptr;
    QLabel* date_ = nullptr;
    QLabel* modeIcon_ = nullptr;
    QLabel* mode_ = nullptr;
    QLabel* cupIcon_ = nullptr;
    Toggle* keepAwake_ = nullptr;
    QLabel* keepAwakeStatus_ = nullptr;
    QWidget* focusRow_ = nullptr;
    QWidget* nowPlayingRow_ = nullptr;
    ElidedLabel* nowPlaying_ = nullptr;
    QWidget* clipboardRow_ = nullptr;
    QVBoxLayout* clipboardItems_ = nullptr;
    QWidget* noteRow_ = nullptr;
    QPlainTextEdit* note_ = nullptr;
    QTimer minuteTimer_;
    QPointer<QPropertyAnimation> fade_;
    QString shownTexts_; // the clipboard texts the rows show, joined
};

} // namespace tocka
