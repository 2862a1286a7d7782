/*
 * Builds the settings page as two cards and keeps what they show in step with the controller. The
 * switches and the slider are bound to the controller's settings, so a change goes straight there,
 * while the button calls setCollapsed. What depends on the controller's state (the reason, the
 * button and its title, the delay row) is worked out in refresh(), which runs once at the end of
 * construction and again after the controller's changed signal or a settings notification.
 */
#include "app/tools/menu_bar_tidy/menu_bar_tidy_pane.h"

#include <cmath>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settings/controls/binding.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/slider_row.h"
#include "app/settings/controls/text_button.h"
#include "app/settings/controls/toggle.h"
#include "app/tools/menu_bar_tidy/menu_bar_tidy_controller.h"

namespace tocka {

MenuBarTidyPane::MenuBarTidyPane(MenuBarTidyController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto* main = new Card(QStringLiteral("Menu bar tidy"), this);
    enabled_ = new Toggle(QStringLiteral("Show the divider and arrow in the menu bar"),
                          bindTool(controller_.settings, &MenuBarTidySettings::enabled), main);
    main->add(enabled_);
    reason_ = new NoteText(QString(), main, NoteText::Tone::warning);
    main->add(reason_);
    auto* howTo = new QLabel(main);
    howTo->setTextFormat(Qt::PlainText);
    howTo->setWordWrap(true);
    howTo->setText(QStringLiteral("How to use it"));
    QFont heading = howTo->font();
    heading.setWeight(QFont::DemiBold);
    howTo->setFont(heading);
    main->add(howTo);
    main->add(new NoteText(
        QStringLiteral("1. Hold \u2318 and drag menu bar icons to the left of the thin divider line ( | ) to hide them, "
                       "or to its right to keep them.\n"
                       "2. Click the arrow ( \u203A ) to hide everything left of the divider; click it again to bring "
                       "them back.\n"
                       "3. Keep the tocka icon and the arrow to the right of the divider. Right-click the arrow for "
                       "options."),
        main));
    showHide_ = makeTextButton(QStringLiteral("Hide Icons"), main);
    main->addRow({showHide_}, 1);
    layout->addWidget(main);

    auto* more = new Card(QStringLiteral("More"), this);
    more->add(new Toggle(QStringLiteral("Hide the icons again automatically"),
                         bindTool(controller_.settings, &MenuBarTidySettings::autoCollapse), more));
    after_ = new SliderRow(QStringLiteral("After"), bindTool(controller_.settings, &MenuBarTidySettings::autoCollapseSeconds), 3,
                           60, 1, [](double v) {
                               // A stored delay outside the range prints as it is; one too large
                               // to print as a number of seconds, as a dash.
                               if (!std::isfinite(v) || std::abs(v) > 1e12) return std::string("\u2014 s");
                               // The check above keeps llround inside the range of long long, as
                               // 1e12 is far below its limit of about 9.2e18. Halves round away
                               // from zero: 12.0 prints as "12 s" and 2.5 as "3 s".
                               return std::to_string(static_cast<long long>(std::llround(v))) + " s";
                           },
                           more);
    more->add(after_);
    more->add(new Toggle(QStringLiteral("Always-hidden section (a second, fainter divider)"),
                         bindTool(controller_.settings, &MenuBarTidySettings::alwaysHiddenSection), more));
    more->add(new NoteText(QStringLiteral("Icons \u2318-dragged to the left of the fainter divider stay hidden even when the "
                                          "others are shown. \u2325-click the arrow to see them."),
                           more));
    layout->addWidget(more);
    layout->addStretch();

    // The state is read at the click, not when the button is made, so one connection serves both
    // directions.
    connect(showHide_, &QPushButton::clicked, this, [this] { controller_.setCollapsed(!controller_.collapsed()); });
    connect(&controller_, &MenuBarTidyController::changed, this, [this] { refresh(); });
    // Queued, so refresh() runs from the event loop once the settings notification has returned.
    // With the pane as its context, Qt drops the call if the pane is destroyed first.
    controller_.settings.subscribe(this, [this](const MenuBarTidySettings&) {
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    });
    // Gives the page its starting state. Until this runs the reason is an empty text and the
    // button says "Hide Icons" whatever the controller's state is.
    refresh();
}

// Reads everything from the controller again and keeps no copy, so it can run at any time and any
// number of times.
void MenuBarTidyPane::refresh() {
    const Availability available = controller_.available();
    enabled_->setEnabled(available.available);
    reason_->setText(available.reason);
    reason_->setAccessibleName(available.reason);
    reason_->setVisible(!available.available);
    // Follows the arrow itself, not the enabled setting, which can be stored as on where the
    // desktop allows no items.
    showHide_->setVisible(controller_.hasToggleItem());
    const QString title = controller_.collapsed() ? QStringLiteral("Show Icons") : QStringLiteral("Hide Icons");
    showHide_->setText(title);
    showHide_->setAccessibleName(title);
    after_->setVisible(controller_.settings.value().autoCollapse);
}

} // namespace tocka
