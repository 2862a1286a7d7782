/*
 * Paints a fixed-size, click-through panel from the last model handed to show(). show() stores
 * that model, which firstLine(), secondLine() and paintEvent() then read, and either hides the
 * window or places it if it was hidden and asks for a repaint. A message in the model takes over
 * the panel: it replaces the words, drops the second line and changes the icon and its tint.
 */
#include "app/tools/voice_prompt/voice_hud.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>

#include "app/settings/controls/symbol_icon.h"
#include "core/voice/voice_prompt.h"
#include "platform/linux/x11_window_hints.h"

namespace tocka {

VoiceHUD::VoiceHUD(QWidget* parent) : QWidget(parent) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWindowTitle(QStringLiteral("Voice to Prompt"));
    setFixedSize(kWidth, kHeight);
}

QString VoiceHUD::firstLine() const {
    if (model_.message) return *model_.message;
    return model_.text.isEmpty() ? QStringLiteral("Listening…") : model_.text;
}

QString VoiceHUD::secondLine() const {
    if (model_.message) return {};
    if (model_.finishing) return QStringLiteral("Inserting…");
    return QString::fromStdString(VoicePrompt::elapsedText(model_.elapsed, std::nullopt));
}

void VoiceHUD::show(const VoiceHUDModel& model) {
    const bool wasVisible = isVisible();
    model_ = model;
    // Set before the visibility check, so the name follows the model even when the panel hides.
    setAccessibleName(secondLine().isEmpty() ? firstLine() : firstLine() + QStringLiteral(", ") + secondLine());
    if (!model.visible) {
        hide();
        return;
    }
    // Placed only on the change from hidden to shown, so the panel stays put while words arrive,
    // even if the pointer moves to another screen.
    if (!wasVisible) {
        place();
        QWidget::show();
        X11WindowHints::setOnAllDesktops(quint32(winId()));
    }
    update();
}

void VoiceHUD::place() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // bottom() is the last row inside the area, hence the + 1: a work area of rows 0 to 1079 gives
    // 1079 + 1 - 80 - 96 = 904 as the panel's top.
    move(area.center().x() - kWidth / 2, area.bottom() + 1 - kAboveBottom - kHeight);
}

void VoiceHUD::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(30, 30, 32));
    painter.setPen(QPen(QColor(255, 255, 255, 40), 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));

    const QColor tint = model_.message ? QColor(255, 149, 0) : QColor(255, 69, 58);
    const char* symbol = model_.message ? "exclamationmark.triangle.fill" : model_.finishing ? "text.alignleft" : "mic.fill";
    const QRect iconRect(18, (kHeight - 28) / 2, 28, 28);
    SymbolIcon::icon(symbol, tint).paint(&painter, iconRect);

    const QRect textRect(60, 14, kWidth - 60 - 18, kHeight - 28);
    QFont first = font();
    first.setPointSizeF(font().pointSizeF() * 1.05);
    painter.setFont(first);
    painter.setPen(Qt::white);
    const QString second = secondLine();
    const QFontMetrics fm(first);
    const int lines = second.isEmpty() ? 3 : 2;
    // The latest words stay in sight: a long text loses its head.
    QString shown = firstLine();
    // Each pass drops a tenth of the text, at least two characters, and puts one ellipsis in
    // front: 200 characters become 181. Dropping only one would leave the length as it was and the
    // loop would not end. An earlier ellipsis is the first character, so the next cut removes it.
    while (fm.boundingRect(QRect(0, 0, textRect.width(), 10000), Qt::TextWordWrap, shown).height() > fm.lineSpacing() * lines &&
           shown.size() > 1)
        shown = QStringLiteral("…") + shown.mid(std::max<qsizetype>(2, shown.size() / 10));
    const QRect firstRect(textRect.left(), textRect.top(), textRect.width(), fm.lineSpacing() * lines);
    painter.drawText(firstRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignBottom, shown);
    if (!second.isEmpty()) {
        QFont caption = font();
        caption.setPointSizeF(font().pointSizeF() * 0.9);
        caption.setStyleHint(QFont::Monospace);
        painter.setFont(caption);
        painter.setPen(QColor(255, 255, 255, 150));
        painter.drawText(QRect(textRect.left(), firstRect.bottom() + 2, textRect.width(), textRect.bottom() - firstRect.bottom()),
                         Qt::AlignLeft | Qt::AlignTop, second);
    }
}

} // namespace tocka
