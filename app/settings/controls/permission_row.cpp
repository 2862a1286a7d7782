/*
 * Shows the answer of a supplied check function as an icon, a heading and, while the answer is no,
 * a reason and an optional button. check() is the one place that asks and repaints; the
 * constructor, each show event and a timer that runs only while the row is shown all lead there.
 * The button merely calls the request function, so its effect appears at the next check.
 */
#include "app/settings/controls/permission_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settings/controls/brand_colors.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/symbol_icon.h"

namespace tocka {

PermissionRow::PermissionRow(const QString& title, const QString& explanation, std::function<Availability()> check,
                             std::function<void()> request, QWidget* parent)
    : QWidget(parent), title_(title), explanation_(explanation), check_(std::move(check)), request_(std::move(request)) {
    icon_ = new QLabel(this);
    icon_->setFixedSize(18, 18);
    heading_ = new QLabel(this);
    heading_->setTextFormat(Qt::PlainText);
    heading_->setFont(calloutFont(font()));
    reason_ = new NoteText({}, this);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(6);
    top->addWidget(icon_);
    top->addWidget(heading_, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addLayout(top);
    column->addWidget(reason_);
    if (request_) {
        allow_ = new QPushButton(QStringLiteral("Allow…"), this);
        allow_->setAccessibleName(QStringLiteral("Allow ") + title_);
        connect(allow_, &QPushButton::clicked, this, [this] { request_(); });
        column->addWidget(allow_, 0, Qt::AlignLeft);
    }
    timer_.setInterval(kCheckIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &PermissionRow::check);
    // The parameter named check hides the method here and has already been moved from, so this->
    // is required.
    this->check();
}

void PermissionRow::check() {
    const Availability availability = check_ ? check_() : Availability{};
    granted_ = availability.available;
    QFont font = heading_->font();
    font.setBold(!granted_);
    heading_->setFont(font);
    QPalette pal = heading_->palette();
    if (granted_) {
        heading_->setText(title_ + QStringLiteral(" available"));
        pal.setColor(QPalette::WindowText, successGreen());
        icon_->setPixmap(SymbolIcon::icon("checkmark.circle.fill", successGreen()).pixmap(QSize(16, 16)));
    } else {
        heading_->setText(title_);
        // The heading's palette may still hold the green of an earlier check, so the colour is
        // taken from the row's own palette.
        pal.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
        icon_->setPixmap(SymbolIcon::icon("hand.raised").pixmap(QSize(16, 16)));
    }
    heading_->setPalette(pal);
    heading_->setAccessibleName(heading_->text());
    QString reason = explanation_;
    // With reason "No XTest." and explanation "Needed to type." the row reads "No XTest. Needed to
    // type."; without a reason, the explanation stands alone.
    if (!granted_ && !availability.reason.isEmpty()) reason = availability.reason + QLatin1Char(' ') + explanation_;
    reason_->setText(reason.trimmed());
    reason_->setVisible(!granted_);
    // allow_ stays null when no request function was given.
    if (allow_) allow_->setVisible(!granted_);
}

void PermissionRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The timer first fires after a full interval, so the row checks at once rather than show an
    // old answer for 2 s.
    check();
    timer_.start();
}

void PermissionRow::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

} // namespace tocka
