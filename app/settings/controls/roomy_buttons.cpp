/*
 * Replaces the application style with a proxy that enlarges the size computed for push buttons
 * with text and passes everything else through.
 */
#include "app/settings/controls/roomy_buttons.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>

namespace tocka {

namespace {

// Added to a text button's width (split over both sides) and height.
constexpr int kExtraWidth = 16;
constexpr int kExtraHeight = 4;

class RoomyButtonStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize out = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type != CT_PushButton) return out;
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        // Icon-only and flat buttons keep their size; a text button computed as 80x24 becomes
        // 96x28.
        if (!button || button->text.isEmpty() || (button->features & QStyleOptionButton::Flat)) return out;
        return out + QSize(kExtraWidth, kExtraHeight);
    }
};

} // namespace

void useRoomyButtons() {
    static bool done = false;
    // Without an application the call returns before done is set, so a later call can still
    // install the style.
    if (done || !qApp) return;
    done = true;
    // The proxy takes ownership of its base and setStyle() deletes the old style, so the base must
    // be a fresh instance, made by name.
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    QApplication::setStyle(new RoomyButtonStyle(base));
}

} // namespace tocka
