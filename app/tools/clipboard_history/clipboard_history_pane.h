#pragma once
// The clipboard history tool's settings page: the switch with its privacy note, "Open Clipboard
// History…" and the clear button; the two hot keys (with the row for pressing keys while plain
// paste has one); what the history keeps. The first time the page shows, the saved history is
// loaded so the clear button tells the truth.

#include <QWidget>

class QPushButton;

namespace tocka {

class ClearHistoryButton;
class HotKeyRecorder;
class PermissionRow;
class Card;
class ClipboardHistoryTool;
struct ClipboardHistorySettings;

class ClipboardHistoryPane : public QWidget {
    Q_OBJECT
public:
    static QString privacyText();

    explicit ClipboardHistoryPane(ClipboardHistoryTool& tool, QWidget* parent = nullptr);

    QPushButton* openButton() const { return open_; }
    ClearHistoryButton* clearButton() const { return clear_; }
    HotKeyRecorder* showRecorder() const { return showRecorder_; }
    HotKeyRecorder* plainPasteRecorder() const { return plainPasteRecorder_; }
    // Made the first time a plain-paste key is set while the page shows; hidden without one.
    PermissionRow* keysRow() const { return keysRow_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh(const ClipboardHistorySettings& value);

    ClipboardHistoryTool& tool_;
    Card* shortcuts_ = nullptr;
    QPushButton* open_ = nullptr;
    ClearHistoryButton* clear_ = nullptr;
    HotKeyRecorder* showRecorder_ = nullptr;
    HotKeyRecorder* plainPasteRecorder_ = nullptr;
    PermissionRow* keysRow_ = nullptr;
};

} // namespace tocka
