#pragma once
// Weekly Card: the last seven days of clicks as a square 1080 × 1080 picture to paste or save.
// The status menu's "Copy Weekly Card" puts the PNG on the clipboard; the tool's settings page
// shows a preview, copies or saves the PNG and holds the two settings (theme and the "Made with
// tocka" mark), stored under "tool.weekly-card".
//
// Every card is drawn afresh: one copy of the statistics taken under the store's lock, the
// current moment, the store's calendar and the settings of the moment. Nothing leaves the
// computer unless the user pastes or saves the image.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QByteArray>
#include <QLocale>
#include <QObject>

#include "app/stats/card_export.h"
#include "app/tools/tocka_tool.h"
#include "app/tools/tool_settings.h"
#include "core/weekly_card/weekly_card_settings.h"
#include "render/share/weekly_card.h"

namespace tocka {

class Clipboard;
class Clock;
class StatsStore;

class WeeklyCardTool final : public QObject, public TockaTool {
    Q_OBJECT
public:
    static constexpr const char* kID = "weekly-card";
    static constexpr const char* kMenuItemTitle = "Copy Weekly Card";
    static constexpr const char* kMenuItemSymbol = "photo.on.rectangle";

    // The shared services, reached only when a card is drawn or copied.
    struct Services {
        std::function<StatsStore&()> stats;
        std::function<Clipboard&()> clipboard;
        // Null: the system clock.
        const Clock* clock = nullptr;
        // Weekday and month names and grouped numbers are written for this locale.
        QLocale locale = QLocale::system();
    };

    // The outcome of a copy.
    enum class CopyResult { copied, notDrawn, clipboardRefused };

    // The tool of the app, over the app's statistics store and clipboard; created on first use
    // and kept for the life of the process.
    static WeeklyCardTool& shared();

    explicit WeeklyCardTool(Services services,
                            std::shared_ptr<DefaultsStore> store = ToolSettingsBase::standardDefaults(),
                            QObject* parent = nullptr);

    void start() override {}
    QWidget* makeSettingsPane() override;
    // One item, "Copy Weekly Card", that copies the card.
    QList<QAction*> menuItems() override;

    ToolSettings<WeeklyCardSettings> settings;

    // A card with the calendar its days were counted in.
    struct Card {
        WeeklyCardView view;
        std::shared_ptr<const CalendarHelper> calendar;
    };
    // The card for now: the summary of a fresh copy of the statistics and the current settings.
    Card currentCard() const;
    // The locale the card is written for.
    const QLocale& locale() const { return services_.locale; }
    // The current card as PNG bytes; none when it cannot be drawn or encoded.
    std::optional<QByteArray> renderPNG() const;
    // Replaces the clipboard's contents with the current card's PNG alone. When the card cannot
    // be drawn the clipboard is left as it was.
    CopyResult copyToPasteboard();
    // Draws the card, then asks where to save it with a modal dialog over `parent` (proposing
    // proposedFileName()) and writes it. `drawn` (when given) tells whether a card was drawn; a
    // card that cannot be drawn shows no dialog and counts as cancelled.
    CardExport::SaveResult savePNG(QWidget* parent, bool* drawn = nullptr);
    // "tocka week " + today's day key + ".png".
    QString proposedFileName() const;

signals:
    // Before every assignment of the settings, so views follow them.
    void changed();

private:
    Date now() const;

    Services services_;
};

} // namespace tocka
