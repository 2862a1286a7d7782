#pragma once
// The settings window "tocka Settings": a 210 px sidebar (wider when a larger font needs the
// room for its titles) and a scrolled detail column. The sidebar lists the built-in panes in
// order, then a "More Tools" section with "All Tools" and every tool in registry order; both
// sides follow the shared SettingsNavigation, whoever changes it (the sidebar, the tools
// overview, the status menu, a tool). The detail shows, in this order of precedence: the tools
// overview for the tool "tools", a registered tool's own pane, or the built-in pane. It is
// rebuilt whenever what it shows changes, so a pane's own state starts afresh each time it is
// shown.

#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/settings/pane_context.h"
#include "app/settings/settings_navigation.h"

class QLabel;
class QScrollArea;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace tocka {

class TockaTool;

class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    // The window's identifier, title and content size (not resizable; made smaller to fit a
    // small or highly scaled screen).
    static constexpr const char* kWindowID = "settings";
    static constexpr int kWidth = 780;
    static constexpr int kHeight = 560;
    static constexpr int kSidebarWidth = 210;
    static constexpr int kDetailPadding = 22;
    static constexpr int kDetailSpacing = 18;
    static QString windowTitle() { return QStringLiteral("tocka Settings"); }

    // `navigation` must outlive the window; `tools` in registry order; `context` is copied.
    SettingsWindow(SettingsNavigation& navigation, std::vector<TockaTool*> tools, PaneContext context,
                   QWidget* parent = nullptr);

    // The sidebar's rows, top to bottom ("More Tools" and its rows included).
    QStringList sidebarTitles() const;
    // The highlighted row; empty when none is.
    QString selectedTitle() const;
    // The page title shown now.
    QString pageTitle() const;
    // The tool summary line shown now; empty when none is.
    QString summaryText() const;
    // Whether the "More Tools" section is open.
    bool toolsExpanded() const;
    // The sidebar's width: kSidebarWidth, or what its widest title needs in the current font.
    int sidebarWidth() const;
    // The content widget shown now.
    QWidget* content() const { return content_; }

protected:
    // Wheel turns over an unfocused slider, pop-up or spin box on the page scroll the page: the
    // pointer passing over a control on its way down never changes a setting.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The registered tool `navigation.tool` names, if any.
    TockaTool* currentTool() const;
    // What the detail shows, as a key: "tools", "tool:<id>" or "pane:<raw>".
    std::string shownKey() const;
    void showNavigation();
    void rebuildDetail();
    // The sidebar row of what the window shows; null when none is (an unknown tool).
    QTreeWidgetItem* shownRow() const;
    void selectRow();
    void rowChosen(QTreeWidgetItem* item);

    SettingsNavigation& navigation_;
    std::vector<TockaTool*> tools_;
    PaneContext context_;
    QTreeWidget* sidebar_ = nullptr;
    QTreeWidgetItem* toolsSection_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* detail_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* summary_ = nullptr;
    QPointer<QWidget> content_;
    std::string shown_;
    bool syncing_ = false;
};

} // namespace tocka
