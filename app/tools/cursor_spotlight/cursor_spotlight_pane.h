#pragma once
// The Cursor spotlight page: the Turn On/Turn Off button with the shortcut, what the spotlight
// does, then the look: the mode, the size, and either the magnification with what the lens reads
// (and its last problem) or the dimming (with the compositor's note where only the ring can
// show), and whether it follows tocka's recordings. The rows follow the stored mode.

#include <QWidget>

class QPushButton;

namespace tocka {

class CursorSpotlightTool;
class NoteText;
class SliderRow;
class PermissionRow;

class CursorSpotlightPane : public QWidget {
    Q_OBJECT
public:
    // "1.5×", "2×", "2.8×": two significant digits.
    static QString magnificationText(double zoom);
    static QString ringOnlyNote();

    explicit CursorSpotlightPane(CursorSpotlightTool& tool, QWidget* parent = nullptr);

    QPushButton* toggleButton() const { return toggle_; }
    SliderRow* dimRow() const { return dim_; }
    SliderRow* zoomRow() const { return zoom_; }
    NoteText* errorLine() const { return error_; }

private:
    void refresh();

    CursorSpotlightTool& tool_;
    QPushButton* toggle_ = nullptr;
    SliderRow* dim_ = nullptr;
    NoteText* ringNote_ = nullptr;
    SliderRow* zoom_ = nullptr;
    PermissionRow* permission_ = nullptr;
    NoteText* lensNote_ = nullptr;
    NoteText* error_ = nullptr;
};

} // namespace tocka
