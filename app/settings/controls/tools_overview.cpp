/*
 * Builds the list of tools as cards of clickable rows. ToolsOverview walks the categories and,
 * within each, the tools, and connects every row's click to the `select` callback with that tool's
 * id. A ToolRow paints itself; its height follows from its width through summaryRect(), which both
 * heightForWidth() and paintEvent() use, so the space reserved and the text drawn match.
 */
#include "app/settings/controls/tools_overview.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/settings/controls/card.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/tools/tocka_tool.h"
#include "core/tools/tool_category.h"
#include "platform/common/qt_text.h"

namespace tocka {

namespace {

constexpr int kSymbolColumn = 20;
constexpr int kSpacing = 10;
constexpr int kLineGap = 2;
constexpr int kVerticalPadding = 5;

QFont titleFont(const QFont& base) {
    QFont font = base;
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

// The row copies the tool's id, texts and symbol and does not go back to the tool, so a title that
// changes later would not show.
ToolRow::ToolRow(const TockaTool& tool, QWidget* parent)
    : QAbstractButton(parent), id_(tool.id()), title_(QString::fromStdString(tool.title())),
      summary_(QString::fromStdString(tool.summary())), symbol_(tool.symbol()) {
    setAccessibleName(title_);
    setAccessibleDescription(summary_);
    setToolTip(summary_);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Layouts consult heightForWidth() only when the policy says so; with the Fixed vertical
    // policy the row is then neither stretched nor squeezed.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::StrongFocus);
}

QSize ToolRow::sizeHint() const {
    // Only a nominal width for the hint; the row expands, and its height is worked out again for
    // the width it gets.
    constexpr int kWidth = 320;
    return {kWidth, heightForWidth(kWidth)};
}

QRect ToolRow::summaryRect(int width) const {
    const QFontMetrics titleMetrics(titleFont(font()));
    const QFontMetrics summaryMetrics(calloutFont(font()));
    const int x = kSymbolColumn + kSpacing;
    const int textWidth = std::max(1, width - x);
    // Has to match the title's place in paintEvent(): with a title 17 high the summary starts at 5
    // + 17 + 2 = 24.
    const int top = kVerticalPadding + titleMetrics.height() + kLineGap;
    const QRect lines = summaryMetrics.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, summary_);
    // An empty summary still reserves one line, so such a row is not shorter than one with a
    // one-line summary.
    return {x, top, textWidth, std::max(summaryMetrics.height(), lines.height())};
}

// bottom() is the last pixel inside the box, hence the + 1: a summary 30 high starting at 24 ends
// at 53, and the row is 53 + 1 + 5 = 59 high.
int ToolRow::heightForWidth(int width) const { return summaryRect(width).bottom() + 1 + kVerticalPadding; }

void ToolRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Keyboard focus gets the same tint as the mouse, as no other focus mark is drawn; holding the
    // button down doubles its strength.
    if (hovered_ || hasFocus()) {
        QColor tint = palette().color(QPalette::WindowText);
        tint.setAlphaF(isDown() ? 0.10f : 0.05f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, tint);
    }
    const QFont title = titleFont(font());
    const QFont summary = calloutFont(font());
    const QFontMetrics titleMetrics(title);
    const int x = kSymbolColumn + kSpacing;
    const int top = kVerticalPadding;
    // Centred on the title's line rather than on the row, so it stays beside the title when the
    // summary wraps.
    const QRect symbolBox(0, top + (titleMetrics.height() - 18) / 2, kSymbolColumn, 18);
    SymbolIcon::icon(symbol_).paint(&painter, symbolBox);
    painter.setFont(title);
    painter.setPen(palette().color(QPalette::WindowText));
    const int width = std::max(0, this->width() - x);
    // The title keeps to one line and is cut with an ellipsis, since summaryRect() allows for a
    // single title line.
    painter.drawText(QRect(x, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title_, Qt::ElideRight, width));
    painter.setFont(summary);
    painter.setPen(secondaryTextColor(palette()));
    painter.drawText(summaryRect(this->width()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, summary_);
}

void ToolRow::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ToolRow::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

ToolsOverview::ToolsOverview(const std::vector<TockaTool*>& tools, std::function<void(const std::string& id)> select,
                             QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    // The outer loop gives the cards their order, the inner one keeps the order of `tools` within
    // a card. A tool whose category is not in kAllToolCategories gets no row.
    for (ToolCategory category : kAllToolCategories) {
        Card* card = nullptr;
        for (const TockaTool* tool : tools) {
            if (tool->category() != category) continue;
            // Made at the first match, so a category without tools leaves no empty card.
            if (!card) {
                card = new Card(toQString(title(category)), this);
                column->addWidget(card);
            }
            auto* row = new ToolRow(*tool, card);
            const std::string id = tool->id();
            // The lambda holds its own copies of the callback and the id, so it depends neither on
            // the constructor's arguments nor on the tool.
            connect(row, &ToolRow::clicked, this, [select, id] {
                if (select) select(id);
            });
            card->add(row);
        }
    }
}

} // namespace tocka
