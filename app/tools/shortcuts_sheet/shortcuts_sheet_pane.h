#pragma once
// The Shortcuts Sheet page: the hot key (with "Use Ctrl+Alt+/" while none is set, and "Show
// now"), whether the desktop's accessibility is on (apps that publish their menus only to
// assistive technology need it; D-Bus menus do not), and the saved favourites with "Clear all".

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace tocka {

class HotKeyRecorder;
class NoteText;
class PermissionRow;
class ShortcutsSheetTool;

class ShortcutsSheetPane : public QWidget {
    Q_OBJECT
public:
    static QString hotKeyText();
    static QString accessibilityExplanation();
    static QString favouritesIntro();
    // "Favourites saved for 3 apps."
    static QString favouritesText(int apps);

    explicit ShortcutsSheetPane(ShortcutsSheetTool& tool, QWidget* parent = nullptr);

    HotKeyRecorder* recorder() const { return recorder_; }
    QPushButton* useSuggested() const { return useSuggested_; }
    QPushButton* showNow() const { return showNow_; }
    QLabel* favourites() const { return favourites_; }
    QPushButton* clearAll() const { return clearAll_; }
    PermissionRow* accessibilityRow() const { return accessibility_; }

private:
    void refresh();

    ShortcutsSheetTool& tool_;
    HotKeyRecorder* recorder_ = nullptr;
    QPushButton* useSuggested_ = nullptr;
    QPushButton* showNow_ = nullptr;
    PermissionRow* accessibility_ = nullptr;
    QLabel* favourites_ = nullptr;
    QPushButton* clearAll_ = nullptr;
};

} // namespace tocka
