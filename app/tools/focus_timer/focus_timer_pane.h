#pragma once
// The Focus Timer page: four cards. "Timer" runs the countdown (a ring with the time left, the
// primary button, Reset, the 25 and 50 minute buttons and a custom length); "End chime" sets and
// plays the chime; "Ambient sound" switches and levels the five kinds, with "Preview now";
// "Daily focus" charts the last seven days. The page keeps no state: it redraws from the tool
// whenever the tool changes (every second while the countdown runs). A preview ends when the
// page is hidden or goes away.

#include <array>
#include <vector>

#include <QWidget>

#include "app/settings/controls/coalesced_refresh.h"
#include "core/focus/ambient_synth.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

namespace tocka {

class FocusTimerTool;
class NoteText;
class TabularDigitsLabel;
class Toggle;

// The ring: the track, the elapsed part in the brand orange from the top, clockwise, and the
// time left in the middle.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 120;
    static constexpr int kLineWidth = 8;
    explicit FocusRing(QWidget* parent = nullptr);
    void show(double progress, const QString& clock);
    double progress() const { return progress_; }
    QString clockText() const;
    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double progress_ = 0;
    TabularDigitsLabel* clock_ = nullptr;
};

// Seven bars, oldest first: the minutes above each bar from one minute on, the weekday below.
class FocusWeekChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 120;
    static constexpr int kSpacing = 8;
    static constexpr double kTallest = 80;
    static constexpr double kShortest = 2;
    struct Bar {
        QString minutes;  // empty below a minute
        QString weekday;  // abbreviated
        QString accessibleText;
        double height = kShortest;
    };
    explicit FocusWeekChart(QWidget* parent = nullptr);
    void setBars(std::vector<Bar> bars);
    const std::vector<Bar>& bars() const { return bars_; }
    QSize sizeHint() const override { return {320, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Bar> bars_;
};

class FocusTimerPane : public QWidget {
    Q_OBJECT
public:
    static QString ambientNote();
    static QString hintText();

    explicit FocusTimerPane(FocusTimerTool& tool, QWidget* parent = nullptr);
    ~FocusTimerPane() override;

    // Reads everything again from the tool.
    void refresh();

    QPushButton* primaryButton() const { return primary_; }
    QPushButton* resetButton() const { return reset_; }
    FocusRing* ring() const { return ring_; }
    FocusWeekChart* chart() const { return chart_; }
    QString todayText() const;

protected:
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void primaryAction();
    void endPreview();

    FocusTimerTool& tool_;
    FocusRing* ring_ = nullptr;
    QPushButton* primary_ = nullptr;
    QPushButton* reset_ = nullptr;
    std::array<QPushButton*, 2> presets_{};
    QSpinBox* custom_ = nullptr;
    NoteText* hint_ = nullptr;
    QCheckBox* chime_ = nullptr;
    std::array<QCheckBox*, kAmbientKindAllCases.size()> kindToggles_{};
    std::array<QSlider*, kAmbientKindAllCases.size()> kindSliders_{};
    std::array<QLabel*, kAmbientKindAllCases.size()> kindLevels_{};
    QCheckBox* preview_ = nullptr;
    FocusWeekChart* chart_ = nullptr;
    NoteText* today_ = nullptr;
    CoalescedRefresh refreshLater_{this, [this] { refresh(); }};
};

} // namespace tocka
