#pragma once
// The settings window as it stands in this version: a sidebar with every pane, "All Tools" and
// each tool in registry order, following the shared navigation both ways, and a detail side that
// names the selected entry and says in plain words that the settings cannot be changed here yet.

#include <vector>

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QListWidget;

namespace tocka {

class SettingsNavigation;
class TockaTool;

class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    // The window's identifier, title and content size (not resizable).
    static constexpr const char* kWindowID = "settings";
    static constexpr int kWidth = 780;
    static constexpr int kHeight = 560;
    static QString windowTitle() { return QStringLiteral("tocka Settings"); }
    static QString notAvailableText() {
        return QStringLiteral("Settings are not available in this version of tocka yet. "
                              "tocka keeps the settings it has stored and uses them as they are.");
    }

    // `navigation` must outlive the window; `tools` in registry order.
    SettingsWindow(SettingsNavigation& navigation, std::vector<TockaTool*> tools, QWidget* parent = nullptr);

    // The sidebar's entries, top to bottom.
    QStringList sidebarTitles() const;
    // The entry shown now (the heading of the detail side).
    QString shownTitle() const;

private:
    void showNavigation();
    void choose(int row);

    SettingsNavigation& navigation_;
    std::vector<TockaTool*> tools_;
    QListWidget* sidebar_ = nullptr;
    QLabel* heading_ = nullptr;
    bool syncing_ = false;
};

} // namespace tocka
