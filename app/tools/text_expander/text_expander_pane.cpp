/*
 * Builds the expander's settings page on a single subscription to the tool's settings. A settings
 * record enters through refresh, which shows or hides the desktop rows, lines the snippet rows up
 * with the record by id and puts the texts into their fields. Edits go the other way: a row emits
 * a signal, the pane writes the change into the settings under the snippet's id, and the rows
 * follow from the record that comes back. Rows keep their widgets for as long as their id stays in
 * the list, so typing does not cost a field its focus or caret.
 */
#include "app/tools/text_expander/text_expander_pane.h"

#include <algorithm>

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/settings/controls/binding.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/keyboard_privacy_note.h"
#include "app/settings/controls/permission_row.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/toggle.h"
#include "app/tools/text_expander/text_expander_tool.h"
#include "core/text_expander/text_expander_settings.h"

namespace tocka {

namespace {


// Takes the size from the body font, so code-like text lines up with the labels around it. A font
// sized in pixels reports a point size of -1; the system's fixed font then keeps its own size.
QFont monospaced(const QFont& body) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (body.pointSizeF() > 0) font.setPointSizeF(body.pointSizeF());
    return font;
}

// The placeholders and what each one becomes.
struct PlaceholderRow {
    const char* placeholder;
    const char* description;
};
// Only shown on the page: the expansion itself goes through PlaceholderExpander, so a row added
// here does not make a new placeholder work.
constexpr PlaceholderRow kPlaceholderRows[] = {
    {"{date}", "today's date"},
    {"{time}", "the current time"},
    {"{clipboard}", "whatever is on the clipboard"},
    {"{cursor}", "where the caret ends up after expanding"},
};
// A fixed name column makes the descriptions start at one x: 110 + 8 = 118 px from the left of the
// line.
constexpr int kPlaceholderWidth = 110;
constexpr int kPlaceholderSpacing = 8;
constexpr int kPlaceholderRowSpacing = 4;

// The editor's frame: a rounded outline in the secondary colour at 30 % opacity.
QString editorFrameStyle(const QPalette& palette) {
    QColor outline = secondaryTextColor(palette);
    outline.setAlphaF(0.3f);
    // HexArgb writes the alpha into the colour's text; the default name() leaves it out and the
    // outline would be opaque.
    return QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 5px; }").arg(outline.name(QColor::HexArgb));
}

} // namespace

// ------------------------------------------------------------------------------ SnippetEditor

SnippetEditor::SnippetEditor(const Snippet& snippet, QWidget* parent) : QWidget(parent), id_(snippet.id) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);

    abbreviation_ = new QLineEdit(this);
    abbreviation_->setPlaceholderText(QStringLiteral("Abbreviation"));
    abbreviation_->setAccessibleName(QStringLiteral("Abbreviation"));
    abbreviation_->setFont(monospaced(font()));
    abbreviation_->setFixedWidth(kAbbreviationWidth);
    layout->addWidget(abbreviation_, 0, Qt::AlignTop);

    text_ = new QPlainTextEdit(this);
    text_->setAccessibleName(QStringLiteral("Snippet text"));
    // Tab moves on to the next control instead of being typed into the snippet.
    text_->setTabChangesFocus(true);
    // The editor stays between 46 and 110 px high; longer text scrolls inside it.
    text_->setMinimumHeight(kTextMinimumHeight);
    text_->setMaximumHeight(kTextMaximumHeight);
    text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    text_->setStyleSheet(editorFrameStyle(palette()));
    layout->addWidget(text_, 1, Qt::AlignTop);

    delete_ = new QToolButton(this);
    delete_->setIcon(SymbolIcon::icon("trash"));
    delete_->setAutoRaise(true);
    delete_->setAccessibleName(QStringLiteral("Delete snippet"));
    delete_->setToolTip(QStringLiteral("Delete snippet"));
    layout->addWidget(delete_, 0, Qt::AlignTop);

    // The fields are filled before the signals are connected, so showing the first contents
    // reports no edit.
    display(snippet);
    // QLineEdit::textEdited fires for the user's changes and not for setText, so this field needs
    // no guard.
    connect(abbreviation_, &QLineEdit::textEdited, this, &SnippetEditor::abbreviationEdited);
    // QPlainTextEdit has no signal for user edits alone: textChanged also fires for setPlainText,
    // and showing_ filters those calls out. Without it, showing a record would write it back to
    // the settings.
    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
        if (!showing_) emit textEdited(text_->toPlainText());
    });
    connect(delete_, &QToolButton::clicked, this, &SnippetEditor::deleteRequested);
}

// A keystroke that was stored comes back here already equal to the field, so nothing is set.
// Setting it regardless would move the caret and drop the undo history on each key. The change
// signal is emitted inside setPlainText, which is why raising the flag around the calls is enough.
void SnippetEditor::display(const Snippet& snippet) {
    const QString abbreviation = QString::fromStdString(snippet.abbreviation);
    const QString text = QString::fromStdString(snippet.text);
    showing_ = true;
    if (abbreviation_->text() != abbreviation) abbreviation_->setText(abbreviation);
    if (text_->toPlainText() != text) text_->setPlainText(text);
    showing_ = false;
}

// --------------------------------------------------------------------------- TextExpanderPane

QString TextExpanderPane::toggleText() { return QStringLiteral("Expand abbreviations as I type"); }

// The wording speaks about the key path in TextExpanderTool, so a change to what is kept or
// cleared there has to be matched here.
QString TextExpanderPane::privacyText() {
    return QStringLiteral(
        "To spot abbreviations, tocka keeps only the last few characters you typed in memory, and clears them on "
        "every other key, click or app switch. Nothing you type is saved or sent anywhere, and nothing is read in "
        "password fields. Snippets are stored on this computer.");
}

QString TextExpanderPane::emptyHintText() {
    return QStringLiteral(
        "No snippets yet. Add one, e.g. \";addr\" for your address. Starting an abbreviation with a symbol like ; "
        "keeps it from firing inside normal words.");
}

TextExpanderPane::TextExpanderPane(TextExpanderTool& tool, QWidget* parent)
    : TextExpanderPane(tool, InputMonitoringRow::desktopChecks(), parent) {}

// The checks are kept in a member because the row that uses them is made later, in refresh, with
// the first record that has the tool on.
TextExpanderPane::TextExpanderPane(TextExpanderTool& tool, InputMonitoringRow::Checks inputMonitoringChecks,
                                   QWidget* parent)
    : QWidget(parent), tool_(tool), inputMonitoringChecks_(std::move(inputMonitoringChecks)) {
    ToolSettings<TextExpanderSettings>& settings = tool_.settings;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    // The switch, what it reads, and (while on) what it needs.
    main_ = new Card(std::nullopt, this);
    main_->add(new Toggle(toggleText(), bindTool(settings, &TextExpanderSettings::enabled), main_));
    main_->add(new KeyboardPrivacyNote(privacyText(), main_));
    layout->addWidget(main_);

    auto* snippets = new Card(QStringLiteral("Snippets"), this);
    emptyHint_ = new NoteText(emptyHintText(), snippets);
    emptyHint_->setAccessibleName(emptyHintText());
    snippets->add(emptyHint_);
    // The rows have a container of their own, so rebuildRows can empty its layout without touching
    // the hint or the buttons.
    rows_ = new QWidget(snippets);
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(8);
    snippets->add(rows_);

    add_ = new QPushButton(SymbolIcon::icon("plus"), QStringLiteral("Add Snippet"), snippets);
    add_->setAccessibleName(QStringLiteral("Add Snippet"));
    import_ = new QPushButton(QStringLiteral("Import…"), snippets);
    import_->setAccessibleName(QStringLiteral("Import…"));
    export_ = new QPushButton(QStringLiteral("Export…"), snippets);
    export_->setAccessibleName(QStringLiteral("Export…"));
    auto* buttons = snippets->addRow({add_, import_, export_}, 1);
    buttons->setAlignment(Qt::AlignVCenter);
    // The button changes the settings and no widget; the new row comes through refresh.
    connect(add_, &QPushButton::clicked, this, [this] { tool_.addSnippet(); });
    // window() is asked at the click, not now: the pane can be made without a parent and put into
    // its window afterwards.
    connect(import_, &QPushButton::clicked, this, [this] { tool_.importSnippets(window()); });
    connect(export_, &QPushButton::clicked, this, [this] { tool_.exportSnippets(window()); });
    layout->addWidget(snippets);

    auto* placeholders = new Card(QStringLiteral("Placeholders"), this);
    auto* list = new QVBoxLayout;
    list->setSpacing(kPlaceholderRowSpacing);
    for (const PlaceholderRow& row : kPlaceholderRows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(kPlaceholderSpacing);
        auto* name = new QLabel(QString::fromUtf8(row.placeholder), placeholders);
        name->setTextFormat(Qt::PlainText);
        name->setFont(monospaced(font()));
        name->setFixedWidth(kPlaceholderWidth);
        name->setAccessibleName(name->text());
        // Lets the user copy a placeholder from the list.
        name->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* description = new QLabel(QString::fromUtf8(row.description), placeholders);
        description->setTextFormat(Qt::PlainText);
        QPalette palette = description->palette();
        palette.setColor(QPalette::WindowText, secondaryTextColor(palette));
        description->setPalette(palette);
        description->setAccessibleName(description->text());
        line->addWidget(name, 0, Qt::AlignVCenter);
        line->addWidget(description, 1, Qt::AlignVCenter);
        list->addLayout(line);
    }
    placeholders->add(list);
    layout->addWidget(placeholders);
    layout->addStretch();

    // Subscribed last, because refresh uses the hint, the export button and the rows' container
    // without a null check.
    settings.subscribe(this, [this](const TextExpanderSettings& record) { refresh(record); });
}

void TextExpanderPane::refresh(const TextExpanderSettings& record) {
    // The rows check the desktop as soon as they exist: they are made the first time they show.
    if (record.enabled && !accessibility_) {
        // The row's check holds the tool rather than the pane, so the tool has to outlive the row.
        TextExpanderTool* tool = &tool_;
        accessibility_ = new PermissionRow(
            QStringLiteral("Accessibility"),
            QStringLiteral("Lets tocka delete the abbreviation and paste the snippet in its place. Your clipboard is "
                           "put back right after."),
            [tool] { return tool->canPostKeys(); }, {}, main_);
        main_->add(accessibility_);
        inputMonitoring_ = new InputMonitoringRow(inputMonitoringChecks_, main_);
        main_->add(inputMonitoring_);
    }
    // Once made, the rows are hidden and shown again with the switch, not deleted; they are null
    // as long as no record had the tool on.
    if (accessibility_) accessibility_->setVisible(record.enabled);
    if (inputMonitoring_) inputMonitoring_->setVisible(record.enabled);

    emptyHint_->setVisible(record.snippets.empty());
    export_->setEnabled(!record.snippets.empty());
    // This has to come before the loop: it leaves one editor for each snippet, in the same order,
    // which is what makes editors_[i] valid for snippets[i].
    rebuildRows(record.snippets);
    for (std::size_t i = 0; i < record.snippets.size(); ++i) editors_[i]->display(record.snippets[i]);
}

// Empties the layout and fills it again in the record's order, reusing rows by id. With rows A, B,
// C and a record A, C, the row B and the old dividers go, while A and C return as the same
// widgets. When the ids already match, as after a keystroke, it returns before touching a widget.
void TextExpanderPane::rebuildRows(const std::vector<Snippet>& snippets) {
    // Passing both ends makes lists of different length compare unequal instead of reading past
    // the shorter one.
    const bool same = std::equal(editors_.begin(), editors_.end(), snippets.begin(), snippets.end(),
                                 [](const SnippetEditor* editor, const Snippet& s) { return editor->snippetID() == s.id; });
    if (same) return;
    // Rows whose snippet is still there keep their widgets (and the focus); the others go.
    std::vector<SnippetEditor*> kept;
    // takeAt gives up the layout item but not the widget, which stays a child of rows_; the widget
    // has to be read before the item is deleted.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        QWidget* widget = item->widget();
        delete item;
        if (auto* editor = qobject_cast<SnippetEditor*>(widget)) {
            const bool stays = std::any_of(snippets.begin(), snippets.end(),
                                           [&](const Snippet& s) { return s.id == editor->snippetID(); });
            if (stays) {
                kept.push_back(editor);
                continue;
            }
        }
        if (widget) {
            // Hidden at once, as the deletion waits for the event loop. It has to wait: a click on
            // a row's delete button can lead here while that row is still emitting its signal.
            widget->hide();
            widget->deleteLater();
        }
    }
    editors_.clear();
    for (const Snippet& snippet : snippets) {
        auto found = std::find_if(kept.begin(), kept.end(), [&](SnippetEditor* e) { return e->snippetID() == snippet.id; });
        SnippetEditor* editor = nullptr;
        if (found != kept.end()) {
            editor = *found;
            kept.erase(found); // a repeated id gets a row of its own
        } else {
            editor = new SnippetEditor(snippet, rows_);
            // The handlers take a copy of the id, since the record is gone by the time they run,
            // and not an index, which shifts when snippets are deleted or imported. Only new rows
            // are connected; connecting a reused one again would handle each edit twice.
            const std::string id = snippet.id;
            connect(editor, &SnippetEditor::abbreviationEdited, this,
                    [this, id](const QString& value) { setAbbreviation(id, value); });
            connect(editor, &SnippetEditor::textEdited, this, [this, id](const QString& value) { setText(id, value); });
            connect(editor, &SnippetEditor::deleteRequested, this, [this, id] { tool_.deleteSnippet(id); });
        }
        rowsLayout_->addWidget(editor);
        // Dividers are made anew each time, because the loop above discarded the old ones.
        auto* divider = new QFrame(rows_);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setEnabled(false);
        rowsLayout_->addWidget(divider);
        editors_.push_back(editor);
    }
    // Rows are left over when an id now repeats less often than before: with two rows for A and
    // one A in the record, both were kept and one was used.
    for (SnippetEditor* unused : kept) {
        unused->hide();
        unused->deleteLater();
    }
    rows_->setVisible(!snippets.empty());
}

// Finds the snippet by id when the edit arrives; an id that has gone changes nothing, and a
// repeated id changes in each of its entries. The text is stored as typed, spaces included.
void TextExpanderPane::setAbbreviation(const std::string& id, const QString& abbreviation) {
    tool_.settings.update([&](TextExpanderSettings& s) {
        for (Snippet& snippet : s.snippets)
            if (snippet.id == id) snippet.abbreviation = abbreviation.toStdString();
    });
}

void TextExpanderPane::setText(const std::string& id, const QString& text) {
    tool_.settings.update([&](TextExpanderSettings& s) {
        for (Snippet& snippet : s.snippets)
            if (snippet.id == id) snippet.text = text.toStdString();
    });
}

} // namespace tocka
