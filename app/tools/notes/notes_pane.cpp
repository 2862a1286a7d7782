/*
 * Lays out the notes settings as two cards and passes what the user does there on to the tool. The
 * recurring rows are not edited in place: adding or removing a task changes the tool's settings,
 * and the subscription to them rebuilds the whole list. One message line under the export buttons
 * serves both the exports and a folder that could not be shown, each new message replacing the
 * last.
 */
#include "app/tools/notes/notes_pane.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/settings/controls/binding.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/text_button.h"
#include "app/settings/controls/toggle.h"
#include "app/tools/notes/notes_tool.h"

namespace tocka {

namespace {

// True for empty text too. It only decides whether Add is enabled; the tool trims the title itself
// and drops an empty one.
bool notesPaneBlank(const QString& text) {
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) return false;
    return true;
}

// The order here is the order in the combo box, and addRecurring() turns the chosen index back
// into a rule by calling this again. Index 0 is daily, 1 is weekdays, and 2 to 8 are weekly on
// days 1 to 7, so index 4 gives weekly(3).
std::vector<TaskRecurrence> notesPaneRules() {
    std::vector<TaskRecurrence> rules{TaskRecurrence::daily(), TaskRecurrence::weekdays()};
    for (int day = 1; day <= 7; ++day) rules.push_back(TaskRecurrence::weekly(day));
    return rules;
}

} // namespace

NotesPane::NotesPane(NotesTool& tool, QWidget* parent) : QWidget(parent), tool_(tool) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto* today = new Card(QStringLiteral("Today"), this);
    intro_ = new NoteText(introText(), today);
    intro_->setAccessibleName(introText());
    today->add(intro_);
    auto* open = makeTextButton(QStringLiteral("Open Notes & Tasks"), today);
    auto* reveal = makeTextButton(QStringLiteral("Show in Files"), today);
    today->addRow({open, reveal}, -1)->addStretch();
    connect(open, &QPushButton::clicked, this, [this] { tool_.openWindow(); });
    connect(reveal, &QPushButton::clicked, this, [this] {
        if (!tool_.revealFolder())
            setMessage(QStringLiteral("Could not show the notes folder: no file manager answered."), true);
    });
    layout->addWidget(today);

    auto* repeat = new Card(QStringLiteral("Carry over and repeat"), this);
    repeat->add(new Toggle(QStringLiteral("Carry unfinished tasks to the next day"),
                           bindTool(tool_.settings, &NotesSettings::carryOver), repeat));
    auto* heading = new QLabel(QStringLiteral("Recurring tasks"), repeat);
    QFont semibold = calloutFont(font());
    semibold.setWeight(QFont::DemiBold);
    heading->setFont(semibold);
    repeat->add(heading);
    recurringRows_ = new QVBoxLayout;
    recurringRows_->setSpacing(6);
    repeat->add(recurringRows_);

    title_ = new QLineEdit(repeat);
    title_->setPlaceholderText(QStringLiteral("New recurring task"));
    title_->setAccessibleName(QStringLiteral("New recurring task"));
    rule_ = new QComboBox(repeat);
    rule_->setFixedWidth(150);
    rule_->setAccessibleName(QStringLiteral("Repeats"));
    for (const TaskRecurrence& rule : notesPaneRules()) rule_->addItem(QString::fromStdString(rule.label()));
    add_ = makeTextButton(QStringLiteral("Add"), repeat);
    // The field starts empty and has sent no textChanged yet, so the button is disabled by hand.
    add_->setEnabled(false);
    repeat->addRow({title_, rule_, add_}, 0);
    connect(title_, &QLineEdit::textChanged, this, [this](const QString& text) { add_->setEnabled(!notesPaneBlank(text)); });
    connect(add_, &QPushButton::clicked, this, [this] { addRecurring(); });

    auto* exportToday = makeTextButton(QStringLiteral("Export today as Markdown\u2026"), repeat);
    auto* exportAll = makeTextButton(QStringLiteral("Export all days\u2026"), repeat);
    repeat->addRow({exportToday, exportAll}, -1)->addStretch();
    connect(exportToday, &QPushButton::clicked, this, [this] { runExport(false); });
    connect(exportAll, &QPushButton::clicked, this, [this] { runExport(true); });
    message_ = new NoteText(QString(), repeat);
    message_->hide();
    repeat->add(message_);
    layout->addWidget(repeat);
    layout->addStretch();

    rebuildRecurring();
    // Also how the list follows addRecurring() and the delete buttons, neither of which touches
    // the rows itself.
    tool_.settings.subscribeCoalesced(this, [this] { rebuildRecurring(); });
}

QString NotesPane::introText() const {
    return QStringLiteral("One plain-text note and a task list per day, saved as files in ") + tool_.folderForDisplay() +
           QStringLiteral(" on this computer.");
}

// Asks isHidden(), not isVisible(): the latter is also false while the page is off screen, and a
// message that is set would then read as empty.
QString NotesPane::messageText() const { return message_->isHidden() ? QString() : message_->text(); }

// An empty text hides the line, so a good export also clears an earlier failure.
void NotesPane::setMessage(const QString& text, bool failure) {
    message_->setText(text);
    message_->setAccessibleName(text);
    message_->setTone(failure ? NoteText::Tone::error : NoteText::Tone::secondary);
    message_->setVisible(!text.isEmpty());
}

// Empties the list from the inside out. Each row is a nested layout, and deleting a layout leaves
// its widgets alive on the pane, so they are taken out and deleted first.
void NotesPane::rebuildRecurring() {
    while (QLayoutItem* item = recurringRows_->takeAt(0)) {
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* inner = row->takeAt(0)) {
                // Deletion is deferred, so a widget still handling an event is not destroyed under
                // it.
                if (QWidget* widget = inner->widget()) widget->deleteLater();
                delete inner;
            }
        }
        // A layout is its own item, so this also deletes the row's layout.
        delete item;
    }
    for (const RecurringTask& task : tool_.settings.value().recurring) {
        auto* row = new QHBoxLayout;
        auto* icon = new QLabel(this);
        icon->setPixmap(SymbolIcon::icon("repeat", secondaryTextColor(palette())).pixmap(QSize(14, 14), devicePixelRatioF()));
        auto* title = makePlainLabel(QString::fromStdString(task.title), this);
        auto* label = new NoteText(QString::fromStdString(task.rule.label()), this);
        label->setWordWrap(false);
        auto* remove = new QToolButton(this);
        remove->setAutoRaise(true);
        remove->setIcon(SymbolIcon::icon("trash"));
        remove->setAccessibleName(QStringLiteral("Delete ") + QString::fromStdString(task.title));
        // The button remembers the task's id, not its position, so a list that changed meanwhile
        // cannot make it remove another task.
        const Uuid id = task.id;
        connect(remove, &QToolButton::clicked, this, [this, id] {
            // Queued, so the click is over before the removal changes the settings and this row is
            // torn down.
            QMetaObject::invokeMethod(this, [this, id] { tool_.removeRecurring(id); }, Qt::QueuedConnection);
        });
        row->addWidget(icon);
        row->addWidget(title);
        row->addWidget(label);
        row->addStretch();
        row->addWidget(remove);
        recurringRows_->addLayout(row);
    }
}

void NotesPane::addRecurring() {
    const std::vector<TaskRecurrence> rules = notesPaneRules();
    // With nothing chosen the index is -1; clamping makes it 0, daily, and keeps the lookup in
    // range.
    const int index = std::clamp(rule_->currentIndex(), 0, int(rules.size()) - 1);
    tool_.addRecurring(title_->text().toStdString(), rules[std::size_t(index)]);
    // Clearing the field also disables Add again, through textChanged.
    title_->clear();
}

// The tool returns an empty text both for a finished export and for a cancelled one; either way
// the message line is hidden.
void NotesPane::runExport(bool allDays) {
    const QString problem = tool_.exportMarkdown(allDays, window());
    setMessage(problem, !problem.isEmpty());
}

} // namespace tocka
