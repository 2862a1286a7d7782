#include "app/settings/controls/choice_picker.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace tocka {

namespace {

// Button texts show "&" as it is instead of making it a shortcut.
QString buttonText(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

} // namespace

ChoicePicker::ChoicePicker(const QString& label, Style style, bool showLabel, QWidget* parent)
    : QWidget(parent), style_(style), name_(label) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    setAccessibleName(label);
    if (showLabel) {
        label_ = new QLabel(label, this);
        label_->setTextFormat(Qt::PlainText);
        row->addWidget(label_);
    }
    if (style_ == Style::popUp) {
        combo_ = new QComboBox(this);
        combo_->setAccessibleName(label);
        combo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        if (label_) label_->setBuddy(combo_);
        row->addWidget(combo_);
        row->addStretch(1);
        connect(combo_, &QComboBox::activated, this, &ChoicePicker::choose);
    } else {
        segmentRow_ = new QHBoxLayout;
        segmentRow_->setSpacing(0);
        row->addLayout(segmentRow_);
        row->addStretch(1);
    }
}

void ChoicePicker::setChoices(const QStringList& titles) {
    titles_ = titles;
    selected_ = -1;
    refreshing_ = true;
    if (combo_) {
        const QSignalBlocker blocker(combo_);
        combo_->clear();
        for (const QString& title : titles) combo_->addItem(title);
        combo_->setCurrentIndex(-1);
    } else {
        for (QPushButton* button : segments_) delete button;
        segments_.clear();
        for (int i = 0; i < titles.size(); ++i) {
            auto* button = new QPushButton(buttonText(titles[i]), this);
            button->setCheckable(true);
            button->setAccessibleName(titles[i]);
            button->setFocusPolicy(Qt::StrongFocus);
            connect(button, &QPushButton::clicked, this, [this, i] {
                // A click never unchecks the chosen segment by itself: the refresh decides.
                setSelectedIndex(selected_);
                choose(i);
            });
            segmentRow_->addWidget(button);
            segments_ << button;
        }
    }
    refreshing_ = false;
}

void ChoicePicker::setSelectedIndex(int index) {
    if (index >= titles_.size()) index = -1;
    selected_ = index;
    if (combo_) {
        const QSignalBlocker blocker(combo_);
        combo_->setCurrentIndex(index);
        if (index < 0) combo_->setAccessibleName(name_);
    } else {
        for (int i = 0; i < segments_.size(); ++i) {
            const QSignalBlocker blocker(segments_[i]);
            segments_[i]->setChecked(i == index);
        }
    }
}

void ChoicePicker::choose(int index) {
    if (refreshing_ || index < 0 || index >= titles_.size()) return;
    // The selection follows the stored value: the refresh after the store shows it.
    emit chosen(index);
}

} // namespace tocka
