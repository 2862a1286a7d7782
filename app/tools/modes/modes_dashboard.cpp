/*
 * Keeps a grid of tiles and a status line in step with the modes tool. A tile click or "Clear"
 * only calls the tool; the tool then emits changed, and refresh reads the modes and the active id
 * again to restyle the tiles. tiles_ and tileIDs_ run parallel to the tool's list of modes, and
 * the click handlers rely on that shared index. The status text passes through a label that wraps
 * and cuts it anew for each width.
 */
#include "app/tools/modes/modes_dashboard.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

#include "app/settings/controls/adaptive_grid_layout.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/focus_tile_button.h"
#include "app/settings/controls/text_button.h"
#include "app/tools/modes/modes_tool.h"

namespace tocka {

namespace {


} // namespace

// --------------------------------------------------------------------------- LineLimitedLabel

LineLimitedLabel::LineLimitedLabel(int maxLines, QWidget* parent) : NoteText({}, parent), maxLines_(maxLines) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void LineLimitedLabel::setFullText(const QString& text) {
    full_ = text;
    setAccessibleName(text);
    relayout();
}

void LineLimitedLabel::resizeEvent(QResizeEvent* event) {
    NoteText::resizeEvent(event);
    relayout();
}

// Until the label has a width there is nothing to wrap against, so the full text stands in.
// Wrapping starts from full_ rather than from the text shown, so a wider label brings cut words
// back. An unchanged text is not set again, which spares a layout pass that could lead to another
// resize.
void LineLimitedLabel::relayout() {
    const QString shown = width() > 0 ? limitedText(full_, font(), contentsRect().width(), maxLines_) : full_;
    if (shown != text()) setText(shown);
}

QString LineLimitedLabel::limitedText(const QString& text, const QFont& font, int width, int maxLines) {
    if (width <= 0 || maxLines <= 0) return text;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With maxLines 2, the first pass stores line one; the second finds one line stored, equal
        // to 2 - 1, and ends the loop here.
        if (int(lines.size()) == maxLines - 1) {
            // The last line shown takes the rest of the text, cut to the width when it is longer.
            const QString rest = text.mid(line.textStart()).trimmed();
            // In a text of 50 characters, a last line that starts at 30 and holds 12 ends at 42,
            // so more remains and the rest is elided.
            const bool more = line.textStart() + line.textLength() < text.size();
            lines << (more ? QFontMetrics(font).elidedText(rest, Qt::ElideRight, width) : rest);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

// ----------------------------------------------------------------------------- ModesDashboard

QString ModesDashboard::noModeText() {
    return QStringLiteral("No mode on. Pick one; clearing it puts your settings back.");
}

QString ModesDashboard::tileName(const std::string& modeName) { return QString::fromStdString(modeName) + QStringLiteral(" mode"); }

ModesDashboard::ModesDashboard(ModesTool& tool, QWidget* parent) : QWidget(parent), tool_(tool) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);

    grid_ = new QWidget(this);
    auto* grid = new AdaptiveGridLayout(kMinimumTileWidth, kTileSpacing, grid_);
    grid->setContentsMargins(0, 0, 0, 0);
    column->addWidget(grid_);

    auto* statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(0, 0, 0, 0);
    status_ = new LineLimitedLabel(kStatusLines, this);
    clear_ = makeTextButton(QStringLiteral("Clear"), this);
    statusRow->addWidget(status_, 1, Qt::AlignVCenter);
    statusRow->addWidget(clear_, 0, Qt::AlignVCenter);
    column->addLayout(statusRow);

    connect(clear_, &QPushButton::clicked, this, [this] { tool_.switchMode(std::nullopt); });
    connect(&tool_, &ModesTool::changed, this, &ModesDashboard::refresh);
    refresh();
}

void ModesDashboard::refresh() {
    const std::vector<FocusMode> modes = tool_.allModes();
    const std::optional<std::string> active = tool_.activeID();

    // The tiles are made again only when the number of modes changed; otherwise each one takes
    // its mode's current look.
    if (tiles_.size() != modes.size()) {
        for (FocusTileButton* tile : tiles_) {
            grid_->layout()->removeWidget(tile);
            tile->hide();
            tile->deleteLater(); // it may be the one whose click led here
        }
        tiles_.clear();
        // The empty ids only hold the places; the loop below fills them before a click can arrive.
        tileIDs_.assign(modes.size(), std::string());
        for (std::size_t i = 0; i < modes.size(); ++i) {
            auto* tile = new FocusTileButton(grid_);
            connect(tile, &QAbstractButton::clicked, this, [this, i] {
                // The handler holds a position, not an id. When the modes change but their number
                // does not, the tile is reused and tileIDs_ gives the id now at its place.
                if (i < tileIDs_.size()) tool_.toggleMode(tileIDs_[i]);
            });
            grid_->layout()->addWidget(tile);
            tiles_.push_back(tile);
        }
    }
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const FocusMode& mode = modes[i];
        FocusTileButton* tile = tiles_[i];
        tileIDs_[i] = mode.id;
        const QString summary = QString::fromStdString(mode.changeSummary());
        tile->setTitle(QString::fromStdString(mode.name));
        tile->setSymbol(mode.symbol);
        tile->setToolTip(summary);
        tile->setAccessibleName(tileName(mode.name));
        tile->setAccessibleDescription(summary);
        tile->setActive(active == mode.id);
    }

    // An active id that no listed mode carries yields nothing here, so the line says that no mode
    // is on and "Clear" is hidden.
    const std::optional<FocusMode> on = tool_.activeMode();
    status_->setFullText(on ? QString::fromStdString(on->name) + QStringLiteral(": ") + QString::fromStdString(on->changeSummary()) : noModeText());
    clear_->setVisible(on.has_value());
}

} // namespace tocka
