#pragma once
// The modes tool's page in the settings window: the card "Modes" (the dashboard and "Open as a
// window") and the card "Edit modes" (a row per mode that opens its editor, and "Add a mode").
// At most one row is open; opening one closes the other, and "Add a mode" opens the new mode's
// row. The page keeps no modes of its own and follows the tool while it is open.

#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace tocka {

class ModeEditor;
class ModesDashboard;
class ModesTool;

// The header of a mode's row: a disclosure chevron, the mode's symbol and its name (cut short
// with "…" when it does not fit). Checked while the row is open.
class ModeRowHeader : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 28;
    static constexpr int kChevronSize = 10;
    static constexpr int kSymbolSize = 16;
    static constexpr int kGap = 8;

    explicit ModeRowHeader(QWidget* parent = nullptr);
    void setSymbol(const std::string& symbol);
    const std::string& symbol() const { return symbol_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    std::string symbol_;
};

class ModesPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEditorIndent = 22;
    static constexpr int kEditorTopPadding = 6;

    explicit ModesPane(ModesTool& tool, QWidget* parent = nullptr);

    ModesDashboard* dashboard() const { return dashboard_; }
    QPushButton* openWindowButton() const { return openWindow_; }
    QPushButton* addButton() const { return add_; }

    // The id of the open row; none while all rows are closed.
    const std::optional<std::string>& editingID() const { return editingID_; }
    // Opens the row of that mode (closing the open one), or closes the open row.
    void setEditingID(const std::optional<std::string>& modeID);
    // The editor of the open row; null while all rows are closed.
    ModeEditor* openEditor() const;
    // The row headers in mode order.
    std::vector<ModeRowHeader*> rowHeaders() const;

    // Shows the tool's modes as they are now; the open row keeps its editor.
    void refresh();
    // "Add a mode": a new custom mode, with its row open.
    void addMode();

private:
    struct Row {
        std::string id;
        ModeRowHeader* header = nullptr;
        QWidget* body = nullptr;
        ModeEditor* editor = nullptr;
    };
    Row* row(const std::string& modeID);
    void closeRow(Row& row);

    ModesTool& tool_;
    ModesDashboard* dashboard_ = nullptr;
    QPushButton* openWindow_ = nullptr;
    QPushButton* add_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<Row> rows_;
    std::optional<std::string> editingID_;
};

} // namespace tocka
