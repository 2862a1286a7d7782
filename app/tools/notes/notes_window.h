#pragma once
// The Notes & Tasks window's content: today's date with the Export menu, the note editor, the
// task count, the field that adds a task and the list of tasks, each a row with its check
// button, its title field, a marker (recurring or carried over) and a delete button. A task is
// dragged to a new place by its check button or its row's margins, or moved up or down with
// Alt+Up and Alt+Down in its row. A failed write or export is said
// under the header until a write works. The view reads the tool's shown day and changes it only
// through the tool; all text is plain text.

#include <optional>
#include <utility>
#include <vector>

#include <QPoint>
#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QPlainTextEdit;
class QPushButton;

namespace tocka {

class NoteText;
class NotesTool;

class NotesWindow : public QWidget {
    Q_OBJECT
public:
    explicit NotesWindow(NotesTool& tool, QWidget* parent = nullptr);
    ~NotesWindow() override;

    QString countText() const;
    QString problemText() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void rebuildRows();
    void addFromField();
    // The row `watched` is or lies in.
    std::optional<std::size_t> rowOf(const QObject* watched) const;
    // Where a drop at `y` in the rows' host goes: before the row of that offset, or last.
    std::size_t dropOffset(int y) const;
    void dragRow(std::size_t row);

    NotesTool& tool_;
    QLabel* date_ = nullptr;
    NoteText* problem_ = nullptr;
    QString exportProblem_;
    QPlainTextEdit* editor_ = nullptr;
    NoteText* count_ = nullptr;
    QLineEdit* newTask_ = nullptr;
    QPushButton* add_ = nullptr;
    QScrollArea* list_ = nullptr;
    QWidget* rowsHost_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    std::vector<QWidget*> rowWidgets_;
    std::optional<std::size_t> focusRow_;
    QFrame* dropMark_ = nullptr;
    std::optional<std::pair<std::size_t, QPoint>> pressAt_; // a row pressed where it can be dragged
    std::optional<std::pair<std::size_t, std::size_t>> pendingMove_;
    QString shownStructure_;
};

} // namespace tocka
