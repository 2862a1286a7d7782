/*
 * Builds a permission row whose check answers whether key presses can be heard and, on the way,
 * rewrites a second line about password fields. The base constructor already runs that check,
 * before this class's members exist, so the closure reaches the line through a heap object that it
 * owns together with the row. Once the base is built, the line is added and the check runs again
 * to fill it.
 */
#include "app/settings/controls/input_monitoring_row.h"

#include <QLayout>
#include <QPointer>

#include "app/settings/controls/card.h"
#include "app/shell/app_services.h"
#include "platform/linux/accessibility_bus.h"
#include "platform/ports/pointer_events.h"

namespace tocka {

namespace {

const QString kTitle = QStringLiteral("Input Monitoring");
const QString kExplanation = QStringLiteral("Lets tocka notice key presses (through XInput, as tocka already does for clicks).");

} // namespace

// What the check, which the row's base already calls while it is being built, shares with the row.
struct InputMonitoringRow::Shared {
    // Null until the constructor body makes the note, and null again once the note is deleted, so
    // the check tests it first.
    QPointer<NoteText> note;
};

InputMonitoringRow::Checks InputMonitoringRow::desktopChecks() {
    return {[] { return AppServices::shared().eventTap().available(); }, [] { return AccessibilityBus::check(); }};
}

InputMonitoringRow::InputMonitoringRow(QWidget* parent) : InputMonitoringRow(desktopChecks(), parent) {}

InputMonitoringRow::InputMonitoringRow(Checks checks, QWidget* parent)
    : InputMonitoringRow(std::make_shared<Shared>(), std::move(checks), parent) {}

// The closure copies the pointer while the base is built; only afterwards is the parameter moved
// into shared_, as bases are initialised before members.
InputMonitoringRow::InputMonitoringRow(std::shared_ptr<Shared> shared, Checks checks, QWidget* parent)
    : PermissionRow(
          kTitle, kExplanation,
          [shared, checks] {
              // An empty function counts as available.
              const Availability keys = checks.keyPresses ? checks.keyPresses() : Availability::yes();
              if (NoteText* note = shared->note) {
                  const Availability bus = checks.accessibilityBus ? checks.accessibilityBus() : Availability::yes();
                  note->setText(bus ? QStringLiteral("Password fields are recognised through the desktop's accessibility "
                                                     "bus: key sounds stay quiet while you type a password there.")
                                    : bus.reason + QStringLiteral(" tocka cannot tell when you type a password, so key "
                                                                  "sounds play there too."));
                  note->setTone(bus ? NoteText::Tone::secondary : NoteText::Tone::warning);
                  note->setVisible(keys.available);
              }
              if (keys) return keys;
              // The base appends the explanation to this text, so the row reads: cannot hear, the
              // reason if there is one, then the explanation.
              return Availability::no(QStringLiteral("tocka cannot hear key presses.") +
                                      (keys.reason.isEmpty() ? QString() : QLatin1Char(' ') + keys.reason));
          },
          {}, parent),
      shared_(std::move(shared)) {
    shared_->note = new NoteText({}, this);
    layout()->addWidget(shared_->note);
    check();
}

NoteText* InputMonitoringRow::passwordNote() const { return shared_->note; }

} // namespace tocka
