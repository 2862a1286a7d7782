#pragma once
// The text expander's settings page: the on/off toggle with a privacy note (and, while on, what
// the expander needs from the desktop), the snippets edited in place with Add, Import and
// Export, and the list of placeholders. Every edit goes straight into the tool's settings (each
// keystroke is stored and rebuilds the matcher); there is no save or cancel. Nothing is
// validated: empty or duplicate abbreviations stay as typed.

#include <string>
#include <vector>

#include <QWidget>

#include "app/settings/controls/input_monitoring_row.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tocka {

class Card;
class NoteText;
class PermissionRow;
class TextExpanderTool;
struct Snippet;
struct TextExpanderSettings;

// One snippet's row: the abbreviation field, the text editor and a delete button. It shows the
// snippet it is given and reports edits; it never stores anything itself.
class SnippetEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAbbreviationWidth = 130;
    static constexpr int kTextMinimumHeight = 46;
    static constexpr int kTextMaximumHeight = 110;
    static constexpr int kSpacing = 10;

    explicit SnippetEditor(const Snippet& snippet, QWidget* parent = nullptr);

    const std::string& snippetID() const { return id_; }
    // Shows the snippet's texts where they differ from what the fields hold (the caret stays
    // where it is in a field that already holds them).
    void display(const Snippet& snippet);

    QLineEdit* abbreviationField() const { return abbreviation_; }
    QPlainTextEdit* textEditor() const { return text_; }
    QToolButton* deleteButton() const { return delete_; }

signals:
    void abbreviationEdited(const QString& abbreviation);
    void textEdited(const QString& text);
    void deleteRequested();

private:
    std::string id_;
    QLineEdit* abbreviation_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QToolButton* delete_ = nullptr;
    bool showing_ = false;
};

class TextExpanderPane : public QWidget {
    Q_OBJECT
public:
    static QString toggleText();
    static QString privacyText();
    static QString emptyHintText();

    // The desktop rows check the running desktop.
    explicit TextExpanderPane(TextExpanderTool& tool, QWidget* parent = nullptr);
    TextExpanderPane(TextExpanderTool& tool, InputMonitoringRow::Checks inputMonitoringChecks,
                     QWidget* parent = nullptr);

    // Shown only while the tool is on; none until it was first on while the page showed.
    PermissionRow* accessibilityRow() const { return accessibility_; }
    NoteText* emptyHint() const { return emptyHint_; }
    const std::vector<SnippetEditor*>& editors() const { return editors_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* exportButton() const { return export_; }

private:
    void refresh(const TextExpanderSettings& record);
    // Makes the rows anew when the snippets (by id, in order) are not the ones shown.
    void rebuildRows(const std::vector<Snippet>& snippets);
    void setAbbreviation(const std::string& id, const QString& abbreviation);
    void setText(const std::string& id, const QString& text);

    TextExpanderTool& tool_;
    const InputMonitoringRow::Checks inputMonitoringChecks_;
    Card* main_ = nullptr;
    PermissionRow* accessibility_ = nullptr;
    InputMonitoringRow* inputMonitoring_ = nullptr;
    NoteText* emptyHint_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<SnippetEditor*> editors_;
    QPushButton* add_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* export_ = nullptr;
};

} // namespace tocka
