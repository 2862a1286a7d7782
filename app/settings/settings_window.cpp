#include "app/settings/settings_window.h"

#include <string>

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "app/settings/settings_navigation.h"
#include "app/tools/tocka_tool.h"

namespace tocka {

namespace {

constexpr int kSidebarWidth = 200;
const int kPaneCount = int(kAllSettingsPanes.size());

QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

} // namespace

SettingsWindow::SettingsWindow(SettingsNavigation& navigation, std::vector<TockaTool*> tools, QWidget* parent)
    : QWidget(parent), navigation_(navigation), tools_(std::move(tools)) {
    sidebar_ = new QListWidget(this);
    sidebar_->setFixedWidth(kSidebarWidth);
    sidebar_->setSelectionMode(QAbstractItemView::SingleSelection);
    // List items show their text as it is: tool titles are never read as markup.
    for (SettingsPane pane : kAllSettingsPanes) sidebar_->addItem(fromUtf8(title(pane)));
    sidebar_->addItem(QStringLiteral("All Tools"));
    for (const TockaTool* tool : tools_) sidebar_->addItem(QString::fromStdString(tool->title()));

    heading_ = new QLabel(this);
    heading_->setTextFormat(Qt::PlainText);
    QFont headingFont = heading_->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.4);
    headingFont.setBold(true);
    heading_->setFont(headingFont);

    auto* notice = new QLabel(notAvailableText(), this);
    notice->setTextFormat(Qt::PlainText);
    notice->setWordWrap(true);

    auto* detail = new QVBoxLayout;
    detail->setContentsMargins(20, 20, 20, 20);
    detail->setSpacing(10);
    detail->addWidget(heading_);
    detail->addWidget(notice);
    detail->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sidebar_);
    layout->addLayout(detail, 1);

    connect(sidebar_, &QListWidget::currentRowChanged, this, &SettingsWindow::choose);
    connect(&navigation_, &SettingsNavigation::changed, this, &SettingsWindow::showNavigation);
    showNavigation();
}

QStringList SettingsWindow::sidebarTitles() const {
    QStringList titles;
    for (int row = 0; row < sidebar_->count(); ++row) titles << sidebar_->item(row)->text();
    return titles;
}

QString SettingsWindow::shownTitle() const { return heading_->text(); }

void SettingsWindow::showNavigation() {
    int row = -1;
    if (const std::optional<std::string>& tool = navigation_.tool()) {
        if (*tool == SettingsNavigation::kAllToolsID) row = kPaneCount;
        for (std::size_t i = 0; i < tools_.size() && row < 0; ++i) {
            if (tools_[i]->id() == *tool) row = kPaneCount + 1 + int(i);
        }
    }
    if (row < 0) {
        for (int i = 0; i < kPaneCount; ++i) {
            if (kAllSettingsPanes[std::size_t(i)] == navigation_.pane()) row = i;
        }
    }
    syncing_ = true;
    sidebar_->setCurrentRow(row);
    syncing_ = false;
    heading_->setText(row >= 0 ? sidebar_->item(row)->text() : QString());
}

void SettingsWindow::choose(int row) {
    if (syncing_ || row < 0) return;
    if (row < kPaneCount) {
        navigation_.setPane(kAllSettingsPanes[std::size_t(row)]);
        navigation_.setTool(std::nullopt);
    } else if (row == kPaneCount) {
        navigation_.setTool(std::string(SettingsNavigation::kAllToolsID));
    } else {
        navigation_.setTool(tools_[std::size_t(row - kPaneCount - 1)]->id());
    }
    heading_->setText(sidebar_->item(row)->text());
}

} // namespace tocka
