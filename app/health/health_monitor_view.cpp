/*
 * Builds the health page's cards once and then keeps them in step with the sampler's snapshot,
 * history and port lists. refresh() writes the tiles and the storage card directly and hands the
 * rest to refreshProcesses(), refreshHistory() and refreshServers(). Each of these composes a
 * string of what it is about to show and compares it with the last one, rebuilding its layout only
 * on a difference. Anything new that a section displays must therefore enter its string, or
 * changes to it will not appear. While visible, the view is registered with the sampler under
 * consumerID_, asking for process detail.
 */
#include "app/health/health_monitor_view.h"

#include <cstdio>

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/app_controller.h"
#include "app/health/health_widgets.h"
#include "app/settings/controls/binding.h"
#include "app/settings/controls/brand_colors.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/confirmation.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/text_button.h"
#include "app/settings/controls/toggle.h"
#include "app/settings/settings_navigation.h"
#include "core/health/health_format.h"
#include "platform/ports/desktop_opener.h"

namespace tocka {

namespace {

QString healthText(const std::string& s) { return QString::fromStdString(s); }
QString healthBytes(std::uint64_t n) {
    // Counts above INT64_MAX would turn negative in the cast, so they are capped to the largest
    // signed value.
    return healthText(HealthFormat::bytes(n > std::uint64_t(INT64_MAX) ? INT64_MAX : std::int64_t(n)));
}
QString healthPercent(double f) { return healthText(HealthFormat::percent(f)); }

// Empties a layout for rebuilding. takeAt() hands over the item but not the widget it holds, so
// the two are released separately. Items leave the layout at once, so rows added straight
// afterwards are the only ones it holds.
void healthClear(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Deferred because the widget may still be in the middle of a signal: the Quit button's
        // click ends in refreshServers(), which clears the very row that button sits in.
        if (QWidget* w = item->widget()) w->deleteLater();
        if (QLayout* l = item->layout()) {
            healthClear(l);
            l->deleteLater();
        }
        delete item;
    }
}

// A process's icon: its app's theme icon, else the gear symbol.
QIcon healthProcessIcon(const std::optional<std::string>& appID) {
    if (appID) {
        QIcon icon = QIcon::fromTheme(QString::fromStdString(*appID));
        // A theme without an icon of that name gives a null icon, which would leave the row's icon
        // blank.
        if (!icon.isNull()) return icon;
    }
    return SymbolIcon::icon("gearshape");
}

QWidget* healthProcessRow(const ProcessUsage& p, const QString& value, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* icon = new QLabel(row);
    icon->setPixmap(healthProcessIcon(p.bundleID).pixmap(16, 16));
    auto* name = makePlainLabel(healthText(p.name), row);
    // Ignoring the width hint lets a long process name be cut instead of widening the card.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* figure = makePlainLabel(value, row);
    // refreshProcesses() finds the label by this object name when it changes a figure in place, so
    // the two strings must match.
    figure->setObjectName(QStringLiteral("figure"));
    figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette pal = figure->palette();
    pal.setColor(QPalette::WindowText, secondaryTextColor(pal));
    figure->setPalette(pal);
    h->addWidget(icon);
    h->addWidget(name, 1);
    h->addSpacing(4);
    h->addWidget(figure);
    row->setToolTip(QStringLiteral("pid %1").arg(p.pid));
    row->setAccessibleName(healthText(p.name) + QStringLiteral(", ") + value);
    return row;
}

} // namespace

QString HealthMonitorView::detailLine(const DevServer& server, const QString& home) {
    QStringList parts{QStringLiteral("pid %1").arg(server.port.pid),
                      server.port.isLocalOnly() ? QStringLiteral("this computer only") : QStringLiteral("all interfaces")};
    if (server.folder) {
        QString folder = QString::fromStdString(*server.folder);
        // The slash keeps the match to whole folder names: with home "/home/me", "/home/me/site"
        // becomes "~/site", home itself becomes "~" and "/home/melon" stays as it is. An empty
        // home is excluded because every absolute path would then match.
        if (!home.isEmpty() && (folder == home || folder.startsWith(home + QLatin1Char('/'))))
            folder = QStringLiteral("~") + folder.mid(home.size());
        parts << folder;
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

HealthMonitorView::HealthMonitorView(std::string consumerID, HealthSampler& sampler,
                                     ToolSettings<HealthMonitorSettings>& settings, DesktopOpener* opener, QWidget* parent)
    : QWidget(parent), consumerID_(std::move(consumerID)), sampler_(sampler), settings_(settings), opener_(opener) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto* tiles = new QWidget(this);
    auto* t = new QHBoxLayout(tiles);
    t->setContentsMargins(0, 0, 0, 0);
    t->setSpacing(10);
    cpuTile_ = new HealthTile(tiles);
    memoryTile_ = new HealthTile(tiles);
    pressureTile_ = new HealthTile(tiles);
    for (HealthTile* tile : {cpuTile_, memoryTile_, pressureTile_}) t->addWidget(tile, 1);
    layout->addWidget(tiles);

    auto* storage = new Card(QStringLiteral("Storage"), this);
    // This note and storageBody_ take turns: refresh() shows the body once a snapshot has storage
    // figures and the note until then.
    storageWaiting_ = new NoteText(QStringLiteral("Reading\u2026"), storage);
    storage->add(storageWaiting_);
    storageBody_ = new QWidget(storage);
    auto* s = new QVBoxLayout(storageBody_);
    s->setContentsMargins(0, 0, 0, 0);
    auto* first = new QHBoxLayout;
    storageName_ = makePlainLabel(QString(), storageBody_);
    storageFigures_ = makePlainLabel(QString(), storageBody_);
    first->addWidget(storageName_);
    first->addStretch(1);
    first->addWidget(storageFigures_);
    s->addLayout(first);
    storageBar_ = new HealthBar(8, storageBody_);
    s->addWidget(storageBar_);
    auto* foot = new QHBoxLayout;
    auto* note = new NoteText(QStringLiteral("Available leaves out space reserved for the system."), storageBody_);
    note->setFont(captionFont(font()));
    auto* cleanUp = makeTextButton(QStringLiteral("Clean Up\u2026"), storageBody_);
    connect(cleanUp, &QPushButton::clicked, this, [] {
        // The page is chosen before the window is opened.
        SettingsNavigation::shared().setTool(std::string("storage-cleanup"));
        AppController::shared().openSettings();
    });
    foot->addWidget(note, 1);
    foot->addWidget(cleanUp);
    s->addLayout(foot);
    storage->add(storageBody_);
    layout->addWidget(storage);

    auto* busiest = new QWidget(this);
    auto* b = new QHBoxLayout(busiest);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(10);
    auto* cpuCard = new Card(QStringLiteral("Top by CPU"), busiest);
    auto* memCard = new Card(QStringLiteral("Top by memory"), busiest);
    // Left empty here and filled by refreshProcesses(). Adding the layout to its card gives it the
    // parent widget that later serves as host for the rows.
    topCPU_ = new QVBoxLayout;
    topMemory_ = new QVBoxLayout;
    cpuCard->add(topCPU_);
    memCard->add(topMemory_);
    // Top alignment lets the two cards differ in height when one list is shorter, rather than
    // stretching the shorter one.
    b->addWidget(cpuCard, 1, Qt::AlignTop);
    b->addWidget(memCard, 1, Qt::AlignTop);
    layout->addWidget(busiest);

    auto* hour = new Card(QStringLiteral("Last hour"), this);
    history_ = new QVBoxLayout;
    hour->add(history_);
    layout->addWidget(hour);

    auto* servers = new Card(QStringLiteral("Dev servers"), this);
    auto* head = new QHBoxLayout;
    auto* intro = new NoteText(QStringLiteral("Your processes listening for TCP connections, from lsof."), servers);
    auto* refreshButton = makeTextButton(QStringLiteral("Refresh"), servers);
    connect(refreshButton, &QPushButton::clicked, this, [this] { sampler_.refreshPorts(); });
    head->addWidget(intro, 1);
    head->addWidget(refreshButton);
    servers->add(head);
    servers_ = new QVBoxLayout;
    servers->add(servers_);
    layout->addWidget(servers);
    layout->addStretch();

    connect(&sampler_, &HealthSampler::changed, this, [this] { refreshLater_.request(); });
    connect(&settings_, &ToolSettingsBase::willChange, this, [this] {
        // Queued so that settings_.value() is read after the code that sent the signal has
        // returned, not in the middle of the change. refreshHistory() then drops out early if
        // neither history setting differs.
        QMetaObject::invokeMethod(this, [this] { refreshHistory(); }, Qt::QueuedConnection);
    });
    // Gives every section its first content, be it only dashes and waiting notes, before the
    // sampler signals anything.
    refresh();
}

HealthMonitorView::~HealthMonitorView() {
    // The base destructor no longer reaches this class's hideEvent(), so a view destroyed while
    // showing returns its registration here.
    if (registered_) sampler_.removeConsumer(consumerID_);
}

void HealthMonitorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events can repeat without a hide between them; the flag keeps one addConsumer() for
    // each removeConsumer().
    if (!registered_) {
        registered_ = true;
        sampler_.addConsumer(consumerID_, true);
    }
}

void HealthMonitorView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (registered_) {
        registered_ = false;
        sampler_.removeConsumer(consumerID_);
    }
}

// Brings the whole page up to the current snapshot. The snapshot and each group of figures inside
// it may be missing independently, so every tile has its own fallback to a dash.
void HealthMonitorView::refresh() {
    const std::optional<HealthSnapshot>& snap = sampler_.snapshot();
    const QString dash = QStringLiteral("\u2013");
    if (snap && snap->cpu) {
        const CPULoad& c = *snap->cpu;
        // A load of 0.9 or more is red and one from 0.75 up orange; below that the tile is given
        // an invalid QColor, meaning no tint of its own.
        QColor tint = c.total >= 0.9 ? healthRed() : c.total >= 0.75 ? healthOrange() : QColor();
        cpuTile_->set(QStringLiteral("CPU"), healthPercent(c.total),
                      QStringLiteral("user ") + healthPercent(c.user) + QStringLiteral(" \u00B7 system ") + healthPercent(c.system),
                      tint);
    } else {
        cpuTile_->set(QStringLiteral("CPU"), dash, std::nullopt);
    }
    if (snap && snap->memory) {
        memoryTile_->set(QStringLiteral("Memory"), healthBytes(snap->memory->used),
                         QStringLiteral("of ") + healthBytes(snap->memory->total));
    } else {
        memoryTile_->set(QStringLiteral("Memory"), dash, std::nullopt);
    }
    std::optional<QString> compressed;
    // Taken from the memory figures, not the pressure reading, so it stays empty when pressure is
    // known but memory is not.
    if (snap && snap->memory) compressed = healthBytes(snap->memory->compressed) + QStringLiteral(" compressed");
    if (snap && snap->pressure) {
        const MemoryPressure p = *snap->pressure;
        // Any level other than normal or warning is coloured red.
        pressureTile_->set(QStringLiteral("Memory pressure"), healthText(std::string(MemoryPressures::label(p))), compressed,
                           p == MemoryPressure::normal ? healthGreen() : p == MemoryPressure::warning ? healthOrange() : healthRed());
    } else if (snap) {
        pressureTile_->set(QStringLiteral("Memory pressure"), dash, QStringLiteral("not reported by this kernel"));
    } else {
        pressureTile_->set(QStringLiteral("Memory pressure"), dash, std::nullopt);
    }

    const bool haveStorage = snap && snap->storage;
    storageWaiting_->setVisible(!haveStorage);
    storageBody_->setVisible(haveStorage);
    if (haveStorage) {
        const StorageUsage& st = *snap->storage;
        const bool low = st.isLow();
        storageName_->setText(healthText(snap->storageName));
        storageName_->setAccessibleName(storageName_->text());
        const QString figures = healthText(HealthFormat::bytes(st.available)) + QStringLiteral(" available of ") +
                                healthText(HealthFormat::bytes(st.total));
        storageFigures_->setText(figures);
        storageFigures_->setAccessibleName(figures);
        QPalette pal = storageFigures_->palette();
        // The base is the view's palette rather than the label's own, which still carries the
        // colour set by the previous refresh and may be red.
        pal.setColor(QPalette::WindowText, low ? healthRed() : secondaryTextColor(palette()));
        storageFigures_->setPalette(pal);
        // The bar shows the used share: a total of 500 with 125 available gives 375 / 500 = 0.75.
        // A total of zero gives an empty bar instead of a division by zero.
        storageBar_->set(st.total > 0 ? double(st.total - st.available) / double(st.total) : 0.0,
                         low ? healthRed() : brandOrange());
    }
    refreshProcesses();
    refreshHistory();
    refreshServers();
}

// Updates both top lists. The comparison string holds pid, name and app of each process in order
// but not its figures, so changing loads take the cheap path of new label texts and a changed
// line-up rebuilds the rows.
void HealthMonitorView::refreshProcesses() {
    const std::optional<HealthSnapshot>& snap = sampler_.snapshot();
    for (auto [layout, cpu] : {std::pair{topCPU_, true}, std::pair{topMemory_, false}}) {
        // The same processes in the same order keep their rows; only the figures change.
        const bool detail = snap && snap->hasProcessDetail;
        // The two openings keep the states apart: an empty list with detail gives "detail" and a
        // line break, which differs from "measuring" and from the empty string.
        QString shown = detail ? QStringLiteral("detail\n") : QStringLiteral("measuring");
        if (detail)
            for (const ProcessUsage& p : cpu ? snap->topCPU : snap->topMemory)
                shown += QStringLiteral("%1 %2 %3\n").arg(p.pid).arg(healthText(p.name), healthText(p.bundleID.value_or("")));
        // A reference, so the assignment further down updates the member that belongs to this
        // list.
        QString& was = cpu ? shownTopCPU_ : shownTopMemory_;
        if (shown == was) {
            // Without process detail the layout holds just the waiting note, which has no figure
            // to change.
            if (!detail) continue;
            const auto& list = cpu ? snap->topCPU : snap->topMemory;
            // Equal strings mean the same processes in the same order, so row i belongs to
            // list[i]. With an empty list the layout still holds its note, and the size check ends
            // the loop before touching it.
            for (int i = 0; i < layout->count() && std::size_t(i) < list.size(); ++i) {
                QWidget* row = layout->itemAt(i)->widget();
                auto* figure = row ? row->findChild<QLabel*>(QStringLiteral("figure")) : nullptr;
                if (!figure) continue;
                char percent[32];
                // cpuPercent is already a percentage, not a fraction, so 12.34 prints as "12.3%"
                // without scaling.
                std::snprintf(percent, sizeof percent, "%.1f%%", list[i].cpuPercent);
                const QString value = cpu ? QString::fromLatin1(percent) : healthBytes(list[i].memory);
                if (figure->text() == value) continue;
                figure->setText(value);
                // The accessible name repeats the figure, so it has to change together with the
                // label.
                row->setAccessibleName(healthText(list[i].name) + QStringLiteral(", ") + value);
            }
            continue;
        }
        // Recorded before the rebuild, so the notes for the waiting and empty cases below also
        // count as shown and are not made again on the next refresh.
        was = shown;
        healthClear(layout);
        auto* host = layout->parentWidget() ? layout->parentWidget() : this;
        if (!snap || !snap->hasProcessDetail) {
            layout->addWidget(new NoteText(QStringLiteral("Measuring\u2026"), host));
            continue;
        }
        const auto& list = cpu ? snap->topCPU : snap->topMemory;
        if (list.empty()) {
            layout->addWidget(new NoteText(QStringLiteral("Nothing busy right now."), host));
            continue;
        }
        for (const ProcessUsage& p : list) {
            char value[32];
            std::snprintf(value, sizeof value, "%.1f%%", p.cpuPercent);
            layout->addWidget(healthProcessRow(p, cpu ? QString::fromLatin1(value) : healthBytes(p.memory), host));
        }
    }
}

// Shows one of three things: a switch to turn the history on, a note while points are still too
// few, or the two charts with the time they cover.
void HealthMonitorView::refreshHistory() {
    const HealthMonitorSettings s = settings_.value();
    // Samples come every 10 seconds: between them the charts stay as drawn.
    const auto& kept = sampler_.history();
    // The newest sample's date is included because the count alone would miss a new sample that
    // pushed out an old one. The empty check also keeps back() off an empty history.
    const QString shown = QStringLiteral("%1 %2 %3 %4")
                              .arg(s.historyEnabled)
                              .arg(s.menuBarGraph)
                              .arg(kept.size())
                              .arg(kept.empty() ? 0.0 : kept.back().date, 0, 'f', 3);
    if (shown == shownHistory_) return;
    shownHistory_ = shown;
    healthClear(history_);
    QWidget* host = history_->parentWidget() ? history_->parentWidget() : this;
    // Either setting is enough for the charts; the switch appears only when both are off. Turning
    // it on changes settings_, and the queued call from the constructor then replaces it.
    if (!s.historyEnabled && !s.menuBarGraph) {
        history_->addWidget(new Toggle(QStringLiteral("Keep a last-hour history (samples every 10 seconds)"),
                                       bindTool(settings_, &HealthMonitorSettings::historyEnabled), host));
        return;
    }
    const auto& samples = sampler_.history();
    // A line needs two points, and at one sample every 10 seconds the second comes within 20. Past
    // this check front() and back() are also known to exist.
    if (samples.size() < 2) {
        history_->addWidget(new NoteText(QStringLiteral("Collecting\u2026 the first points appear within 20 seconds."), host));
        return;
    }
    for (bool cpu : {true, false}) {
        std::vector<double> values;
        for (const HealthSample& h : samples) values.push_back(cpu ? h.cpu : h.memory);
        auto* row = new QWidget(host);
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(10);
        const QString label = cpu ? QStringLiteral("CPU") : QStringLiteral("Memory");
        auto* name = makePlainLabel(label, row);
        name->setFixedWidth(60);
        auto* line = new HealthSparkline(36, row);
        line->set(values, HealthSample::historyCapacity, cpu ? brandOrange() : QColor(0x2F, 0x7C, 0xF6));
        // The label shows the newest sample, the same value the accessible name gives.
        auto* last = makePlainLabel(healthPercent(values.back()), row);
        last->setFixedWidth(44);
        last->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        r->addWidget(name);
        r->addWidget(line, 1);
        r->addWidget(last);
        row->setAccessibleName(label + QStringLiteral(" over the last hour, now ") + healthPercent(values.back()));
        history_->addWidget(row);
    }
    // Whole minutes, rounded down but at least 1: two samples 10 seconds apart give 1, and a span
    // of 185 seconds gives 3.
    const long minutes = std::max<long>(1, long((samples.back().date - samples.front().date) / 60.0));
    auto* covers = new NoteText(QStringLiteral("Covers %1 min. Kept in memory only.").arg(minutes), host);
    covers->setFont(captionFont(font()));
    history_->addWidget(covers);
}

// Lists the dev servers with their actions, then the foldable system services, then the last quit
// error. All of these enter the comparison string, as do the loading state and the scan failure.
void HealthMonitorView::refreshServers() {
    // Rebuilt only when what it lists changed: a scan finding the same servers leaves it alone.
    QString shown = QStringLiteral("%1 %2 %3 %4|")
                        .arg(sampler_.portsLoaded())
                        .arg(showSystemServers_)
                        .arg(sampler_.systemServers().size())
                        .arg(healthText(sampler_.portsFailure().value_or("")));
    // Part of the string so that a new or cleared quit error redraws the card even when the
    // servers are unchanged.
    if (quitError_) shown += *quitError_;
    const QString home = QDir::homePath();
    // Both lists count, the system one even while folded. Using detailLine() here means a changed
    // folder or listening interface rebuilds the rows too.
    for (const auto* list : {&sampler_.devServers(), &sampler_.systemServers()})
        for (const DevServer& server : *list)
            shown += QStringLiteral("|%1 %2 ").arg(server.port.port).arg(server.port.pid) + healthText(server.name) +
                     QLatin1Char(' ') + detailLine(server, home);
    if (shown == shownServers_) return;
    shownServers_ = shown;
    healthClear(servers_);
    QWidget* host = servers_->parentWidget() ? servers_->parentWidget() : this;
    // Captures by reference, which holds because it is called only within this function. The click
    // handlers made inside outlive the call and so take copies.
    auto addRow = [&](const DevServer& server, bool actions) {
        auto* row = new QWidget(host);
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(8);
        auto* port = makePlainLabel(QStringLiteral(":%1").arg(server.port.port), row);
        QFont bold = port->font();
        bold.setWeight(QFont::DemiBold);
        port->setFont(bold);
        port->setFixedWidth(64);
        auto* text = new QVBoxLayout;
        text->setSpacing(1);
        auto* name = makePlainLabel(QString::fromStdString(server.name), row);
        auto* detail = makePlainLabel(detailLine(server, home), row);
        detail->setFont(captionFont(font()));
        QPalette pal = detail->palette();
        pal.setColor(QPalette::WindowText, secondaryTextColor(pal));
        detail->setPalette(pal);
        // Long names and folders are cut at the card's edge rather than widening the window.
        for (QLabel* l : {name, detail}) l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->setToolTip(detail->text());
        text->addWidget(name);
        text->addWidget(detail);
        r->addWidget(port);
        r->addLayout(text, 1);
        if (actions) {
            auto* open = makeTextButton(QStringLiteral("Open"), row);
            auto* quit = makeTextButton(QStringLiteral("Quit\u2026"), row);
            open->setAccessibleName(QStringLiteral("Open :%1").arg(server.port.port));
            quit->setAccessibleName(QStringLiteral("Quit :%1").arg(server.port.port));
            // The reference points into the sampler's list, which may have been replaced by the
            // time the button is clicked, so the port number is copied now.
            const int number = server.port.port;
            connect(open, &QPushButton::clicked, this, [this, number] {
                // The opener is a pointer that may be null; the button then does nothing.
                if (opener_) opener_->openLocalServer(number);
            });
            // A full copy, for the same reason as the port number: confirmQuit() needs the name,
            // port and pid that this row showed.
            const DevServer copy = server;
            connect(quit, &QPushButton::clicked, this, [this, copy] { confirmQuit(copy); });
            r->addWidget(open);
            r->addWidget(quit);
        }
        servers_->addWidget(row);
    };
    // The first state that applies gives the note: no scan finished yet, then a failed scan, then
    // an empty result. The rows below stand outside this chain, so servers the sampler still holds
    // are listed under a failure message as well.
    if (!sampler_.portsLoaded()) {
        servers_->addWidget(new NoteText(QStringLiteral("Looking\u2026"), host));
    } else if (sampler_.portsFailure()) {
        const QString text = QStringLiteral("Can't list ports: ") + QString::fromStdString(*sampler_.portsFailure());
        auto* failure = new NoteText(text, host, NoteText::Tone::error);
        failure->setAccessibleName(text);
        servers_->addWidget(failure);
    } else if (sampler_.devServers().empty()) {
        servers_->addWidget(new NoteText(QStringLiteral("No dev servers running."), host));
    }
    // Dev servers get the Open and Quit buttons; system services further down are listed without
    // them.
    for (const DevServer& server : sampler_.devServers()) addRow(server, true);
    if (!sampler_.systemServers().empty()) {
        auto* toggle = new QToolButton(host);
        toggle->setText(QStringLiteral("System services (%1)").arg(sampler_.systemServers().size()));
        toggle->setAccessibleName(toggle->text());
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setArrowType(showSystemServers_ ? Qt::DownArrow : Qt::RightArrow);
        toggle->setAutoRaise(true);
        toggle->setCheckable(true);
        // Set before the signal is connected, since restoring the open state would otherwise fire
        // the handler and queue another refresh.
        toggle->setChecked(showSystemServers_);
        connect(toggle, &QToolButton::toggled, this, [this](bool on) {
            showSystemServers_ = on;
            // Queued because the rebuild clears this very button, which is still sending its
            // signal. The flipped flag is part of the comparison string, so the rebuild does take
            // place.
            QMetaObject::invokeMethod(this, [this] { refreshServers(); }, Qt::QueuedConnection);
        });
        servers_->addWidget(toggle);
        if (showSystemServers_)
            for (const DevServer& server : sampler_.systemServers()) addRow(server, false);
    }
    if (quitError_) {
        auto* error = new NoteText(*quitError_, host, NoteText::Tone::error);
        error->setAccessibleName(*quitError_);
        servers_->addWidget(error);
    }
}

// Asks before stopping a server's process. exec() runs its own event loop, during which the
// sampler can refresh the page and the window can be closed, so both the view and the dialog are
// watched through QPointer and checked afterwards.
void HealthMonitorView::confirmQuit(const DevServer& server) {
    const QString name = QString::fromStdString(server.name);
    QPointer<HealthMonitorView> self(this);
    QPushButton* quit = nullptr;
    QPointer<QMessageBox> box = makeConfirmation(
        {QStringLiteral("Quit %1").arg(name), QStringLiteral("Quit %1 on port %2?").arg(name).arg(server.port.port),
         QStringLiteral("tocka asks process %1 to stop. Unsaved work in it may be lost.").arg(server.port.pid),
         QStringLiteral("Quit %1").arg(name)},
        window(), &quit);
    box->exec();
    // The dialog is given the window as parent, so it goes away with the window; there is then no
    // answer to read and nothing left to delete.
    if (!box) return;
    // Read before the dialog is deleted. Dismissing it in any other way leaves a different button
    // or none, which counts as a no.
    const bool confirmed = box->clickedButton() == quit;
    delete box;
    // Checked before any member is touched, because the view itself may have been destroyed while
    // the dialog was open.
    if (!self || !confirmed) return;
    // The result replaces the earlier message, so an attempt that returns no error also clears the
    // error left by the previous one.
    quitError_ = sampler_.quit(server);
    refreshServers();
}

} // namespace tocka
