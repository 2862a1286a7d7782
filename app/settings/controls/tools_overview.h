#pragma once
// ToolsOverview: every tool of the registry, one card per tool category in the categories'
// order (none for a category without tools), one row per tool in registry order: its symbol,
// its title and its summary, wrapped onto as many lines as it needs. Clicking anywhere in a row
// calls `select` with the tool's id. It reads nothing but the tools it is given, so a new tool
// only has to be registered.

#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QWidget>

namespace tocka {

class TockaTool;

// One tool's row: a flat button whose whole rectangle takes the click.
class ToolRow : public QAbstractButton {
    Q_OBJECT
public:
    ToolRow(const TockaTool& tool, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The summary wraps: the row is as tall as its lines at the width it gets.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    const std::string& toolID() const { return id_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The summary's box in a row `width` wide, below the title.
    QRect summaryRect(int width) const;

    std::string id_;
    QString title_;
    QString summary_;
    std::string symbol_;
    bool hovered_ = false;
};

class ToolsOverview : public QWidget {
    Q_OBJECT
public:
    ToolsOverview(const std::vector<TockaTool*>& tools, std::function<void(const std::string& id)> select,
                  QWidget* parent = nullptr);
};

} // namespace tocka
