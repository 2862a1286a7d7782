#pragma once
// The MCP server's settings pane, in four cards: the switch, the port with its status and the
// note on who may connect; the token (masked unless "Show" is on) with "New Token"; ready-made
// client set-ups to copy (only once a token exists; the token in them masked like the token row,
// while "Copy" copies the full text); and the six tools with the Screen Recording row and the
// last call. It acts only through the tool's setEnabled, setPort and newToken.

#include <cstdint>
#include <optional>

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tocka {

class Card;
class Clipboard;
class CopySnippet;
class MCPServerTool;
class NoteText;
class PermissionRow;
class Toggle;

class MCPServerPane final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPortFieldWidth = 80;
    static constexpr int kMaskLength = 24;

    // `clipboard`: where "Copy" copies to; null: the desktop clipboard.
    explicit MCPServerPane(MCPServerTool& tool, Clipboard* clipboard = nullptr, QWidget* parent = nullptr);

    // The port field's text read as a decimal integer: an optional sign, then digits only; none
    // for anything else (spaces included) or a value beyond 64 bits.
    static std::optional<std::int64_t> parsePort(const QString& text);
    // The port field's "Apply": setPort with a number in range, else the stored port back in the
    // field.
    void applyPort();

    // The token as shown: in clear, or 24 bullets.
    static QString maskedToken();
    // `text` with every occurrence of `token` masked.
    static QString masked(const QString& text, const QString& token);
    // "Last call: <tool> at <time of day in the locale's style, with seconds>".
    static QString lastCallText(const std::string& tool, const QTime& time);

private:
    void refresh();
    void rebuildSnippets();

    MCPServerTool& tool_;
    Clipboard* clipboard_;
    bool showToken_ = false;
    // What the snippets were built from, so they are rebuilt only when it changes.
    QString snippetsKey_;

    Toggle* runSwitch_ = nullptr;
    QLineEdit* portField_ = nullptr;
    QPushButton* apply_ = nullptr;
    QLabel* statusIcon_ = nullptr;
    QLabel* statusText_ = nullptr;
    QWidget* tokenRow_ = nullptr;
    QLabel* tokenText_ = nullptr;
    QPushButton* showHide_ = nullptr;
    QPushButton* newToken_ = nullptr;
    NoteText* tokenHint_ = nullptr;
    NoteText* tokenPlace_ = nullptr;
    Card* clientsCard_ = nullptr;
    QVBoxLayout* snippetsBox_ = nullptr;
    PermissionRow* screenRow_ = nullptr;
    NoteText* screenNote_ = nullptr;
    NoteText* lastCall_ = nullptr;
};

} // namespace tocka
