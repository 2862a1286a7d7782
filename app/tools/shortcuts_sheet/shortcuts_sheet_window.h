#pragma once
// The shortcuts sheet's window: a large rounded card floating above every window, centred on the
// screen under the pointer with at least kMargin to spare. Its header shows the app's icon and
// name, the search field (only while sticky) and how to close it; below, the tool's message, a
// busy bar while the menus are read, or the shortcuts in columns of at least kColumnWidth, one
// per menu, each row a star that pins or unpins it, its title and its keys.
//
// Translucent where a compositor runs, opaque otherwise. It shows without taking the focus; a
// tap makes it take the focus for the search field, and then Esc or the focus going elsewhere
// (a click in another app) closes it through the tool. All text from the app is plain text.

#include <vector>

#include <QPointer>
#include <QWidget>

#include "core/shortcuts/menu_shortcut.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;
class QToolButton;

namespace tocka {

class ElidedLabel;
class ShortcutsSheetTool;

class ShortcutsSheetWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 820;
    static constexpr int kHeight = 560;
    static constexpr int kMargin = 40;
    static constexpr int kColumnWidth = 240;
    static constexpr int kRadius = 14;

    static QString holdHint() { return QStringLiteral("Release to close \u00B7 tap to keep open"); }
    static QString stickyHint() { return QStringLiteral("Esc to close"); }
    static QString noMatchesText() { return QStringLiteral("No matches."); }

    explicit ShortcutsSheetWindow(ShortcutsSheetTool& tool);

    // Shows the sheet without taking the focus, placed afresh.
    void present();
    // Takes the keyboard focus into the search field.
    void takeFocus();
    void dismiss();

    QLineEdit* searchField() const { return search_; }
    QLabel* hintLabel() const { return hint_; }
    QLabel* messageLabel() const { return message_; }
    QLabel* noMatchesLabel() const { return noMatches_; }
    QLabel* noteLabel() const { return note_; }
    QProgressBar* busyBar() const { return busy_; }
    // The column headings and the stars of the grid as built now, in order.
    QList<QLabel*> headings() const;
    QList<QToolButton*> stars() const;
    bool translucent() const { return translucent_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void rebuildGrid(const std::vector<MenuShortcutGroup>& groups);

    ShortcutsSheetTool& tool_;
    bool translucent_ = false;
    bool wasActive_ = false;
    QLabel* icon_ = nullptr;
    ElidedLabel* name_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* detail_ = nullptr;
    QLabel* note_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* grid_ = nullptr;
    QLabel* noMatches_ = nullptr;
    std::vector<MenuShortcutGroup> built_;
    std::vector<std::string> builtPins_;
    bool builtOnce_ = false;
};

} // namespace tocka
