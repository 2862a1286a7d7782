#include "app/settings/controls/toggle.h"

#include <QSignalBlocker>

namespace tocka {

Toggle::Toggle(const QString& text, Binding<bool> value, QWidget* parent) : QCheckBox(parent), value_(std::move(value)) {
    // A checkbox's text is taken literally apart from "&", which would become a shortcut.
    QString shown = text;
    setText(shown.replace(QLatin1Char('&'), QStringLiteral("&&")));
    setAccessibleName(text);
    connect(this, &QCheckBox::toggled, this, [this](bool on) { value_.set(on); });
    if (value_.observe) value_.observe(this, [this] { refresh(); });
    refresh();
}

void Toggle::refresh() {
    const QSignalBlocker blocker(this);
    setChecked(value_.get());
}

} // namespace tocka
