/*
 * Lets the user pick colours, copy them in a chosen format, and keep a history and named palettes,
 * with the tool's settings record as the single source of what is shown. A click or keystroke
 * changes a copy of that record and stores it; the store notifies the pane, which queues a
 * refresh, and the refresh reads the record again and updates the widgets. The pane passes the
 * palettes on to one editor each, and an editor finds its palette by id whenever it reads or
 * writes. Because the redraw is queued, a handler may store a change that ends in the deletion of
 * the very widget that was clicked. Widgets are rebuilt only when the shape of the data changes,
 * so focus and cursor survive plain text edits.
 */
#include "app/tools/color_picker/color_picker_pane.h"

#include <algorithm>

#include <QFileDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/settings/controls/adaptive_grid_layout.h"
#include "app/settings/controls/binding.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/hot_key_recorder.h"
#include "app/settings/controls/remove_button.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/text_button.h"
#include "app/shell/hot_key_center.h"
#include "app/tools/color_picker/color_picker_tool.h"
#include "core/color_picker/color_history.h"
#include "core/color_picker/palette_export.h"
#include "core/foundation/atomic_file.h"
#include "core/foundation/uuid.h"

namespace tocka {

namespace {

QString hexText(const PickedColor& color) { return QString::fromStdString(color.hex()); }
// Passes the length explicitly, so the label needs no terminating zero. Latin-1 reads one byte as
// one character, so labels must stay within that set.
QString label(ColorFormat format) { return QString::fromLatin1(format.label().data(), qsizetype(format.label().size())); }

// Takes only the size from `base`, the family being the system's fixed-width one. pointSizeF() is
// -1 for a font sized in pixels, and then the system font keeps its own size.
QFont monospaced(const QFont& base, bool callout) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont size = callout ? calloutFont(base) : base;
    if (size.pointSizeF() > 0) f.setPointSizeF(size.pointSizeF());
    return f;
}

// A plain HLine frame is drawn in the WindowText colour, so changing that one role is enough to
// make the line pale.
QFrame* paleDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette p = line->palette();
    p.setColor(QPalette::WindowText, secondaryTextColor(p));
    line->setPalette(p);
    return line;
}

// Runs `refresh` from the event loop after every assignment of the tool's settings: the box tells
// its receivers before it holds the new record.
void followSettings(ColorPickerTool& tool, QWidget* context, std::function<void()> refresh) {
    // The record handed to the callback is ignored: `refresh` reads the settings itself when it
    // runs. Two assignments in one event handler therefore queue two refreshes, and both show the
    // later state. Calls still queued for `context` are dropped by Qt when it is destroyed.
    tool.settings.subscribe(context, [context, refresh = std::move(refresh)](const ColorPickerSettings&) {
        QMetaObject::invokeMethod(context, refresh, Qt::QueuedConnection);
    });
}

} // namespace

// -------------------------------------------------------------------------------------- Swatch

Swatch::Swatch(const PickedColor& color, int size, QWidget* parent) : QAbstractButton(parent), color_(color), size_(size) {
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    // Reachable by Tab as well as by click, so a focused swatch can be pressed with the space bar.
    setFocusPolicy(Qt::StrongFocus);
}

void Swatch::setColor(const PickedColor& color) {
    color_ = color;
    update();
}

// Draws the whole button itself, so the focus cue has to be painted here too; it is the stronger
// outline.
void Swatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the 1-pixel pen on whole pixels. For a swatch of 22 the outline
    // runs from 0.5 to 21.5, so the stroke fills pixels 0 and 21 exactly; without it half the line
    // would be clipped at the edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    // Components are fractions from 0 to 1, not bytes. The alpha is kept, so a translucent colour
    // lets the background show through.
    p.fillPath(shape, QColor::fromRgbF(float(color_.red), float(color_.green), float(color_.blue), float(color_.alpha)));
    QColor stroke = palette().color(QPalette::WindowText);
    stroke.setAlphaF(hasFocus() ? 0.6f : 0.2f);
    p.setPen(QPen(stroke, 1));
    p.drawPath(shape);
}

// ------------------------------------------------------------------------------- PaletteEditor

PaletteEditor::ChooseFile PaletteEditor::chooseSaveFile = [](QWidget* parent, const QString& proposedName,
                                                             const QString& filter) {
    // Returns an empty string when the user cancels, which is what save() tests for. The empty
    // caption leaves the title to Qt.
    return QFileDialog::getSaveFileName(parent, QString(), proposedName, filter);
};

PaletteEditor::ShowError PaletteEditor::showSaveError = [](QWidget* parent, const QString& message) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("The palette could not be saved"), message, QMessageBox::Ok,
                    parent);
    // The message can carry any characters, a file path for instance; as plain text, something
    // like "<b>" in it is shown and not taken as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
};

// Builds the fixed parts only. Name, colour rows and button texts stay blank until the first
// refresh(), which the pane calls right after creating an editor.
PaletteEditor::PaletteEditor(ColorPickerTool& tool, std::string paletteID, QWidget* parent)
    : QWidget(parent), tool_(tool), id_(std::move(paletteID)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    nameField_ = new QLineEdit(this);
    nameField_->setPlaceholderText(QStringLiteral("Palette name"));
    nameField_->setAccessibleName(QStringLiteral("Palette name"));
    nameField_->setMaximumWidth(240);
    // textEdited fires for the user's typing but not for setText(). With textChanged, refresh()
    // filling the field would write the settings again and so trigger another refresh.
    connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const std::string name = text.toStdString();
        edit([&](ColorPalette& p) { p.name = name; });
    });
    header->addWidget(nameField_);
    header->addStretch(1);

    exportButton_ = makeTextButton(QStringLiteral("Export"), this);
    exportMenu_ = new QMenu(exportButton_);
    exportMenu_->addAction(QStringLiteral("Save as JSON…"), this, [this] { saveJSON(); });
    exportMenu_->addAction(QStringLiteral("Save as CSS Variables…"), this, [this] { saveCSS(); });
    exportMenu_->addSeparator();
    exportMenu_->addAction(QStringLiteral("Copy CSS Variables"), this, [this] { copyExport(&PaletteExport::css); });
    exportMenu_->addAction(QStringLiteral("Copy JSON"), this, [this] { copyExport(&PaletteExport::json); });
    exportButton_->setMenu(exportMenu_);
    header->addWidget(exportButton_);

    deleteButton_ = new QToolButton(this);
    deleteButton_->setIcon(SymbolIcon::icon("trash"));
    deleteButton_->setAutoRaise(true);
    deleteButton_->setToolTip(QStringLiteral("Delete this palette (only from tocka; nothing on disk)"));
    // Only asks for the deletion. The pane removes the palette from the settings, and this editor
    // disappears when the pane's list of editors is rebuilt.
    connect(deleteButton_, &QToolButton::clicked, this, [this] { emit deleteRequested(id_); });
    header->addWidget(deleteButton_);
    column->addLayout(header);

    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(8);
    column->addLayout(rowsLayout_);

    addLast_ = makeTextButton(QString(), this);
    connect(addLast_, &QPushButton::clicked, this, [this] { addLastPick(); });
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(addLast_);
    addRow->addStretch(1);
    column->addLayout(addRow);
}

// Hides QWidget::palette() inside this class, so an unqualified palette() is the stored colour
// palette and not the widget's Qt palette. The result is a copy; changing it stores nothing,
// edit() does that.
std::optional<ColorPalette> PaletteEditor::palette() const {
    for (const ColorPalette& p : tool_.settings.value().palettes)
        if (p.id == id_) return p;
    return std::nullopt;
}

// The one way this editor writes: copies the record, lets `change` alter the matching palette and
// stores the whole record in a single assignment. When the id is gone, `change` is not called and
// nothing is written. When it is found, the record is stored even if `change` left it as it was.
void PaletteEditor::edit(const std::function<void(ColorPalette&)>& change) {
    ColorPickerSettings record = tool_.settings.value();
    for (ColorPalette& p : record.palettes)
        if (p.id == id_) {
            change(p);
            tool_.settings.setValue(std::move(record));
            // Must leave the loop here: `p` and the loop's iterators refer to a record that has
            // just been moved from.
            return;
        }
}

void PaletteEditor::refresh(const std::optional<PickedColor>& last) {
    // Kept for addLastPick(), so that the button adds the colour its text names.
    last_ = last;
    const std::optional<ColorPalette> current = palette();
    if (!current) return;
    const QString name = QString::fromStdString(current->name);
    // setText() moves the cursor to the end, so it is skipped when the field already matches.
    // Typing in the middle of a name stores it first, the later refresh finds both equal, and the
    // cursor stays put.
    if (nameField_->text() != name) nameField_->setText(name);
    deleteButton_->setAccessibleName(QStringLiteral("Delete palette ") + (name.isEmpty() ? QStringLiteral("without a name") : name));
    exportButton_->setEnabled(!current->colors.empty());
    // Only a change in the number of colours rebuilds the rows. Renaming one of three leaves 3
    // rows for 3 colours and the fields survive; removing one gives 2 against 3 and all rows are
    // made anew. Afterwards both sizes agree, which the indexing in the loop below relies on.
    if (current->colors.size() != rows_.size()) rebuildRows(*current);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const PaletteColor& entry = current->colors[i];
        Row& row = rows_[i];
        row.swatch->setColor(entry.color);
        row.swatch->setAccessibleName(QStringLiteral("Copy ") + hexText(entry.color));
        row.hex->setText(hexText(entry.color));
        const QString colorName = QString::fromStdString(entry.name);
        if (row.name->text() != colorName) row.name->setText(colorName);
        row.name->setAccessibleName(QStringLiteral("Name of ") + hexText(entry.color));
        row.remove->setAccessibleName(QStringLiteral("Remove ") + hexText(entry.color));
    }
    addLast_->setVisible(last.has_value());
    // The accessible name takes the text as it is, while the visible one goes through
    // escapedMnemonic(), because a button reads "&" as a shortcut mark.
    if (last) {
        const QString text = QStringLiteral("Add Last Pick (") + hexText(*last) + QStringLiteral(")");
        addLast_->setText(escapedMnemonic(text));
        addLast_->setAccessibleName(text);
    }
}

// Replaces all rows. The pointers in a Row are not owning: the swatch, label, field and button are
// children of row.widget and go with it, so `rows_` has to be cleared in the same step.
void PaletteEditor::rebuildRows(const ColorPalette& shown) {
    // Deletes at once, not later. That works because a row's own button only stores a change and
    // the refresh comes afterwards from the event loop; calling this directly from a row's signal
    // would destroy the sender while it is still emitting.
    for (Row& row : rows_) delete row.widget;
    rows_.clear();
    for (std::size_t i = 0; i < shown.colors.size(); ++i) {
        // Handlers capture the position, not the colour. A row keeps its position for its whole
        // life, since any change in the count recreates them all.
        const int index = int(i);
        Row row;
        row.widget = new QWidget(this);
        auto* line = new QHBoxLayout(row.widget);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        row.swatch = new Swatch(shown.colors[i].color, ColorPickerPane::kLastPickSwatch, row.widget);
        row.swatch->setToolTip(QStringLiteral("Copy"));
        connect(row.swatch, &Swatch::clicked, this, [this, index] {
            // Reads the colour at the moment of the click, because refresh() can give a row
            // another colour without rebuilding it. The bound is checked against the stored
            // palette, which may already be shorter than the rows on screen.
            const std::optional<ColorPalette> p = palette();
            if (p && index < int(p->colors.size())) emit copyRequested(p->colors[std::size_t(index)].color);
        });
        row.hex = new QLabel(row.widget);
        row.hex->setTextFormat(Qt::PlainText);
        row.hex->setFont(monospaced(font(), true));
        row.hex->setFixedWidth(90);
        row.name = new QLineEdit(row.widget);
        row.name->setPlaceholderText(QStringLiteral("Name (e.g. Primary)"));
        row.name->setMaximumWidth(200);
        // textEdited again, so that the names refresh() puts into the rows are not written back.
        connect(row.name, &QLineEdit::textEdited, this,
                [this, index](const QString& text) { setColorName(index, text.toStdString()); });
        row.remove = new RemoveButton(hexText(shown.colors[i].color), "minus.circle", row.widget);
        row.remove->setToolTip(QStringLiteral("Remove from palette"));
        connect(row.remove, &QToolButton::clicked, this, [this, index] { removeColor(index); });
        line->addWidget(row.swatch);
        line->addWidget(row.hex);
        line->addWidget(row.name, 1);
        line->addWidget(row.remove);
        line->addStretch(0);
        rowsLayout_->addWidget(row.widget);
        rows_.push_back(row);
    }
}

// Like the two accessors below, checks the index against the rows on screen, not the stored
// colours, and gives null outside them. The pointers last only until the next rebuild of the rows.
QLineEdit* PaletteEditor::colorNameField(int index) const {
    return index >= 0 && index < rowCount() ? rows_[std::size_t(index)].name : nullptr;
}
Swatch* PaletteEditor::colorSwatch(int index) const {
    return index >= 0 && index < rowCount() ? rows_[std::size_t(index)].swatch : nullptr;
}
QToolButton* PaletteEditor::removeButton(int index) const {
    return index >= 0 && index < rowCount() ? rows_[std::size_t(index)].remove : nullptr;
}

// Uses the pick from the latest refresh and does nothing when there was none. The colour is
// appended without a name and without a search for an equal one, so two clicks add it twice.
void PaletteEditor::addLastPick() {
    if (!last_) return;
    const PickedColor color = *last_;
    edit([&](ColorPalette& p) { p.colors.push_back(PaletteColor{"", color}); });
}

// The index is tested inside the change, against the palette being written, so an index past its
// end removes nothing.
void PaletteEditor::removeColor(int index) {
    edit([&](ColorPalette& p) {
        if (index >= 0 && index < int(p.colors.size())) p.colors.erase(p.colors.begin() + index);
    });
}

// Empty both for a colour without a name and for a missing palette or an index out of range;
// callers cannot tell these apart.
std::string PaletteEditor::colorName(int index) const {
    const std::optional<ColorPalette> p = palette();
    if (!p || index < 0 || index >= int(p->colors.size())) return {};
    return p->colors[std::size_t(index)].name;
}

void PaletteEditor::setColorName(int index, const std::string& name) {
    edit([&](ColorPalette& p) {
        if (index >= 0 && index < int(p.colors.size())) p.colors[std::size_t(index)].name = name;
    });
}

// Takes the exporter as a plain function pointer, so the CSS and JSON menu entries share this
// path. The palette is read when the entry is chosen, not when the menu was built.
void PaletteEditor::copyExport(std::string (*exporter)(const ColorPalette&)) {
    if (const std::optional<ColorPalette> p = palette()) tool_.copyText(exporter(*p));
}

void PaletteEditor::saveJSON() {
    if (const std::optional<ColorPalette> p = palette())
        save(PaletteExport::json(*p), QStringLiteral("JSON (*.json)"), "json");
}

void PaletteEditor::saveCSS() {
    if (const std::optional<ColorPalette> p = palette())
        save(PaletteExport::css(*p), QStringLiteral("CSS (*.css)"), "css");
}

// `text` was exported before the dialog opens, so the file holds the palette as it was when the
// menu entry was chosen. The palette is looked up here only for its name. `extension` shapes the
// proposed file name alone; the path the user picks is used unchanged.
void PaletteEditor::save(const std::string& text, const QString& filter, const std::string& extension) {
    const std::optional<ColorPalette> p = palette();
    if (!p) return;
    const QString proposed = QString::fromStdString(PaletteExport::defaultFileName(p->name, extension));
    // An unset chooser counts as a cancelled one. The top-level window is the parent, so the
    // dialog belongs to the whole window and not to this small editor.
    const QString chosen = chooseSaveFile ? chooseSaveFile(window(), proposed, filter) : QString();
    if (chosen.isEmpty()) return;
    // Mode 0644 lets the owner write and everyone else read. A failure is reported with the
    // writer's own message; a success is silent.
    const AtomicFile::Result written = AtomicFile::write(chosen.toStdString(), text, 0644);
    if (!written.ok && showSaveError) showSaveError(window(), QString::fromStdString(written.message));
}

// ----------------------------------------------------------------------------- ColorPickerPane

ColorPickerPane::ColorPickerPane(ColorPickerTool& tool, QWidget* parent) : QWidget(parent), tool_(tool) {
    // Lays out the four cards with their connections, but leaves most texts empty. The first
    // refresh at the end fills them, so it has to come after all the widgets exist.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    // 1. Eyedropper.
    auto* eyedropper = new Card(QStringLiteral("Eyedropper"), this);
    auto* hotKeyLabel = new QLabel(QStringLiteral("Hotkey"), eyedropper);
    hotKeyLabel->setTextFormat(Qt::PlainText);
    hotKeyLabel->setFixedWidth(kLabelWidth);
    // The closure below captures the tool itself and not the pane, so it needs nothing from this
    // widget.
    ColorPickerTool* t = &tool_;
    recorder_ = new HotKeyRecorder(
        bindTool(tool_.settings, &ColorPickerSettings::hotKey), QStringLiteral("Pick a colour"),
        [t]() { return t->hotKeyRefusal(); }, eyedropper);
    hotKeyLabel->setBuddy(recorder_->button());
    // The signal carries the id of the hot key concerned, so results for other keys are filtered
    // out. With the recorder as context, the connection ends when the recorder is destroyed.
    connect(&tool_.hotKeys(), &HotKeyCenter::resultChanged, recorder_, [this](const QString& id) {
        if (id == QLatin1String(ColorPickerTool::kPickHotKeyID)) recorder_->refresh();
    });
    eyedropper->addRow({hotKeyLabel, recorder_}, 2);

    pickButton_ = makeTextButton(QStringLiteral("Pick Colour Now"), eyedropper);
    connect(pickButton_, &QPushButton::clicked, this, [this] { tool_.pick(); });
    lastSwatch_ = new Swatch(PickedColor(), kLastPickSwatch, eyedropper);
    // Kept out of the Tab order; the Copy Again button beside it does the same for keyboard users.
    lastSwatch_->setFocusPolicy(Qt::NoFocus);
    lastSwatch_->setAccessibleName(QStringLiteral("Last pick"));
    connect(lastSwatch_, &Swatch::clicked, this, [this] {
        if (const std::optional<PickedColor> last = lastPick()) copy(*last);
    });
    lastHex_ = new QLabel(eyedropper);
    lastHex_->setTextFormat(Qt::PlainText);
    lastHex_->setFont(monospaced(font(), false));
    lastHex_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    copyAgain_ = makeTextButton(QStringLiteral("Copy Again"), eyedropper);
    connect(copyAgain_, &QPushButton::clicked, this, [this] {
        if (const std::optional<PickedColor> last = lastPick()) copy(*last);
    });
    QHBoxLayout* pickRow = eyedropper->addRow({pickButton_, lastSwatch_, lastHex_, copyAgain_});
    pickRow->setSpacing(12);
    pickRow->addStretch(1);
    pickError_ = new NoteText(QString(), eyedropper, NoteText::Tone::error);
    pickError_->setVisible(false);
    eyedropper->add(pickError_);
    explanation_ = new NoteText(QString(), eyedropper);
    eyedropper->add(explanation_);
    eyedropper->add(new NoteText(QStringLiteral("X11 has no colour management for screen pixels: a pick is the pixel "
                                                "as displayed, taken as sRGB."),
                                 eyedropper));
    // The error is read from the tool and not from the settings record, so a change to it needs
    // its own signal: the settings subscription would not tell of it.
    connect(&tool_, &ColorPickerTool::pickErrorChanged, this, [this] {
        pickError_->setText(tool_.pickError());
        pickError_->setVisible(!tool_.pickError().isEmpty());
    });
    layout->addWidget(eyedropper);

    // 2. Copy as.
    auto* copyAs = new Card(QStringLiteral("Copy as"), this);
    std::vector<Choice<ColorFormat>> formats;
    // Built from allCases(), as is the history's context menu, so a format added there turns up in
    // both places.
    for (ColorFormat format : ColorFormat::allCases()) formats.push_back({label(format), format});
    formatPicker_ = bindChoices<ColorFormat>(new ChoicePicker(QStringLiteral("Format"), ChoicePicker::Style::popUp, true, copyAs),
                                             formats, bindTool(tool_.settings, &ColorPickerSettings::format));
    formatPicker_->setMaximumWidth(kFormatMaxWidth);
    copyAs->add(formatPicker_);
    sample_ = new QLabel(copyAs);
    sample_->setTextFormat(Qt::PlainText);
    sample_->setFont(monospaced(font(), true));
    sample_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sample_->setAccessibleName(QStringLiteral("Sample"));
    {
        QPalette p = sample_->palette();
        p.setColor(QPalette::WindowText, secondaryTextColor(p));
        sample_->setPalette(p);
    }
    copyAs->add(sample_);
    layout->addWidget(copyAs);

    // 3. History.
    auto* history = new Card(QStringLiteral("History"), this);
    // The number comes from the history's own limit, so the text cannot drift from it.
    historyEmpty_ = new NoteText(QStringLiteral("Colours you pick appear here (the last %1).").arg(ColorHistory::limit),
                                 history);
    history->add(historyEmpty_);
    historyGrid_ = new QWidget(history);
    auto* grid = new AdaptiveGridLayout(kHistoryColumn, kGridSpacing, historyGrid_);
    grid->setContentsMargins(0, 0, 0, 0);
    history->add(historyGrid_);
    historyFooter_ = new QWidget(history);
    auto* footer = new QHBoxLayout(historyFooter_);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->addWidget(new NoteText(
        QStringLiteral("Click to copy; right-click for other formats or to add to a palette."), historyFooter_), 1);
    clearHistory_ = makeTextButton(QStringLiteral("Clear History"), historyFooter_);
    connect(clearHistory_, &QPushButton::clicked, this, [this] { clearHistory(); });
    footer->addWidget(clearHistory_);
    history->add(historyFooter_);
    layout->addWidget(history);

    // 4. Palettes.
    auto* palettes = new Card(QStringLiteral("Palettes"), this);
    // Stays empty here; refreshPalettes() fills it with editor and divider pairs.
    palettesLayout_ = new QVBoxLayout;
    palettesLayout_->setContentsMargins(0, 0, 0, 0);
    palettesLayout_->setSpacing(10);
    palettes->add(palettesLayout_);
    newPalette_ = makeTextButton(QStringLiteral("New Palette"), palettes);
    connect(newPalette_, &QPushButton::clicked, this, [this] { newPalette(); });
    auto* newRow = new QHBoxLayout;
    newRow->addWidget(newPalette_);
    newRow->addStretch(1);
    palettes->add(newRow);
    layout->addWidget(palettes);
    layout->addStretch();

    followSettings(tool_, this, [this] { refresh(); });
    // The subscription tells only of later assignments, so the pane has to be filled once by hand.
    refresh();
}

// Relies on the history being stored newest first. There is no separate record of the last pick,
// so an empty history means there is none.
std::optional<PickedColor> ColorPickerPane::lastPick() const {
    const std::vector<PickedColor> history = tool_.settings.value().history;
    if (history.empty()) return std::nullopt;
    return history.front();
}

ColorFormat ColorPickerPane::currentFormat() const { return tool_.settings.value().format; }

// Works from one copy of the record, so the format, the history and the palettes on screen belong
// to the same state.
void ColorPickerPane::refresh() {
    const ColorPickerSettings current = tool_.settings.value();
    const std::optional<PickedColor> last = current.history.empty() ? std::nullopt : std::optional(current.history.front());

    explanation_->setText(QStringLiteral("Press the hotkey (or choose More Tools → Pick Colour in tocka's menu), click "
                                         "anywhere on screen, and the colour is copied as ") +
                          label(current.format) +
                          QStringLiteral(". tocka shows its own magnifier beside the pointer and reads only the pixels "
                                         "around it while you pick, so no permission is needed. Press Esc to cancel."));
    // Without a pick these four are hidden and keep their old contents; the block below must not
    // touch `last` then.
    lastSwatch_->setVisible(last.has_value());
    lastHex_->setVisible(last.has_value());
    copyAgain_->setVisible(last.has_value());
    sample_->setVisible(last.has_value());
    if (last) {
        lastSwatch_->setColor(*last);
        lastHex_->setText(hexText(*last));
        lastHex_->setAccessibleName(QStringLiteral("Last pick ") + hexText(*last));
        // The sample follows the chosen format, while the label beside the swatch shows hex
        // whatever the format is.
        sample_->setText(QString::fromStdString(ColorFormat::string(current.format, *last)));
    }
    pickError_->setText(tool_.pickError());
    pickError_->setVisible(!tool_.pickError().isEmpty());

    refreshHistory(current.history, current.format);
    refreshPalettes(current.palettes, last);
}

void ColorPickerPane::refreshHistory(const std::vector<PickedColor>& history, ColorFormat format) {
    historyEmpty_->setVisible(history.empty());
    historyGrid_->setVisible(!history.empty());
    historyFooter_->setVisible(!history.empty());
    // Palette edits refresh the pane too, so without this test each letter typed in a name would
    // recreate the whole grid. The format counts because the tooltips name it. `shownFormat_`
    // starts empty, so the first call gets past this line.
    if (shownFormat_ && shownFormat_->format == format.format && shownHistory_ == history) return;
    shownFormat_ = format;
    shownHistory_ = history;
    // A context menu opened on a swatch is its child and is destroyed along with it.
    qDeleteAll(historySwatches_);
    historySwatches_.clear();
    for (std::size_t i = 0; i < history.size(); ++i) {
        const PickedColor color = history[i];
        auto* swatch = new Swatch(color, kHistorySwatch, historyGrid_);
        swatch->setAccessibleName(hexText(color));
        swatch->setToolTip(hexText(color) + QStringLiteral(" – click to copy as ") + label(format));
        swatch->setContextMenuPolicy(Qt::CustomContextMenu);
        // Holds the colour by value, so a click copies the colour drawn on the swatch even if the
        // history has changed since. The format is looked up only at the click.
        connect(swatch, &Swatch::clicked, this, [this, color] { copy(color); });
        const int index = int(i);
        connect(swatch, &QWidget::customContextMenuRequested, this, [this, swatch, index](const QPoint& at) {
            QMenu* menu = historyMenu(index, swatch);
            if (!menu) return;
            // popup() returns at once instead of waiting for a choice, so the menu has to dispose
            // of itself when it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(swatch->mapToGlobal(at));
        });
        historyGrid_->layout()->addWidget(swatch);
        historySwatches_.append(swatch);
    }
}

// Looks the colour up once, while building. The actions then carry the colour and the palette id
// by value, so picks made while the menu is open do not change what they do.
QMenu* ColorPickerPane::historyMenu(int index, QWidget* parent) {
    const ColorPickerSettings current = tool_.settings.value();
    if (index < 0 || index >= int(current.history.size())) return nullptr;
    const PickedColor color = current.history[std::size_t(index)];
    auto* menu = new QMenu(parent);
    for (ColorFormat format : ColorFormat::allCases()) {
        const QString title = QStringLiteral("Copy ") + label(format) + QStringLiteral(": ") +
                              QString::fromStdString(ColorFormat::string(format, color));
        menu->addAction(escapedMnemonic(title), this, [this, format, color] { copyAs(format, color); });
    }
    if (!current.palettes.empty()) {
        menu->addSeparator();
        for (const ColorPalette& palette : current.palettes) {
            // Copied because `palette` refers into the local `current`, which is gone by the time
            // the action runs.
            const std::string id = palette.id;
            const QString title = QStringLiteral("Add to “") + QString::fromStdString(palette.name) + QStringLiteral("”");
            // A palette name is the user's own text. Unescaped, "R&D" would show as "RD" with the
            // D as its shortcut letter.
            menu->addAction(escapedMnemonic(title), this, [this, id, color] { addToPalette(id, color); });
        }
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Add to New Palette"), this, [this, color] { addToNewPalette(color); });
    return menu;
}

void ColorPickerPane::refreshPalettes(const std::vector<ColorPalette>& palettes, const std::optional<PickedColor>& last) {
    // Compares ids in order, not contents, so new names or colours keep the editors and the field
    // being typed in. Going from palettes A, B to A, B, C differs in size and rebuilds them all,
    // as does a new order. The size is tested first because the loop indexes `editors_` by the
    // position in `palettes`.
    bool same = palettes.size() == editors_.size();
    for (std::size_t i = 0; same && i < palettes.size(); ++i) same = editors_[i].first->paletteID() == palettes[i].id;
    if (!same) {
        for (auto& [editor, line] : editors_) {
            delete editor;
            delete line;
        }
        editors_.clear();
        for (const ColorPalette& palette : palettes) {
            auto* editor = new PaletteEditor(tool_, palette.id, this);
            connect(editor, &PaletteEditor::copyRequested, this, [this](const PickedColor& color) { copy(color); });
            connect(editor, &PaletteEditor::deleteRequested, this, [this](const std::string& id) {
                // The editor goes with the refresh that follows; it must not be deleted in its own signal.
                QMetaObject::invokeMethod(this, [this, id] { deletePalette(id); }, Qt::QueuedConnection);
            });
            QFrame* line = paleDivider(this);
            palettesLayout_->addWidget(editor);
            palettesLayout_->addWidget(line);
            editors_.emplace_back(editor, line);
        }
    }
    // Runs in both cases: kept editors may show old texts, and new ones are still blank.
    for (auto& [editor, line] : editors_) editor->refresh(last);
}

QList<PaletteEditor*> ColorPickerPane::paletteEditors() const {
    QList<PaletteEditor*> list;
    for (const auto& [editor, line] : editors_) list.append(editor);
    return list;
}

void ColorPickerPane::copy(const PickedColor& color) { tool_.copy(color, currentFormat()); }

// Copies in the given format for this once; the format chosen in the settings stays as it is.
void ColorPickerPane::copyAs(ColorFormat format, const PickedColor& color) { tool_.copy(color, format); }

// Also takes away the last pick, its sample and the editors' Add Last Pick buttons, since they are
// derived from the first history entry.
void ColorPickerPane::clearHistory() {
    tool_.settings.update([](ColorPickerSettings& s) { s.history.clear(); });
}

// Counts the stored palettes: with two it gives "Palette 3". After a deletion a name can come up
// again, which does no harm to lookups because they go by id.
std::string ColorPickerPane::newPaletteName() const {
    return "Palette " + std::to_string(tool_.settings.value().palettes.size() + 1);
}

// Starts with the last pick as its first, unnamed colour, or empty when the history is. The name
// is made before the palette is stored, so the first one is "Palette 1".
void ColorPickerPane::newPalette() {
    ColorPalette palette{newUuidText(), newPaletteName(), {}};
    if (const std::optional<PickedColor> last = lastPick()) palette.colors.push_back(PaletteColor{"", *last});
    tool_.settings.update([&](ColorPickerSettings& s) { s.palettes.push_back(palette); });
}

void ColorPickerPane::addToNewPalette(const PickedColor& color) {
    ColorPalette palette{newUuidText(), newPaletteName(), {PaletteColor{"", color}}};
    tool_.settings.update([&](ColorPickerSettings& s) { s.palettes.push_back(palette); });
}

// Does nothing when the id is no longer stored, as when the palette was deleted while the menu
// stood open. `found` points into `record`, so it must not be used after the move.
void ColorPickerPane::addToPalette(const std::string& paletteID, const PickedColor& color) {
    ColorPickerSettings record = tool_.settings.value();
    const auto found = std::find_if(record.palettes.begin(), record.palettes.end(),
                                    [&](const ColorPalette& p) { return p.id == paletteID; });
    if (found == record.palettes.end()) return;
    found->colors.push_back(PaletteColor{"", color});
    tool_.settings.setValue(std::move(record));
}

// An id that is not stored removes nothing, so a second request for the same palette leaves the
// others alone.
void ColorPickerPane::deletePalette(const std::string& paletteID) {
    tool_.settings.update([&](ColorPickerSettings& s) {
        std::erase_if(s.palettes, [&](const ColorPalette& p) { return p.id == paletteID; });
    });
}

} // namespace tocka
