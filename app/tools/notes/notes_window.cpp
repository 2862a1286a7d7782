/*
 * Shows the day held by NotesTool as an editable note and a task list, and passes edits straight
 * back to the tool, which owns the data and the writing. Control runs in a loop: an edit calls the
 * tool, its changed signal runs refresh(), and the rows are rebuilt only when the day, the task
 * order or a done state differs. The editor's text is loaded at construction, on a day change or
 * on showing, always with its signals blocked so that loading does not count as typing. One event
 * filter on the row host, the rows and their children handles dragging and the keyboard
 * reordering.
 */
#include "app/tools/notes/notes_window.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/settings/controls/brand_colors.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/tools/notes/notes_tool.h"
#include "render/share/card_style.h"

namespace tocka {

namespace {

// What a dragged task row carries: its place in the list, for this window only.
constexpr char kNotesRowMime[] = "application/x-tocka-task-row";

// A flat button showing only a symbol, named for assistive technology.
QToolButton* notesSymbolButton(const char* symbol, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(SymbolIcon::icon(symbol));
    button->setIconSize(QSize(16, 16));
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// Spaces and tabs only count as empty for the Add button.
bool notesBlankField(const QString& text) {
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) return false;
    // Empty text skips the loop and counts as blank too.
    return true;
}

// One task: check button, title field, marker, delete button.
class NotesTaskRow : public QWidget {
public:
    // The row is a snapshot of the task: it copies what it shows and is replaced, not updated,
    // when the list changes. Its connections use the row as context, so they end with it.
    NotesTaskRow(NotesTool& tool, const FocusTask& task, QWidget* parent) : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 2, 4, 2);
        layout->setSpacing(8);
        const QString title = QString::fromStdString(task.title);
        auto* check = notesSymbolButton(task.done ? "checkmark.circle.fill" : "circle", this);
        if (task.done) check->setIcon(SymbolIcon::icon("checkmark.circle.fill", brandMint()));
        check->setAccessibleName(QStringLiteral("Mark ") + title + (task.done ? QStringLiteral(" not done") : QStringLiteral(" done")));
        layout->addWidget(check);
        auto* field = new QLineEdit(title, this);
        field->setFrame(false);
        field->setPlaceholderText(QStringLiteral("Task"));
        field->setAccessibleName(QStringLiteral("Task"));
        if (task.done) {
            QFont struck = field->font();
            struck.setStrikeOut(true);
            field->setFont(struck);
            QPalette secondary = field->palette();
            secondary.setColor(QPalette::Text, secondaryTextColor(secondary));
            field->setPalette(secondary);
        }
        layout->addWidget(field, 1);
        // A task with both ids gets only the recurring marker, since recurringID is tested first.
        if (task.recurringID || task.carriedFromID) {
            auto* marker = new QLabel(this);
            const bool recurring = task.recurringID.has_value();
            marker->setPixmap(SymbolIcon::icon(recurring ? "repeat" : "arrow.uturn.right", secondaryTextColor(palette()))
                                  .pixmap(QSize(14, 14), devicePixelRatioF()));
            const QString help = recurring ? QStringLiteral("Recurring task") : QStringLiteral("Carried over from an earlier day");
            marker->setToolTip(help);
            marker->setAccessibleName(help);
            layout->addWidget(marker);
        }
        auto* remove = notesSymbolButton("trash", this);
        remove->setAccessibleName(QStringLiteral("Delete ") + title);
        layout->addWidget(remove);

        // The id is copied because `task` refers into the tool's list, which may change while this
        // row still exists.
        const Uuid id = task.id;
        NotesTool* owner = &tool;
        connect(check, &QToolButton::clicked, this, [owner, id] { owner->toggleTask(id); });
        // textEdited fires for the user's typing only, so each key renames the task. The rename
        // leaves this row in place, because refresh() does not compare titles, and the cursor
        // stays where it is.
        connect(field, &QLineEdit::textEdited, this,
                [owner, id](const QString& text) { owner->renameTask(id, text.toStdString()); });
        connect(field, &QLineEdit::returnPressed, this,
                [owner, id, field] { owner->renameTask(id, field->text().toStdString()); });
        // Deleting rebuilds the list: leave the event first.
        connect(remove, &QToolButton::clicked, this,
                [owner, id] { QMetaObject::invokeMethod(owner, [owner, id] { owner->deleteTask(id); }, Qt::QueuedConnection); });
    }
};

} // namespace

// The tool is kept by reference and is used up to the destructor, so it must outlive the window.
NotesWindow::NotesWindow(NotesTool& tool, QWidget* parent) : QWidget(parent), tool_(tool) {
    setMinimumSize(380, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    date_ = new QLabel(this);
    date_->setTextFormat(Qt::PlainText);
    date_->setFont(cardFont(18, CardWeight::bold));
    header->addWidget(date_);
    header->addStretch();
    auto* exportButton = new QToolButton(this);
    exportButton->setText(QStringLiteral("Export"));
    exportButton->setAccessibleName(QStringLiteral("Export"));
    exportButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(exportButton);
    QAction* today = menu->addAction(QStringLiteral("Today as Markdown\u2026"));
    QAction* all = menu->addAction(QStringLiteral("All days as Markdown\u2026"));
    exportButton->setMenu(menu);
    header->addWidget(exportButton);
    layout->addLayout(header);
    auto runExport = [this](bool allDays) {
        // The result replaces the previous one, so a successful or cancelled export, which returns
        // an empty message, clears an earlier export error. It is kept in a member because
        // refresh() sets the label again on each change.
        exportProblem_ = tool_.exportMarkdown(allDays, this);
        refresh();
    };
    connect(today, &QAction::triggered, this, [runExport] { runExport(false); });
    connect(all, &QAction::triggered, this, [runExport] { runExport(true); });

    problem_ = new NoteText(QString(), this, NoteText::Tone::error);
    problem_->hide();
    layout->addWidget(problem_);

    auto* noteLabel = new QLabel(QStringLiteral("Note"), this);
    noteLabel->setFont(headlineFont(font()));
    layout->addWidget(noteLabel);
    editor_ = new QPlainTextEdit(this);
    editor_->setMinimumHeight(120);
    editor_->setAccessibleName(QStringLiteral("Today's note"));
    // Tab leaves the editor for the next control instead of inserting a tab character, so the
    // keyboard can reach the tasks.
    editor_->setTabChangesFocus(true);
    layout->addWidget(editor_, 1);
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] { tool_.setText(editor_->toPlainText().toStdString()); });

    auto* tasksHeader = new QHBoxLayout;
    auto* tasksLabel = new QLabel(QStringLiteral("Tasks"), this);
    tasksLabel->setFont(headlineFont(font()));
    tasksHeader->addWidget(tasksLabel);
    tasksHeader->addStretch();
    count_ = new NoteText(QString(), this);
    count_->setWordWrap(false);
    tasksHeader->addWidget(count_);
    layout->addLayout(tasksHeader);

    auto* addRow = new QHBoxLayout;
    newTask_ = new QLineEdit(this);
    newTask_->setPlaceholderText(QStringLiteral("Add a task"));
    newTask_->setAccessibleName(QStringLiteral("Add a task"));
    add_ = new QPushButton(QStringLiteral("Add"), this);
    // textChanged does not fire for a field that starts out empty, so the button's first state is
    // set by hand.
    add_->setEnabled(false);
    addRow->addWidget(newTask_, 1);
    addRow->addWidget(add_);
    layout->addLayout(addRow);
    connect(newTask_, &QLineEdit::textChanged, this, [this](const QString& text) { add_->setEnabled(!notesBlankField(text)); });
    connect(newTask_, &QLineEdit::returnPressed, this, [this] { addFromField(); });
    connect(add_, &QPushButton::clicked, this, [this] { addFromField(); });

    list_ = new QScrollArea(this);
    list_->setMinimumHeight(160);
    list_->setWidgetResizable(true);
    list_->setAccessibleName(QStringLiteral("Tasks"));
    rowsHost_ = new QWidget(list_);
    rowsHost_->setAcceptDrops(true);
    rowsHost_->installEventFilter(this);
    // The mark is a child of the row host but not in its layout, so it can be placed freely
    // between rows without shifting them.
    dropMark_ = new QFrame(rowsHost_);
    dropMark_->setFrameShape(QFrame::NoFrame);
    dropMark_->setAutoFillBackground(true);
    dropMark_->setBackgroundRole(QPalette::Highlight);
    dropMark_->hide();
    rows_ = new QVBoxLayout(rowsHost_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    // This stretch stays the last item and keeps a short list at the top. rebuildRows() relies on
    // it when it inserts at count() - 1.
    rows_->addStretch();
    list_->setWidget(rowsHost_);
    layout->addWidget(list_, 2);

    // This refreshes everything but the editor. Typing itself leads to changed, and setting the
    // text again here would reset the cursor and the undo history on each key.
    connect(&tool_, &NotesTool::changed, this, [this] { refresh(); });
    connect(&tool_, &NotesTool::dayChanged, this, [this] {
        const QSignalBlocker block(editor_);
        editor_->setPlainText(QString::fromStdString(tool_.note().text));
    });
    {
        // textChanged is already connected to setText(), so without the blocker this first fill
        // would reach the tool as an edit.
        const QSignalBlocker block(editor_);
        editor_->setPlainText(QString::fromStdString(tool_.note().text));
    }
    refresh();
}

// Typing may still be waiting for its delayed write, so it is written before the window goes away.
NotesWindow::~NotesWindow() { tool_.saveNow(); }

void NotesWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The tool moves to today first, so the comparison below sees the note that is to be shown.
    tool_.load();
    const QString text = QString::fromStdString(tool_.note().text);
    // setPlainText() drops the cursor position and undo history, so the text is set only when it
    // differs, for example not after merely hiding and showing the window on the same day.
    if (editor_->toPlainText() != text) {
        const QSignalBlocker block(editor_);
        editor_->setPlainText(text);
    }
    refresh();
}

// Accepts a row or anything inside one. The row host and objects that are not widgets give
// nullopt.
std::optional<std::size_t> NotesWindow::rowOf(const QObject* watched) const {
    const auto* widget = qobject_cast<const QWidget*>(watched);
    for (std::size_t row = 0; widget && row < rowWidgets_.size(); ++row)
        if (rowWidgets_[row] == widget || rowWidgets_[row]->isAncestorOf(widget)) return row;
    return std::nullopt;
}

// Returns the gap to drop into, from 0 (before the first row) to the row count (after the last),
// by counting the row centres above y. With three rows 30 pixels high the centres are 14, 44 and
// 74, so y = 50 gives 2, the gap between the second and third rows.
std::size_t NotesWindow::dropOffset(int y) const {
    std::size_t offset = 0;
    while (offset < rowWidgets_.size() && y > rowWidgets_[offset]->geometry().center().y()) ++offset;
    return offset;
}

// Runs a whole drag and returns when it ends. `row` must be a valid index. The Drop case of
// eventFilter() runs inside exec() and leaves its result in pendingMove_.
void NotesWindow::dragRow(std::size_t row) {
    QWidget* source = rowWidgets_[row];
    // A button that holds the mouse is released first, so that it does not stay pressed or count
    // the end of the drag as a click.
    if (auto* button = qobject_cast<QToolButton*>(QWidget::mouseGrabber())) button->setDown(false);
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(kNotesRowMime), QByteArray::number(qulonglong(row)));
    auto* drag = new QDrag(source);
    drag->setMimeData(mime);
    drag->setPixmap(source->grab());
    drag->setHotSpot(source->mapFromGlobal(QCursor::pos()));
    // Cleared before exec(), so a drag that is cancelled or dropped elsewhere leaves nothing to
    // apply.
    pendingMove_.reset();
    drag->exec(Qt::MoveAction);
    dropMark_->hide();
    // Applied once the drag is over: moving rebuilds the rows, the dragged one among them.
    if (pendingMove_) {
        const auto [from, to] = *pendingMove_;
        pendingMove_.reset();
        QMetaObject::invokeMethod(this, [this, from, to] { tool_.moveTask(from, to); }, Qt::QueuedConnection);
    }
}

bool NotesWindow::eventFilter(QObject* watched, QEvent* event) {
    // A row is dragged by its check button or its own margins to a new place in the list.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const auto row = rowOf(watched);
        // The handle is the row itself or a tool button in it, the delete button included. Title
        // fields are left out, so dragging in them still selects text.
        const bool handle = watched == (row ? rowWidgets_[*row] : nullptr) || qobject_cast<QToolButton*>(watched);
        if (mouse->button() == Qt::LeftButton && row && handle) pressAt_ = {*row, mouse->globalPosition().toPoint()};
        else pressAt_.reset();
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The drag starts only once the pointer has moved the platform's drag distance from the
        // press, so a slightly unsteady click still works as a click.
        if (pressAt_ && (mouse->buttons() & Qt::LeftButton) &&
            (mouse->globalPosition().toPoint() - pressAt_->second).manhattanLength() >= QApplication::startDragDistance()) {
            const std::size_t row = pressAt_->first;
            // Cleared before dragRow(), whose exec() handles further events while it runs, so that
            // they cannot start a second drag.
            pressAt_.reset();
            if (row < rowWidgets_.size()) dragRow(row);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: pressAt_.reset(); break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        // Only the host handles drops, so the position below is in its coordinates, the same ones
        // the rows' geometry uses.
        if (watched != rowsHost_) break;
        auto* drop = static_cast<QDropEvent*>(event);
        // source() is null for a drag from another application, and the ancestor test turns away
        // rows of another window, where the row number would refer to a different list.
        const bool ours = drop->mimeData()->hasFormat(QLatin1String(kNotesRowMime)) && drop->source() &&
                          isAncestorOf(qobject_cast<QWidget*>(drop->source()));
        if (!ours) {
            drop->ignore();
            return true;
        }
        const std::size_t offset = dropOffset(drop->position().toPoint().y());
        if (event->type() == QEvent::Drop) {
            bool read = false;
            const std::size_t from = drop->mimeData()->data(QLatin1String(kNotesRowMime)).toULongLong(&read);
            // Taken out, then put in before the row that was at `offset`.
            const std::size_t to = offset > from ? offset - 1 : offset;
            if (read && from < rowWidgets_.size() && to != from) pendingMove_ = std::make_pair(from, to);
            dropMark_->hide();
        } else {
            // The line lies on the top edge of the row after the gap, or just below the last row
            // when the gap is at the end. QRect::bottom() is the last pixel inside, hence the + 1.
            const int y = offset < rowWidgets_.size() ? rowWidgets_[offset]->geometry().top()
                                                      : (rowWidgets_.empty() ? 0 : rowWidgets_.back()->geometry().bottom() + 1);
            dropMark_->setGeometry(0, std::max(0, y - 1), rowsHost_->width(), 2);
            dropMark_->raise();
            dropMark_->show();
        }
        // Enter and move events must be accepted as well, or Qt would not deliver the drop.
        drop->setDropAction(Qt::MoveAction);
        drop->accept();
        return true;
    }
    case QEvent::DragLeave:
        if (watched == rowsHost_) dropMark_->hide();
        break;
    default: break;
    }
    // Alt+Up and Alt+Down move the task whose row has the focus: the keyboard's way to reorder.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::AltModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            const std::size_t count = tool_.note().tasks.size();
            for (std::size_t row = 0; row < rowWidgets_.size() && row < count; ++row) {
                if (!rowWidgets_[row]->isAncestorOf(qobject_cast<QWidget*>(watched))) continue;
                // Signed, so that going up from row 0 gives -1 and fails the range check instead
                // of wrapping round.
                const long to = key->key() == Qt::Key_Up ? long(row) - 1 : long(row) + 1;
                if (to >= 0 && std::size_t(to) < count) {
                    // Set before the move, because the rebuild that follows it reads focusRow_ to
                    // put the focus back on the moved task.
                    focusRow_ = std::size_t(to);
                    tool_.moveTask(row, std::size_t(to));
                }
                // The key is consumed even at either end of the list, where nothing moves.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Both Return and the Add button end here. Clearing the field also disables the button through
// textChanged, and the focus returns to the field so that several tasks can be typed in a row.
void NotesWindow::addFromField() {
    tool_.addTask(newTask_->text().toStdString());
    newTask_->clear();
    newTask_->setFocus();
}

void NotesWindow::rebuildRows() {
    // The remembered press holds a row number, which may mean another task after the rebuild.
    pressAt_.reset();
    // A rebuild can run inside a click on one of these rows, as when a task is toggled, so they
    // are deleted only after that event has returned.
    for (QWidget* row : rowWidgets_) row->deleteLater();
    rowWidgets_.clear();
    for (const FocusTask& task : tool_.note().tasks) {
        auto* row = new NotesTaskRow(tool_, task, rowsHost_);
        rows_->insertWidget(rows_->count() - 1, row);
        row->installEventFilter(this);
        // Mouse and key events go to the child under the pointer or with the focus, so a filter on
        // the row alone would miss those its children handle.
        for (QWidget* child : row->findChildren<QWidget*>()) child->installEventFilter(this);
        rowWidgets_.push_back(row);
    }
    // The focus goes to the title field. The request is used once and dropped even if the row no
    // longer exists, so a later rebuild does not take the focus.
    if (focusRow_ && *focusRow_ < rowWidgets_.size())
        if (auto* field = rowWidgets_[*focusRow_]->findChild<QLineEdit*>()) field->setFocus();
    focusRow_.reset();
}

void NotesWindow::refresh() {
    date_->setText(QString::fromStdString(notesHeaderDate(tool_.currentDate(), *tool_.calendar())));
    const DayNote& note = tool_.note();

    // A fingerprint of what needs new rows: the day, then each task's id with x for done or o for
    // open. Ticking the second of two open tasks turns id1 o id2 o into id1 o id2 x and rebuilds.
    // Titles are left out on purpose of typing: a rename would otherwise destroy the field being
    // edited.
    QString structure = QString::fromStdString(note.day);
    for (const FocusTask& task : note.tasks)
        structure += QString::fromStdString(task.id.text()) + (task.done ? QLatin1Char('x') : QLatin1Char('o'));
    if (structure != shownStructure_) {
        shownStructure_ = structure;
        rebuildRows();
    }

    const std::size_t open = note.openTasks().size();
    // With 3 of 5 tasks open this reads "3 to do", with none open "All done", and an empty list
    // hides the label.
    const QString count = note.tasks.empty() ? QString()
                          : open > 0         ? QStringLiteral("%1 to do").arg(open)
                                             : QStringLiteral("All done");
    count_->setText(count);
    count_->setAccessibleName(count);
    count_->setVisible(!count.isEmpty());

    // A failed save takes precedence. The export message is kept and shows again once saving
    // works.
    const QString problem = !tool_.saveProblem().isEmpty() ? tool_.saveProblem() : exportProblem_;
    problem_->setText(problem);
    problem_->setAccessibleName(problem);
    problem_->setVisible(!problem.isEmpty());
}

// isHidden() reflects the label's own state, not whether the window is on screen, so the text can
// be read before the window is shown.
QString NotesWindow::countText() const { return count_->isHidden() ? QString() : count_->text(); }
QString NotesWindow::problemText() const { return problem_->isHidden() ? QString() : problem_->text(); }

} // namespace tocka
