/*
 * Offers a short list of titles as a combo box or a row of checkable buttons and reports the
 * user's pick by index. The constructor builds one of the two, so combo_ stays null in the
 * segmented style and the other methods branch on it. A pick goes through choose, which only emits
 * chosen; selected_ moves when the owner calls setSelectedIndex. setChoices drops the selection,
 * so the index has to be set after it.
 */
#include "app/settings/controls/choice_picker.h"

#include "app/settings/controls/brand_colors.h"
#include "app/settings/controls/text_button.h"

#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace tocka {

namespace {

// One segment of a segmented picker: a rounded box with its title, filled with the brand orange
// while chosen, a faint tint of the text colour otherwise.
class SegmentButton final : public QPushButton {
public:
    // The button's own text needs its "&" escaped, while title_ keeps the raw title that sizeHint
    // measures and paintEvent draws.
    SegmentButton(const QString& title, QWidget* parent) : QPushButton(escapedMnemonic(title), parent), title_(title) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
    }

    // A title 40 px wide in a font 15 px high gives 62 × 26: 11 px on each side, and 15 + 10 falls
    // below the minimum height.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(title_) + 22, std::max(26, metrics.height() + 10)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QColor text = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
        QColor fill = text;
        if (isChecked()) {
            fill = brandOrange();
            if (!isEnabled()) fill.setAlphaF(0.45f);
            text = Qt::white;
        } else {
            fill.setAlphaF(isDown() ? 0.16f : underMouse() ? 0.11f : 0.07f);
        }
        QPainterPath path;
        path.addRoundedRect(box, 6, 6);
        painter.fillPath(path, fill);
        if (hasFocus()) {
            painter.setPen(QPen(brandOrange(), 1.5));
            painter.drawPath(path);
        }
        painter.setPen(text);
        painter.drawText(rect(), Qt::AlignCenter, title_);
    }

private:
    QString title_;
};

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
        // activated comes only from the user, never from setCurrentIndex, and also when the
        // current entry is picked again.
        connect(combo_, &QComboBox::activated, this, &ChoicePicker::choose);
    } else {
        segmentRow_ = new QHBoxLayout;
        segmentRow_->setSpacing(3);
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
        // A segment may be the one whose click led here: it goes once the click is handled.
        for (QPushButton* button : segments_) {
            button->hide();
            segmentRow_->removeWidget(button);
            button->deleteLater();
        }
        segments_.clear();
        for (int i = 0; i < titles.size(); ++i) {
            auto* button = new SegmentButton(titles[i], this);
            button->setAccessibleName(titles[i]);
            button->setFocusPolicy(Qt::StrongFocus);
            // A checkable button has already toggled itself when clicked arrives, so the known
            // selection is restored first. choose comes last because its listeners may store the
            // value and replace these very segments. With segment 1 selected, a click on 2 shows 1
            // again until the owner selects 2.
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
    // An index past the end selects none: with three choices, 3 becomes -1. No segment has index
    // -1, so all of them end up unchecked.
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

// A combo box already shows the picked entry at this point, while selected_ keeps the old index
// until setSelectedIndex is called.
void ChoicePicker::choose(int index) {
    if (refreshing_ || index < 0 || index >= titles_.size()) return;
    // The selection follows the stored value: the refresh after the store shows it.
    emit chosen(index);
}

} // namespace tocka
