#include "app/settings/settings_window.h"

#include <functional>

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/settings/controls/card.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/tools_overview.h"
#include "app/settings/settings_panes.h"
#include "app/tools/tocka_tool.h"
#include "platform/common/qt_text.h"

namespace tocka {

namespace {

constexpr int kPaneRole = Qt::UserRole + 1; // the pane's raw value on a pane row
constexpr int kToolRole = Qt::UserRole + 2; // the tool id on a tool row ("tools" for All Tools)

// The scrolled page. Its height follows its width (wrapped texts, chip grids), so its smallest
// height is the one at the width it has, not at its narrowest form, which would leave empty
// space to scroll through below the last card.
class DetailPage final : public QWidget {
public:
    QSize minimumSizeHint() const override {
        const QSize narrowest = QWidget::minimumSizeHint();
        if (!layout() || !layout()->hasHeightForWidth()) return narrowest;
        return {narrowest.width(), layout()->totalHeightForWidth(std::max(width(), narrowest.width()))};
    }
};

} // namespace

SettingsWindow::SettingsWindow(SettingsNavigation& navigation, std::vector<TockaTool*> tools, PaneContext context,
                               QWidget* parent)
    : QWidget(parent), navigation_(navigation), tools_(std::move(tools)), context_(std::move(context)) {
    setAccessibleName(windowTitle());

    sidebar_ = new QTreeWidget(this);
    sidebar_->setFixedWidth(kSidebarWidth);
    sidebar_->setHeaderHidden(true);
    sidebar_->setRootIsDecorated(false);
    sidebar_->setIndentation(10);
    sidebar_->setIconSize(QSize(18, 18));
    sidebar_->setFrameShape(QFrame::NoFrame);
    sidebar_->setSelectionMode(QAbstractItemView::SingleSelection);
    sidebar_->setAccessibleName(QStringLiteral("Sidebar"));
    sidebar_->setUniformRowHeights(true);
    sidebar_->setStyleSheet(QStringLiteral("QTreeView::item { padding: 3px 2px; }"));
    // Tree items show their text as it is: tool titles are never read as markup.
    for (SettingsPane pane : kAllSettingsPanes) {
        auto* item = new QTreeWidgetItem(sidebar_, QStringList(toQString(title(pane))));
        item->setIcon(0, SymbolIcon::icon(symbol(pane)));
        item->setData(0, kPaneRole, toQString(toRaw(pane)));
    }
    if (!tools_.empty()) {
        toolsSection_ = new QTreeWidgetItem(sidebar_, QStringList(QStringLiteral("More Tools")));
        toolsSection_->setFlags(Qt::ItemIsEnabled);
        toolsSection_->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        QFont sectionFont = toolsSection_->font(0);
        sectionFont.setBold(true);
        toolsSection_->setFont(0, sectionFont);
        auto* all = new QTreeWidgetItem(toolsSection_, QStringList(QStringLiteral("All Tools")));
        all->setIcon(0, SymbolIcon::icon("square.grid.2x2"));
        all->setData(0, kToolRole, QString::fromLatin1(SettingsNavigation::kAllToolsID));
        for (const TockaTool* tool : tools_) {
            auto* item = new QTreeWidgetItem(toolsSection_, QStringList(QString::fromStdString(tool->title())));
            item->setIcon(0, SymbolIcon::icon(tool->symbol()));
            item->setData(0, kToolRole, QString::fromStdString(tool->id()));
        }
        sidebar_->setRootIsDecorated(true);
    }

    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(22);
    title_->setFont(titleFont);
    summary_ = new QLabel(this);
    summary_->setTextFormat(Qt::PlainText);
    summary_->setWordWrap(true);
    QPalette summaryPalette = summary_->palette();
    summaryPalette.setColor(QPalette::WindowText, secondaryTextColor(palette()));
    summary_->setPalette(summaryPalette);

    auto* page = new DetailPage;
    detail_ = new QVBoxLayout(page);
    detail_->setContentsMargins(kDetailPadding, kDetailPadding, kDetailPadding, kDetailPadding);
    detail_->setSpacing(kDetailSpacing);
    detail_->addWidget(title_);
    detail_->addWidget(summary_);
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(page);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sidebar_);
    layout->addWidget(divider);
    layout->addWidget(scroll_, 1);
    // No minimum of the window's own size: on a small or highly scaled screen the window is made
    // smaller than kWidth x kHeight to fit, and the page scrolls.
    sidebar_->setFixedWidth(sidebarWidth());

    // A tool selected before the window opened opens the section at once.
    if (toolsSection_ && navigation_.tool()) toolsSection_->setExpanded(true);
    connect(sidebar_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { rowChosen(item); });
    connect(sidebar_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        // The "More Tools" heading is no page: a click on it leaves the row of the page shown
        // highlighted (the press cleared the selection). The keyboard stays on the heading, so
        // that its keys (Right, "*") open the section.
        if (item == toolsSection_) {
            if (QTreeWidgetItem* row = shownRow()) row->setSelected(true);
        } else {
            rowChosen(item);
        }
    });
    connect(&navigation_, &SettingsNavigation::changed, this, &SettingsWindow::showNavigation);
    // Any assignment of a tool opens the section, also of the tool shown in a closed one.
    connect(&navigation_, &SettingsNavigation::toolAssigned, this, [this] {
        if (toolsSection_) toolsSection_->setExpanded(true);
    });
    qApp->installEventFilter(this);
    showNavigation();
}

bool SettingsWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Wheel && type != QEvent::Polish) || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    const bool valueControl = qobject_cast<QAbstractSlider*>(widget) || qobject_cast<QComboBox*>(widget) ||
                              qobject_cast<QAbstractSpinBox*>(widget);
    if (!valueControl || !scroll_->widget() || !scroll_->widget()->isAncestorOf(widget)) return false;
    if (type == QEvent::Polish) {
        // A wheel turn would focus it first and then be taken as meant for it.
        if (widget->focusPolicy() == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (widget->hasFocus()) return false;
    QCoreApplication::sendEvent(scroll_->verticalScrollBar(), event);
    return true;
}

int SettingsWindow::sidebarWidth() const {
    sidebar_->ensurePolished();
    // Each row's text and icon as the list draws them, behind the indentation of its level (the
    // root's decoration counts as one), in the current font; rows of a closed section count too.
    int widest = 0;
    const int rootLevels = sidebar_->rootIsDecorated() ? 1 : 0;
    const std::function<void(const QModelIndex&, int)> measure = [&](const QModelIndex& parent, int level) {
        const QAbstractItemModel* model = sidebar_->model();
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            widest = std::max(widest, sidebar_->sizeHintForIndex(index).width() +
                                          sidebar_->indentation() * (level + rootLevels));
            measure(index, level + 1);
        }
    };
    measure(QModelIndex(), 0);
    const int chrome = 2 * sidebar_->frameWidth() + sidebar_->verticalScrollBar()->sizeHint().width();
    return std::max(int(kSidebarWidth), widest + chrome);
}

TockaTool* SettingsWindow::currentTool() const {
    const std::optional<std::string>& tool = navigation_.tool();
    if (!tool) return nullptr;
    for (TockaTool* candidate : tools_)
        if (candidate->id() == *tool) return candidate;
    return nullptr;
}

std::string SettingsWindow::shownKey() const {
    const std::optional<std::string>& tool = navigation_.tool();
    if (tool && *tool == SettingsNavigation::kAllToolsID) return "tools";
    if (const TockaTool* current = currentTool()) return "tool:" + current->id();
    return "pane:" + std::string(toRaw(navigation_.pane()));
}

void SettingsWindow::showNavigation() {
    if (toolsSection_ && navigation_.tool()) toolsSection_->setExpanded(true);
    selectRow();
    const std::string key = shownKey();
    if (key == shown_ && content_) return;
    shown_ = key;
    rebuildDetail();
}

void SettingsWindow::rebuildDetail() {
    const std::optional<std::string>& tool = navigation_.tool();
    TockaTool* current = currentTool();
    QString pageTitle;
    QWidget* next = nullptr;
    if (tool && *tool == SettingsNavigation::kAllToolsID) {
        pageTitle = QStringLiteral("More Tools");
        SettingsNavigation* navigation = &navigation_;
        next = new ToolsOverview(tools_, [navigation](const std::string& id) { navigation->setTool(id); });
    } else if (current) {
        pageTitle = QString::fromStdString(current->title());
        next = current->makeSettingsPane();
    } else {
        pageTitle = toQString(title(navigation_.pane()));
        next = makeSettingsPane(navigation_.pane(), context_);
    }
    title_->setText(pageTitle);
    title_->setAccessibleName(pageTitle);
    summary_->setText(current ? QString::fromStdString(current->summary()) : QString());
    summary_->setVisible(current != nullptr);
    // The old page may be the one whose button led here: it goes once the event is handled.
    if (content_) {
        content_->hide();
        detail_->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = next;
    if (next) {
        next->setParent(scroll_->widget());
        detail_->addWidget(next, 1);
        next->show();
    }
    scroll_->ensureVisible(0, 0);
}

QTreeWidgetItem* SettingsWindow::shownRow() const {
    QTreeWidgetItem* row = nullptr;
    const std::optional<std::string>& tool = navigation_.tool();
    if (tool) {
        if (toolsSection_) {
            for (int i = 0; i < toolsSection_->childCount() && !row; ++i) {
                QTreeWidgetItem* child = toolsSection_->child(i);
                if (child->data(0, kToolRole).toString().toStdString() == *tool) row = child;
            }
        }
        // A tool id nobody has shows the pane but highlights nothing.
    } else {
        const QString raw = toQString(toRaw(navigation_.pane()));
        for (int i = 0; i < sidebar_->topLevelItemCount() && !row; ++i) {
            QTreeWidgetItem* item = sidebar_->topLevelItem(i);
            if (item->data(0, kPaneRole).toString() == raw) row = item;
        }
    }
    return row;
}

void SettingsWindow::selectRow() {
    QTreeWidgetItem* row = shownRow();
    syncing_ = true;
    if (row) {
        sidebar_->setCurrentItem(row);
    } else {
        sidebar_->clearSelection();
        sidebar_->setCurrentItem(nullptr);
    }
    syncing_ = false;
}

void SettingsWindow::rowChosen(QTreeWidgetItem* item) {
    if (syncing_ || !item) return;
    const QVariant paneRaw = item->data(0, kPaneRole);
    const QVariant toolID = item->data(0, kToolRole);
    if (paneRaw.isValid()) {
        const std::optional<SettingsPane> pane = settingsPaneFromRaw(paneRaw.toString().toStdString());
        if (!pane) return;
        // The tool goes first, then the pane: the row of the pane last shown shows it again.
        if (*pane == navigation_.pane()) navigation_.setTool(std::nullopt);
        else navigation_.setPane(*pane);
    } else if (toolID.isValid()) {
        navigation_.setTool(toolID.toString().toStdString());
    }
}

QStringList SettingsWindow::sidebarTitles() const {
    QStringList titles;
    for (int i = 0; i < sidebar_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = sidebar_->topLevelItem(i);
        titles << item->text(0);
        for (int c = 0; c < item->childCount(); ++c) titles << item->child(c)->text(0);
    }
    return titles;
}

QString SettingsWindow::selectedTitle() const {
    const QList<QTreeWidgetItem*> selected = sidebar_->selectedItems();
    return selected.isEmpty() ? QString() : selected.front()->text(0);
}

QString SettingsWindow::pageTitle() const { return title_->text(); }
QString SettingsWindow::summaryText() const { return summary_->isHidden() ? QString() : summary_->text(); }
bool SettingsWindow::toolsExpanded() const { return toolsSection_ && toolsSection_->isExpanded(); }

} // namespace tocka
