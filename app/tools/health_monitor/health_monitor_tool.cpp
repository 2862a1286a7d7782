/*
 * Connects one shared sampler to the places that show its readings: a window, the settings pane,
 * the tray menu and an optional CPU graph in the panel. Settings changes reach applySettings(),
 * which tells the sampler whether to keep history and creates or drops the graph item. The window
 * and the pane each build their own HealthMonitorView over the same sampler, settings and opener.
 * start() fills in the desktop opener when the constructor got none, so a view built before it is
 * handed a null one.
 */
#include "app/tools/health_monitor/health_monitor_tool.h"

#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/health/health_menu_summary.h"
#include "app/health/health_status_item.h"
#include "app/settings/controls/binding.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/toggle.h"
#include "app/health/health_monitor_view.h"
#include "app/health/health_sampler.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/text_button.h"
#include "app/shell/app_services.h"
#include "app/shell/focus_menu_item.h"
#include "app/shell/window_registry.h"

namespace tocka {

HealthMonitorTool& HealthMonitorTool::shared() {
    // Allocated once and never deleted, so its destructor does not run among the static objects
    // torn down at exit.
    static HealthMonitorTool* tool = new HealthMonitorTool(HealthSampler::shared(), nullptr);
    return *tool;
}

HealthMonitorTool::HealthMonitorTool(HealthSampler& sampler, DesktopOpener* opener, std::shared_ptr<DefaultsStore> store,
                                     QObject* parent)
    : QObject(parent),
      TockaTool({kID, "Health Monitor", "waveform.path.ecg",
                 "CPU, memory, top apps and storage at a glance. Nothing is sampled unless it is on screen.",
                 ToolCategory::system}),
      settings(kID, HealthMonitorSettings{}, std::move(store)), sampler_(sampler), opener_(opener) {}

void HealthMonitorTool::start() {
    // An opener given to the constructor is kept; only a null one, as shared() passes, is looked
    // up.
    if (!opener_) opener_ = AppServices::shared().desktopOpener();
    sampler_.setFrontApps(AppServices::shared().frontApps());
    settings.subscribeCoalesced(this, [this] { applySettings(); });
}

void HealthMonitorTool::applySettings() {
    const HealthMonitorSettings s = settings.value();
    // Either switch is enough: with historyEnabled off and menuBarGraph on the sampler still gets
    // true, and history stops only when both are off.
    sampler_.setHistoryEnabled(s.historyEnabled || s.menuBarGraph);
    // This runs for changes of other settings too, so an item that already exists is kept instead
    // of being rebuilt.
    if (s.menuBarGraph && !statusItem_) {
        QPointer<HealthMonitorTool> self(this);
        statusItem_ = std::make_unique<HealthStatusItem>(sampler_, [self] {
            if (self) self->openWindow();
        });
    } else if (!s.menuBarGraph) {
        statusItem_.reset();
    }
}

// Defined here because the header only forward-declares HealthStatusItem, and the unique_ptr needs
// the complete type to delete it.
HealthMonitorTool::~HealthMonitorTool() = default;

void HealthMonitorTool::openWindow() {
    QPointer<HealthMonitorTool> self(this);
    WindowManager::shared().show(QString::fromLatin1(kWindowID), QString::fromLatin1(kWindowTitle), QSize(560, 680), true,
                                 [this]() -> QWidget* {
                                     auto* scroll = new QScrollArea;
                                     // The inner widget follows the width of the scroll area. With
                                     // the horizontal bar off, wider content could not be scrolled
                                     // to, so the minimum size matters.
                                     scroll->setWidgetResizable(true);
                                     scroll->setFrameShape(QFrame::NoFrame);
                                     scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                                     scroll->setMinimumSize(460, 420);
                                     auto* inner = new QWidget;
                                     auto* layout = new QVBoxLayout(inner);
                                     layout->setContentsMargins(20, 20, 20, 20);
                                     layout->addWidget(new HealthMonitorView("window", sampler_, settings, opener_, inner));
                                     // The layout is in place before setWidget(), as QScrollArea
                                     // expects; the call also makes the scroll area the owner of
                                     // inner.
                                     scroll->setWidget(inner);
                                     return scroll;
                                 });
}

QWidget* HealthMonitorTool::makeSettingsPane() {
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    auto* open = makeTextButton(QStringLiteral("Open System Health Window"), pane);
    QPointer<HealthMonitorTool> self(this);
    // The pane is the context, so the connection ends with it; the guarded pointer covers a tool
    // that is destroyed first.
    QObject::connect(open, &QPushButton::clicked, pane, [self] {
        if (self) self->openWindow();
    });
    layout->addWidget(open, 0, Qt::AlignLeft);
    auto* history = new Card(QStringLiteral("History"), pane);
    history->add(new Toggle(QStringLiteral("Keep a last-hour history (samples every 10 seconds)"),
                            bindTool(settings, &HealthMonitorSettings::historyEnabled), history));
    history->add(new Toggle(QStringLiteral("Show a CPU graph in the panel"),
                            bindTool(settings, &HealthMonitorSettings::menuBarGraph), history));
    history->add(new NoteText(QStringLiteral("History stays in memory on this computer and is cleared when you turn it "
                                             "off or quit tocka."),
                              history));
    layout->addWidget(history);
    layout->addWidget(new HealthMonitorView("settings", sampler_, settings, opener_, pane));
    return pane;
}

QList<QAction*> HealthMonitorTool::menuItems() {
    auto* item = new FocusMenuItem(QString::fromUtf8(kMenuTitle));
    item->setIcon(SymbolIcon::icon(symbol()));
    QPointer<HealthMonitorTool> self(this);
    item->handler = [self] {
        if (self) self->openWindow();
    };
    // Both actions are new on each call and no pointer to them is kept here, so their lifetime is
    // up to the menu's builder.
    return {new HealthMenuSummaryAction(sampler_), item};
}

} // namespace tocka
