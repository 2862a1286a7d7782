#pragma once
// The Stats page: what the click statistics store has counted on this computer. Clicks today,
// the streak, this year and all time; the best day, scroll ticks, recordings and recorded time;
// a bar chart of the last 14 days and the five most-clicked apps; the share card in two ranges
// and two shapes with a live preview, "Save PNG…" and "Copy image"; and "Reset all stats…",
// which erases every count after a confirmation.
//
// The page never writes counts. It keeps its own copy of the statistics, taken when it is made,
// after an erase, and on a 2-second tick while it shows; a tick copies only when the store
// changed since the last copy (its revision moved), and rebuilds the figures only when the copy
// or the day changed. Every figure, the chart and the preview come from that copy and one
// moment taken at the rebuild; a copy or a save draws the card afresh for its own moment.
//
// Main thread only. The store is shared with the pointer tap's thread: the page brings its copy
// up to date with StatsStore::copyInto, in short holds of the store's lock, and never holds on
// to the store's own data.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "core/foundation/calendar.h"
#include "core/foundation/clock.h"
#include "core/stats/click_stats.h"
#include "render/share/stats_card.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tocka {

class CardPreview;
class ChoicePicker;
class NoteText;
class StatsStore;
class TabularDigitsLabel;
struct PaneContext;

// Every text and bar of the page, computed from one copy of the statistics for one moment.
struct StatsFigures {
    static constexpr int kChartDays = 14;
    static constexpr std::int64_t kTopApps = 5;
    static constexpr double kBarMaximum = 90; // the busiest day's bar, in pixels
    static constexpr double kBarMinimum = 2;  // a day without clicks keeps a stub

    struct Tile {
        QString title;
        QString value;
        std::optional<QString> detail;
        bool operator==(const Tile&) const = default;
    };
    struct ChartDay {
        std::int64_t clicks = 0;
        double barHeight = kBarMinimum;
        QString dayNumber;      // the day of the month in the locale's digits
        QString tip;            // "1234 clicks"
        QString accessibleName; // "Dec 15, 2026: 1234 clicks"
        bool operator==(const ChartDay&) const = default;
    };
    struct AppRow {
        std::string bundleID;
        QString name;   // the stored name, else the bundle id
        QString clicks; // compact
        bool operator==(const AppRow&) const = default;
    };

    std::array<Tile, 4> totals;  // Today, Streak, This year, All time
    std::array<Tile, 4> records; // Best day, Scroll ticks, Recordings, Recorded
    std::vector<ChartDay> chart; // oldest first, ending today
    std::vector<AppRow> apps;    // at most five, most clicked first

    bool operator==(const StatsFigures&) const = default;

    static StatsFigures make(const StatsData& stats, Date now, const CalendarHelper& calendar, const QLocale& locale);
    // The date as the locale writes it in short words ("Dec 15, 2026" in English).
    static QString abbreviatedDate(int year, int month, int day, const QLocale& locale);
};

// One figure on a rounded tile: title, value and an optional detail line.
class StatTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 10;
    static constexpr int kLineSpacing = 2;
    static constexpr int kValuePixelSize = 22;
    static constexpr double kRadius = 10;
    static constexpr double kFillOpacity = 0.045;

    explicit StatTile(const QString& title, QWidget* parent = nullptr);
    void setTile(const StatsFigures::Tile& tile);

    QString title() const;
    QString value() const;
    // Empty when there is none.
    QString detail() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_ = nullptr;
    TabularDigitsLabel* value_ = nullptr;
    QLabel* detail_ = nullptr;
};

// One day of the chart: its bar over the day of the month.
class DayColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 4; // between the bar and the day number
    static constexpr double kRadius = 3;

    explicit DayColumn(QWidget* parent = nullptr);
    void setDay(const StatsFigures::ChartDay& day);
    const StatsFigures::ChartDay& day() const { return day_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;
    StatsFigures::ChartDay day_;
};

class StatsPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshIntervalMs = 2000;
    static constexpr int kTileSpacing = 10;
    static constexpr int kChartHeight = 112;
    static constexpr int kChartSpacing = 6;

    struct Options {
        // Numbers, dates and day numbers are written for this locale.
        QLocale locale = QLocale::system();
        // The host name at the card's foot; empty: none. Defaults to the build's site.
        std::optional<QString> footerHost;
        int refreshIntervalMs = kRefreshIntervalMs;
    };

    static QString introText();
    static QString emptyAppsText();
    static QString resetTitle();
    static QString eraseTitle();
    static QString confirmTitle();
    static QString saveTitle();
    static QString copyTitle();
    // "tocka stats.png"
    static QString proposedFileName();

    // Needs the context's stats store; the clipboard only for "Copy image".
    explicit StatsPane(PaneContext& context, QWidget* parent = nullptr);
    StatsPane(PaneContext& context, Options options, QWidget* parent = nullptr);
    ~StatsPane() override;

    // The statistics the page shows (its own copy) and the figures of the last rebuild.
    const StatsData& stats() const { return card_.stats; }
    const StatsFigures& figures() const { return figures_; }
    StatsCardRange range() const { return card_.range; }
    StatsCardShape shape() const { return card_.shape; }
    // The line after a copy or a save; empty when none.
    QString shareMessage() const;
    // How many copies of the store the page has taken.
    int copiesTaken() const { return copies_; }
    bool refreshing() const { return timer_.isActive(); }
    CardPreview* preview() const { return preview_; }

    // One tick: a new copy when the store changed, a rebuild when the copy or the day did.
    void refresh();
    // The card of the current copy, range and shape, drawn now, as PNG; none when it cannot be
    // drawn or encoded.
    std::optional<QByteArray> pngData() const;
    // "Copy image": true when the PNG went to the clipboard.
    bool copyImage();
    // "Save PNG…": asks where, then writes; true when the file was written.
    bool savePNG();
    // Erases every count in the store and shows the empty statistics at once.
    void eraseAll();
    // "Reset all stats…": asks, and erases when "Erase stats" is chosen.
    void confirmReset();
    void setRange(StatsCardRange range);
    void setShape(StatsCardShape shape);

signals:
    // The card's range or shape changed.
    void cardChoiceChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void takeCopy();
    void rebuild();
    void showApps();
    void showCardChoice();
    void setMessage(const QString& text, bool failure);
    Date now() const;

    PaneContext& context_;
    StatsStore& store_;
    const Options options_;
    StatsCardView card_; // the page's copy of the statistics and the card's range, shape and moment
    std::shared_ptr<const CalendarHelper> calendar_;
    StatsFigures figures_;
    std::uint64_t revision_ = 0;
    std::string shownDay_; // the day key of the last rebuild
    int copies_ = 0;
    QTimer timer_;

    std::array<StatTile*, 4> totals_{};
    std::array<StatTile*, 4> records_{};
    std::vector<DayColumn*> columns_;
    QWidget* appList_ = nullptr;
    QVBoxLayout* appRows_ = nullptr;
    std::vector<StatsFigures::AppRow> shownApps_;
    bool appsShown_ = false;
    CardPreview* preview_ = nullptr;
    NoteText* message_ = nullptr;
};

} // namespace tocka
