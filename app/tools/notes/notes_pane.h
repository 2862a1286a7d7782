#pragma once
// The Notes & Tasks page: where the notes live, the window and the folder; whether unfinished
// tasks carry over; the recurring tasks with a row to add one; the two Markdown exports, whose
// failure is said under their buttons.

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tocka {

class NoteText;
class NotesTool;

class NotesPane : public QWidget {
    Q_OBJECT
public:
    explicit NotesPane(NotesTool& tool, QWidget* parent = nullptr);

    // "One plain-text note and a task list per day, saved as files in <folder> on this computer."
    QString introText() const;
    QString messageText() const;

private:
    void rebuildRecurring();
    void addRecurring();
    void runExport(bool allDays);
    void setMessage(const QString& text, bool failure);

    NotesTool& tool_;
    QVBoxLayout* recurringRows_ = nullptr;
    QLineEdit* title_ = nullptr;
    QComboBox* rule_ = nullptr;
    QPushButton* add_ = nullptr;
    NoteText* message_ = nullptr;
    NoteText* intro_ = nullptr;
};

} // namespace tocka
