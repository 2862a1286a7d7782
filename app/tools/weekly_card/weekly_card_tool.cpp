/*
 * Builds a card of the last week's clicks and hands it out as a picture. currentCard() gathers
 * statistics, calendar and style afresh on each call, renderPNG() draws the result, and copying
 * and saving both start from there, so neither depends on a preview having been drawn. The page
 * and the menu item are two ways into the same calls.
 */
#include "app/tools/weekly_card/weekly_card_tool.h"

#include <QPointer>

#include "app/keys/keyboard_support.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/shell/focus_menu_item.h"
#include "app/stats/stats_store.h"
#include "app/tools/weekly_card/weekly_card_pane.h"
#include "core/foundation/clock.h"
#include "core/foundation/log.h"
#include "platform/ports/clipboard.h"

namespace tocka {

WeeklyCardTool& WeeklyCardTool::shared() {
    // Made on first use and never deleted, so no static destroyed at exit can find it gone. The
    // services are functions, called when needed rather than here.
    static WeeklyCardTool* tool = new WeeklyCardTool(Services{
        [] () -> StatsStore& { return StatsStore::shared(); },
        // The app's one clipboard, which the keyboard support holds.
        [] () -> Clipboard& { return KeyboardSupport::shared().clipboard(); },
    });
    return *tool;
}

// willChange is passed on as changed before the new value is stored, so a listener that reads the
// settings at once still gets the old ones.
WeeklyCardTool::WeeklyCardTool(Services services, std::shared_ptr<DefaultsStore> store, QObject* parent)
    : QObject(parent),
      TockaTool({kID, "Weekly Card", "rectangle.portrait.on.rectangle.portrait",
                 "A shareable card of your last 7 days of clicking.", ToolCategory::focus}),
      settings(kID, WeeklyCardSettings{}, std::move(store)), services_(std::move(services)) {
    // The box lives as long as the tool, so the connection cannot outlive either.
    connect(&settings, &ToolSettingsBase::willChange, this, &WeeklyCardTool::changed);
}

Date WeeklyCardTool::now() const { return (services_.clock ? *services_.clock : Clock::system()).now(); }

WeeklyCardTool::Card WeeklyCardTool::currentCard() const {
    StatsStore& store = services_.stats();
    std::shared_ptr<const CalendarHelper> calendar = store.calendar();
    const WeeklyCardSettings current = settings.value();
    StatsData stats;
    store.copyInto(stats);
    // Braces evaluate left to right, so the summary has used *calendar before the move empties the
    // pointer. The card then keeps the calendar alive for whoever draws it.
    return Card{WeeklyCardView{WeeklySummary::make(stats, now(), *calendar), current.theme, current.showMark},
                std::move(calendar)};
}

std::optional<QByteArray> WeeklyCardTool::renderPNG() const {
    const Card card = currentCard();
    return card.view.pngData(CardLocale{*card.calendar, services_.locale});
}

WeeklyCardTool::CopyResult WeeklyCardTool::copyToPasteboard() {
    const std::optional<QByteArray> png = renderPNG();
    if (!png) return CopyResult::notDrawn;
    return CardExport::copy(services_.clipboard(), *png) ? CopyResult::copied : CopyResult::clipboardRefused;
}

QString WeeklyCardTool::proposedFileName() const {
    const std::string day = StatsData::dayKey(now(), *services_.stats().calendar());
    return QStringLiteral("tocka week ") + QString::fromStdString(day) + QStringLiteral(".png");
}

CardExport::SaveResult WeeklyCardTool::savePNG(QWidget* parent, bool* drawn) {
    const std::optional<QByteArray> png = renderPNG();
    if (drawn) *drawn = png.has_value();
    // No dialog opens for a card that could not be drawn; `drawn`, which may be null, is how a
    // caller tells this default result from a real one.
    if (!png) return {};
    return CardExport::save(parent, proposedFileName(), *png);
}

QWidget* WeeklyCardTool::makeSettingsPane() { return new WeeklyCardPane(*this); }

QList<QAction*> WeeklyCardTool::menuItems() {
    auto* item = new FocusMenuItem(QString::fromLatin1(kMenuItemTitle));
    item->setIcon(SymbolIcon::icon(kMenuItemSymbol));
    // The item is not a child of the tool, so the handler checks that the tool is still there when
    // it is chosen.
    QPointer<WeeklyCardTool> self(this);
    item->handler = [self] {
        if (!self) return;
        // The menu shows no message; a card that did not reach the clipboard is noted in the log.
        switch (self->copyToPasteboard()) {
        case CopyResult::copied: break;
        case CopyResult::notDrawn: logLine("the weekly card could not be drawn"); break;
        case CopyResult::clipboardRefused: logLine("the weekly card could not be put on the clipboard"); break;
        }
    };
    return {item};
}

} // namespace tocka
