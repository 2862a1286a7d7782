/*
 * Shows three fixed rows (processor, memory, disk) that are built once in the constructor and
 * refilled from the sampler's latest snapshot. Each change signal runs refresh(), which writes the
 * bar, the visible value and the accessible name of every row together. Showing the widget
 * registers it with the sampler and hiding it takes the registration back, with registered_
 * keeping the two paired. The action wraps the same widget as a disabled menu item.
 */
#include "app/health/health_menu_summary.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/health/health_sampler.h"
#include "app/health/health_widgets.h"
#include "app/settings/controls/brand_colors.h"
#include "app/settings/controls/card.h"
#include "core/health/health_format.h"

namespace tocka {

namespace {

QColor summaryTint(std::optional<double> fraction) {
    // Both limits are inclusive: 0.9 is red, 0.8 orange, and 0.5 or a missing figure takes the
    // brand colour.
    if (fraction && *fraction >= 0.9) return healthRed();
    if (fraction && *fraction >= 0.75) return healthOrange();
    return brandOrange();
}

const char* const kSummaryLabels[3] = {"CPU", "Memory", "Disk"};

} // namespace

HealthMenuSummary::HealthMenuSummary(HealthSampler& sampler, QWidget* parent) : QWidget(parent), sampler_(sampler) {
    // Of the 250 px width, margins leave 222; label, bar and two gaps take 52 + 60 + 16, so the
    // value gets the remaining 94.
    setFixedSize(kWidth, kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 6, 14, 6);
    column->setSpacing(5);
    QFont font12 = font();
    font12.setPixelSize(12);
    for (int i = 0; i < 3; ++i) {
        auto* row = new QWidget(this);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto* label = new QLabel(QString::fromLatin1(kSummaryLabels[i]), row);
        label->setTextFormat(Qt::PlainText);
        label->setFixedWidth(52);
        label->setFont(font12);
        QPalette pal = label->palette();
        // Without a colour group this sets active, inactive and disabled alike, so the label keeps
        // its secondary colour inside a disabled menu item.
        pal.setColor(QPalette::WindowText, secondaryTextColor(pal));
        label->setPalette(pal);
        auto* bar = new HealthBar(6, row);
        bar->setFixedWidth(60);
        auto* value = new QLabel(row);
        value->setTextFormat(Qt::PlainText);
        value->setFont(font12);
        h->addWidget(label);
        h->addWidget(bar);
        h->addWidget(value, 1);
        column->addWidget(row);
        rows_[i] = {row, value, bar};
    }
    connect(&sampler_, &HealthSampler::changed, this, [this] { refresh(); });
    // Fills the rows from whatever the sampler already holds, so they are not blank until its next
    // change signal. It needs rows_ complete.
    refresh();
}

HealthMenuSummary::~HealthMenuSummary() {
    // Hiding done by the base destructor no longer reaches this class's hideEvent(), so a
    // registration still open is returned here.
    if (registered_) sampler_.removeConsumer("menu");
}

void HealthMenuSummary::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt can send a show event more than once without a hide between them; the flag keeps that
    // from registering twice.
    if (registered_) return;
    registered_ = true;
    sampler_.addConsumer("menu", false);
}

void HealthMenuSummary::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!registered_) return;
    registered_ = false;
    sampler_.removeConsumer("menu");
}

QStringList HealthMenuSummary::rowTexts() const {
    QStringList out;
    for (const Row& r : rows_) out << r.widget->accessibleName();
    return out;
}

void HealthMenuSummary::refresh() {
    const std::optional<HealthSnapshot>& s = sampler_.snapshot();
    for (int i = 0; i < 3; ++i) {
        std::optional<double> fraction;
        QString value;
        if (s && i == 0 && s->cpu) {
            fraction = s->cpu->total;
            value = QString::fromStdString(HealthFormat::percent(s->cpu->total));
        } else if (s && i == 1 && s->memory) {
            fraction = s->memory->usedFraction();
            // The formatter takes a signed count, so a larger unsigned value is capped before the
            // cast.
            value = QString::fromStdString(HealthFormat::bytes(std::int64_t(std::min<std::uint64_t>(s->memory->used, INT64_MAX))));
            if (s->pressure) value += QStringLiteral(" \u00B7 ") + QString::fromUtf8(MemoryPressures::label(*s->pressure).data());
        } else if (s && i == 2 && s->storage) {
            // The bar shows the used share while the text gives the free space, so the bar grows
            // as the number falls.
            fraction = s->storage->usedFraction();
            value = QString::fromStdString(HealthFormat::bytes(s->storage->available)) + QStringLiteral(" free");
        }
        rows_[i].bar->set(fraction.value_or(0.0), summaryTint(fraction));
        rows_[i].value->setText(value.isEmpty() ? QStringLiteral("\u2013") : value);
        rows_[i].widget->setAccessibleName(QString::fromLatin1(kSummaryLabels[i]) + QStringLiteral(": ") +
                                           (value.isEmpty() ? QStringLiteral("measuring") : value));
    }
}

// A readout, not a choice: the item is disabled, so the menu's keys pass over it, and its
// widget draws in the active colours all the same.
HealthMenuSummaryAction::HealthMenuSummaryAction(HealthSampler& sampler, QObject* parent)
    : QWidgetAction(parent), sampler_(sampler) {
    setEnabled(false);
}

QWidget* HealthMenuSummaryAction::createWidget(QWidget* parent) {
    auto* summary = new HealthMenuSummary(sampler_, parent);
    QPalette palette = summary->palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = QPalette::ColorRole(role);
        // A disabled item is drawn with the disabled colours, so each role's active colour is
        // copied over them.
        palette.setColor(QPalette::Disabled, r, palette.color(QPalette::Active, r));
    }
    summary->setPalette(palette);
    return summary;
}

} // namespace tocka
