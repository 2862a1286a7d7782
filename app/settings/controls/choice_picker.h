#pragma once
// ChoicePicker: one value chosen from a few, shown as a segmented row of buttons or as a pop-up
// (a combo box with its label as buddy, so assistive tools find it by the label). A stored
// value that matches no choice selects none; choosing one stores its value. Refreshing from the
// binding never writes back.
//
// The picker itself works on indexes; bindChoices ties it to a Binding<T> and a list of choices
// that is read again at every refresh (lists that follow other settings, such as a "Custom"
// segment that exists only while no preset matches).

#include <functional>
#include <memory>
#include <vector>

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/settings/controls/binding.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace tocka {

class ChoicePicker : public QWidget {
    Q_OBJECT
public:
    enum class Style { segmented, popUp };

    // `label` names the picker; shown before it unless `showLabel` is false.
    ChoicePicker(const QString& label, Style style, bool showLabel = true, QWidget* parent = nullptr);

    // Replaces the choices (nothing is chosen by this).
    void setChoices(const QStringList& titles);
    QStringList choices() const { return titles_; }
    // -1 selects none; never reports a choice.
    void setSelectedIndex(int index);
    int selectedIndex() const { return selected_; }
    Style style() const { return style_; }
    QComboBox* comboBox() const { return combo_; }
    QList<QPushButton*> segments() const { return segments_; }
    QLabel* label() const { return label_; }

signals:
    // The user chose the choice at `index`.
    void chosen(int index);

private:
    void choose(int index);

    Style style_;
    QString name_;
    QStringList titles_;
    int selected_ = -1;
    QLabel* label_ = nullptr;
    QComboBox* combo_ = nullptr;
    QHBoxLayout* segmentRow_ = nullptr;
    QList<QPushButton*> segments_;
    bool refreshing_ = false;
};

template <typename T>
struct Choice {
    QString title;
    T value;
};

// Ties `picker` to `binding` over the choices `choices()` gives; returns the picker.
template <typename T>
ChoicePicker* bindChoices(ChoicePicker* picker, std::function<std::vector<Choice<T>>()> choices, Binding<T> binding,
                          std::function<void(const T&)> afterChoice = {}) {
    auto refresh = [picker, choices, binding] {
        const std::vector<Choice<T>> list = choices();
        QStringList titles;
        int index = -1;
        const T current = binding.get();
        for (std::size_t i = 0; i < list.size(); ++i) {
            titles << list[i].title;
            if (index < 0 && list[i].value == current) index = int(i);
        }
        if (titles != picker->choices()) picker->setChoices(titles);
        picker->setSelectedIndex(index);
    };
    QObject::connect(picker, &ChoicePicker::chosen, picker, [choices, binding, afterChoice](int index) {
        const std::vector<Choice<T>> list = choices();
        if (index < 0 || std::size_t(index) >= list.size()) return;
        const T value = list[std::size_t(index)].value;
        binding.set(value);
        if (afterChoice) afterChoice(value);
    });
    if (binding.observe) binding.observe(picker, refresh);
    refresh();
    return picker;
}

// The same with a fixed list.
template <typename T>
ChoicePicker* bindChoices(ChoicePicker* picker, std::vector<Choice<T>> choices, Binding<T> binding,
                          std::function<void(const T&)> afterChoice = {}) {
    return bindChoices<T>(picker, std::function<std::vector<Choice<T>>()>([choices] { return choices; }),
                          std::move(binding), std::move(afterChoice));
}

} // namespace tocka
