#pragma once
// The modes dashboard: a tile per mode (as many columns of at least 72 px as fit) and, under the
// tiles, a line about the mode that is on with a "Clear" button, or, while no mode is on, a line
// saying so. Clicking a tile switches its mode on, or off when it is the one on. It is the whole
// content of the "Modes" window and the top of the modes pane, and follows the tool: a mode
// switched from the menu, a hot key or a request shows at once.
//
// Tiles read as "<name> mode" to assistive tools, carry the mode's summary as their tool tip and
// description, and the tile of the mode that is on reads as checked.

#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "app/settings/controls/card.h"

class QPushButton;

namespace tocka {

class FocusTileButton;
class ModesTool;

// An explanatory text (NoteText: plain text, callout font, secondary colour) that shows at most
// `maxLines` wrapped lines, the last one cut short with "…" when the text needs more. Assistive
// tools read the whole text.
class LineLimitedLabel : public NoteText {
    Q_OBJECT
public:
    explicit LineLimitedLabel(int maxLines, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }

    // `text` wrapped at `width` in `font`, kept to `maxLines` lines with "…" ending the last one
    // when it was cut; lines joined with "\n".
    static QString limitedText(const QString& text, const QFont& font, int width, int maxLines);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    int maxLines_;
    QString full_;
};

class ModesDashboard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumTileWidth = 72;
    static constexpr int kTileSpacing = 8;
    static constexpr int kSpacing = 10;
    static constexpr int kStatusLines = 2;

    static QString noModeText();
    // "<name> mode".
    static QString tileName(const std::string& modeName);

    explicit ModesDashboard(ModesTool& tool, QWidget* parent = nullptr);

    // The tiles in mode order and the id each one switches.
    const std::vector<FocusTileButton*>& tiles() const { return tiles_; }
    const std::vector<std::string>& tileIDs() const { return tileIDs_; }
    LineLimitedLabel* statusLine() const { return status_; }
    QPushButton* clearButton() const { return clear_; }

    // Shows the tool's modes and the mode that is on as they are now.
    void refresh();

private:
    ModesTool& tool_;
    QWidget* grid_ = nullptr;
    std::vector<FocusTileButton*> tiles_;
    std::vector<std::string> tileIDs_;
    LineLimitedLabel* status_ = nullptr;
    QPushButton* clear_ = nullptr;
};

} // namespace tocka
