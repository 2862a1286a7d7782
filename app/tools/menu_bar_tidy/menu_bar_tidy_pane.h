#pragma once
// The Menu Bar Tidy page: the switch that shows the divider and arrow (disabled, with the
// reason, where the desktop's panel places the tray icons), how to use it, the Show/Hide Icons
// button while the arrow exists, and the auto-collapse and always-hidden settings.

#include <QWidget>

class QPushButton;

namespace tocka {

class MenuBarTidyController;
class NoteText;
class SliderRow;
class Toggle;

class MenuBarTidyPane : public QWidget {
    Q_OBJECT
public:
    explicit MenuBarTidyPane(MenuBarTidyController& controller, QWidget* parent = nullptr);

    Toggle* enabledSwitch() const { return enabled_; }
    NoteText* reason() const { return reason_; }
    QPushButton* showHideButton() const { return showHide_; }
    SliderRow* afterRow() const { return after_; }

private:
    void refresh();

    MenuBarTidyController& controller_;
    Toggle* enabled_ = nullptr;
    NoteText* reason_ = nullptr;
    QPushButton* showHide_ = nullptr;
    SliderRow* after_ = nullptr;
};

} // namespace tocka
