/*
 * Builds the settings page for modes and keeps its editable rows matched to the tool's modes by
 * id. refresh reconciles rows_ with the tool's list wherever a change came from, while
 * setEditingID opens and closes rows and editingID_ records the open one. A row's header and body
 * last as long as its mode is listed, but its editor exists only while the row is open. Widgets
 * are retired with deleteLater, because a signal from one of them may still be running.
 */
#include "app/tools/modes/modes_pane.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settings/controls/card.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/text_button.h"
#include "app/tools/modes/mode_editor.h"
#include "app/tools/modes/modes_dashboard.h"
#include "app/tools/modes/modes_tool.h"
#include "core/modes/mode_list.h"

namespace tocka {

namespace {


} // namespace

// ------------------------------------------------------------------------------ ModeRowHeader

ModeRowHeader::ModeRowHeader(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this, [this] { update(); });
}

void ModeRowHeader::setSymbol(const std::string& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

QSize ModeRowHeader::sizeHint() const {
    // The two gaps lie between chevron and symbol and between symbol and name, so the fixed parts
    // take 10 + 16 + 2 * 8 = 42 px before the name adds its width.
    return {kChevronSize + kSymbolSize + 2 * kGap + fontMetrics().horizontalAdvance(text()), kHeight};
}

// The name is left out, so a long one cannot force the pane wider; paintEvent cuts it to the room
// there is.
QSize ModeRowHeader::minimumSizeHint() const { return {kChevronSize + kSymbolSize + 2 * kGap, kHeight}; }

void ModeRowHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::WindowText);
    if (isDown()) {
        QColor pressed = ink;
        pressed.setAlphaF(0.06f);
        painter.fillRect(rect(), pressed);
    }

    // The chevron points right while closed and down while open.
    const double mid = height() / 2.0;
    // In a row 28 px high, mid is 14 and half is 5. The closed chevron runs (3,10), (7,14), (3,18)
    // and the open one (1,12), (5,16), (9,12), both inside the 10 px column.
    const double half = kChevronSize / 2.0;
    QPainterPath chevron;
    if (isChecked()) {
        chevron.moveTo(half - 4, mid - 2);
        chevron.lineTo(half, mid + 2);
        chevron.lineTo(half + 4, mid - 2);
    } else {
        chevron.moveTo(half - 2, mid - 4);
        chevron.lineTo(half + 2, mid);
        chevron.lineTo(half - 2, mid + 4);
    }
    QColor chevronInk = secondaryTextColor(palette());
    painter.setPen(QPen(chevronInk, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron);

    int x = kChevronSize + kGap;
    SymbolIcon::icon(symbol_, ink).paint(&painter, QRect(x, (height() - kSymbolSize) / 2, kSymbolSize, kSymbolSize));
    x += kSymbolSize + kGap;

    QString line = text();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    painter.setPen(ink);
    // x is 42 by now; in a header narrower than that, the text width stops at 0 instead of going
    // negative.
    const QRect textRect(x, 0, std::max(0, width() - x), height());
    painter.drawText(textRect, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(line, Qt::ElideRight, textRect.width()));

    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
}

// ---------------------------------------------------------------------------------- ModesPane

ModesPane::ModesPane(ModesTool& tool, QWidget* parent) : QWidget(parent), tool_(tool) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto* modes = new Card(QStringLiteral("Modes"), this);
    dashboard_ = new ModesDashboard(tool_, modes);
    modes->add(dashboard_);
    openWindow_ = makeTextButton(QStringLiteral("Open as a window"), modes);
    connect(openWindow_, &QPushButton::clicked, this, [this] { tool_.openDashboard(); });
    modes->addRow({openWindow_}, 1);
    layout->addWidget(modes);

    auto* edit = new Card(QStringLiteral("Edit modes"), this);
    auto* rows = new QWidget(edit);
    rowsLayout_ = new QVBoxLayout(rows);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(2);
    edit->add(rows);
    add_ = makeTextButton(QStringLiteral("Add a mode"), edit);
    connect(add_, &QPushButton::clicked, this, &ModesPane::addMode);
    edit->addRow({add_}, 1);
    layout->addWidget(edit);
    layout->addStretch();

    connect(&tool_, &ModesTool::changed, this, &ModesPane::refresh);
    refresh();
}

// The pointer leads into rows_ and holds only until the next refresh, which rebuilds the vector.
ModesPane::Row* ModesPane::row(const std::string& modeID) {
    const auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.id == modeID; });
    return it == rows_.end() ? nullptr : &*it;
}

void ModesPane::refresh() {
    const std::vector<FocusMode> modes = tool_.allModes();

    // Rows of modes that are gone go (their editor with them); the others are kept, so an open
    // editor keeps its draft.
    std::vector<Row> kept;
    for (Row& r : rows_) {
        if (ModeList::firstWithID(modes, r.id)) {
            // A Row holds plain pointers, so this copy shares the same widgets; their Qt parents
            // own them.
            kept.push_back(r);
            continue;
        }
        rowsLayout_->removeWidget(r.header);
        rowsLayout_->removeWidget(r.body);
        r.header->hide();
        r.body->hide();
        // One of them may hold the button whose click led here.
        r.header->deleteLater();
        r.body->deleteLater();
        // Otherwise editingID_ would go on naming a row that is no longer there.
        if (editingID_ == r.id) editingID_.reset();
    }
    rows_.clear();
    for (const FocusMode& mode : modes) {
        const auto found = std::find_if(kept.begin(), kept.end(), [&](const Row& r) { return r.id == mode.id; });
        Row r;
        if (found != kept.end()) {
            r = *found;
        } else {
            r.id = mode.id;
            r.header = new ModeRowHeader(rowsLayout_->parentWidget());
            r.body = new QWidget(rowsLayout_->parentWidget());
            auto* bodyLayout = new QVBoxLayout(r.body);
            bodyLayout->setContentsMargins(kEditorIndent, kEditorTopPadding, 0, 0);
            r.body->hide();
            connect(r.header, &QAbstractButton::clicked, this, [this, id = mode.id] {
                // nextCheckState does nothing, so the click leaves the checked state alone and
                // setEditingID sets it to match the open row. Clicking the open row passes no id,
                // which closes it. The id is captured by value because rows_ is rebuilt at each
                // refresh.
                setEditingID(editingID_ == id ? std::nullopt : std::optional<std::string>(id));
            });
        }
        r.header->setText(QString::fromStdString(mode.name));
        r.header->setAccessibleName(QString::fromStdString(mode.name));
        r.header->setSymbol(mode.symbol);
        if (r.editor) r.editor->setMode(mode);
        rows_.push_back(r);
    }
    // The layout in mode order.
    for (const Row& r : rows_) {
        // addWidget appends, so taking all rows out and adding them back in the order of rows_
        // puts a new or moved row in its place. removeWidget takes a widget out of the layout
        // only; its parent and visibility stay as they were, so the open row remains open.
        rowsLayout_->removeWidget(r.header);
        rowsLayout_->removeWidget(r.body);
    }
    for (const Row& r : rows_) {
        rowsLayout_->addWidget(r.header);
        rowsLayout_->addWidget(r.body);
    }
}

// The editor is hidden at once but deleted later, since its own signal may have led here. Clearing
// the pointer right away keeps refresh and openEditor from reaching an editor that is about to go.
void ModesPane::closeRow(Row& r) {
    r.header->setChecked(false);
    r.body->hide();
    if (r.editor) {
        r.editor->hide();
        r.editor->deleteLater();
        r.editor = nullptr;
    }
}

// The open row closes before the new id is looked up, so an unknown id leaves all rows closed.
// editingID_ is set last, once the editor stands in its row, and an early return therefore leaves
// no id without an editor. Passing the id of the row already open gives it a new editor.
void ModesPane::setEditingID(const std::optional<std::string>& modeID) {
    if (editingID_) {
        if (Row* open = row(*editingID_)) closeRow(*open);
    }
    editingID_.reset();
    if (!modeID) return;
    Row* next = row(*modeID);
    if (!next) return;
    const std::vector<FocusMode> modes = tool_.allModes();
    const FocusMode* mode = ModeList::firstWithID(modes, *modeID);
    if (!mode) return;
    // A new draft from the stored mode each time the row opens.
    next->editor = new ModeEditor(tool_, *mode, next->body);
    next->body->layout()->addWidget(next->editor);
    next->body->show();
    next->header->setChecked(true);
    editingID_ = modeID;
}

ModeEditor* ModesPane::openEditor() const {
    if (!editingID_) return nullptr;
    for (const Row& r : rows_)
        if (r.id == *editingID_) return r.editor;
    return nullptr;
}

std::vector<ModeRowHeader*> ModesPane::rowHeaders() const {
    std::vector<ModeRowHeader*> headers;
    for (const Row& r : rows_) headers.push_back(r.header);
    return headers;
}

// The tool's changed signal is queued, yet setEditingID can open only a row that row() finds, so
// the refresh has to come between the two calls. The queued refresh later finds the row by its id
// and keeps it with its editor.
void ModesPane::addMode() {
    const FocusMode mode = tool_.addMode();
    refresh(); // the new row now, not from the event loop
    setEditingID(mode.id);
}

} // namespace tocka
