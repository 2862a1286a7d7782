#pragma once
// Toggle: a checkbox bound to a flag. Refreshing from the binding never writes back.

#include <QCheckBox>

#include "app/settings/controls/binding.h"

namespace tocka {

class Toggle : public QCheckBox {
    Q_OBJECT
public:
    Toggle(const QString& text, Binding<bool> value, QWidget* parent = nullptr);
    void refresh();

private:
    Binding<bool> value_;
};

} // namespace tocka
