#pragma once
// The settings pane of window snapping: whether a window manager moves windows here, a hot key
// for each of the fifteen actions (with the refusal under a key the desktop would not give, and a
// button for the three standard keys while none of the three basic actions has one), the custom
// layouts (name, hot key, left, top, width and height in percent of the screen, delete; "Add
// Layout"), and the drag-to-edge switch. Every control writes through the controller's one
// settings box, which saves and applies at once.

#include <map>
#include <string>
#include <vector>

#include <QWidget>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tocka {

class HotKeyRecorder;
class WindowSnapController;

class WindowSnapPane final : public QWidget {
    Q_OBJECT
public:
    explicit WindowSnapPane(WindowSnapController& controller, QWidget* parent = nullptr);

    void addLayout();
    void deleteLayout(const std::string& id);

    QPushButton* standardKeysButton() const { return standardKeys_; }
    HotKeyRecorder* actionRecorder(const std::string& rawAction) const;
    // The editors of the layouts, in list order.
    const std::vector<QWidget*>& layoutEditors() const { return editors_; }

private:
    void refresh();
    void rebuildLayouts();

    WindowSnapController& controller_;
    QPushButton* standardKeys_ = nullptr;
    std::map<std::string, HotKeyRecorder*> actionRecorders_;
    QVBoxLayout* layoutList_ = nullptr;
    std::vector<QWidget*> editors_;
    std::vector<std::string> shownLayoutIDs_;
};

} // namespace tocka
