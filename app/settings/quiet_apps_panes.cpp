#include "app/settings/quiet_apps_panes.h"

#include <algorithm>
#include <string>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/click/context_monitor.h"
#include "app/prefs/prefs_store.h"
#include "app/settings/controls/brand_colors.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/elided_label.h"
#include "app/settings/controls/remove_button.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/text_button.h"
#include "app/settings/controls/toggle.h"
#include "core/foundation/app_config.h"
#include "platform/common/qt_text.h"
#include "platform/linux/app_identity.h"

namespace tocka {

namespace {


// A picture at a fixed size, drawn from an icon at the screen's scale.
class IconView : public QWidget {
public:
    IconView(const QIcon& icon, int size, QWidget* parent = nullptr) : QWidget(parent), icon_(icon) {
        setFixedSize(size, size);
    }
    void setIcon(const QIcon& icon) {
        icon_ = icon;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        icon_.paint(&painter, rect());
    }

private:
    QIcon icon_;
};

// A flag of the rule for `appID` in the preferences, two-way: the first rule with that id.
Binding<bool> ruleFlag(PrefsStore& store, const QString& appID, bool QuietRule::*flag) {
    Binding<bool> binding;
    binding.observe = bindPrefs(store, &Prefs::quietRules).observe;
    const std::string id = appID.toStdString();
    PrefsStore* s = &store;
    binding.get = [s, id, flag] {
        for (const QuietRule& rule : s->prefs().quietRules)
            if (rule.bundleID == id) return rule.*flag;
        return false;
    };
    binding.set = [s, id, flag](const bool& value) {
        Prefs prefs = s->prefs();
        for (QuietRule& rule : prefs.quietRules) {
            if (rule.bundleID != id) continue;
            rule.*flag = value;
            s->setPrefs(std::move(prefs));
            return;
        }
    };
    return binding;
}

// The rules as the rows show them: the first rule of each id, in stored order (the click
// feedback follows that one as well).
std::vector<std::pair<QString, QString>> shownRulesOf(const Prefs& prefs) {
    std::vector<std::pair<QString, QString>> shown;
    for (const QuietRule& rule : prefs.quietRules) {
        const QString id = toQString(rule.bundleID);
        if (std::none_of(shown.begin(), shown.end(), [&](const auto& s) { return s.first == id; }))
            shown.emplace_back(id, toQString(rule.name));
    }
    return shown;
}

QIcon iconNamed(const QString& iconName) {
    if (iconName.isEmpty()) return {};
    if (iconName.startsWith(u'/')) return QFileInfo(iconName).isFile() ? QIcon(iconName) : QIcon();
    return QIcon::fromTheme(iconName);
}

QIcon genericAppIcon() {
    const QIcon generic = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    return generic.isNull() ? SymbolIcon::icon("app.badge") : generic;
}

QString entryName(const DesktopEntry& entry) { return entry.name.isEmpty() ? entry.fileBaseName : entry.name; }

} // namespace

// MARK: - QuietAppsPane

QuietAppsPane::QuietAppsPane(PaneContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto* intro = new NoteText(
        QStringLiteral("Pick apps where tocka should keep quiet. Rules apply while that app is in front."), this);
    intro->setAccessibleName(intro->text());
    layout->addWidget(intro);

    auto* card = new Card(std::nullopt, this);
    emptyText_ = new NoteText(QStringLiteral("No apps yet. Games, music tools and video editors are common picks."), card);
    emptyText_->setAccessibleName(emptyText_->text());
    card->add(emptyText_);
    rowsBox_ = new QWidget(card);
    rowsLayout_ = new QVBoxLayout(rowsBox_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(6);
    card->add(rowsBox_);
    layout->addWidget(card);

    auto* addApp = new QPushButton(QStringLiteral("Add app…"), this);
    addApp->setAccessibleName(QStringLiteral("Add app…"));
    connect(addApp, &QPushButton::clicked, this, &QuietAppsPane::chooseApps);

    runningButton_ = new QToolButton(this);
    runningButton_->setText(QStringLiteral("Add a running app"));
    runningButton_->setAccessibleName(QStringLiteral("Add a running app"));
    runningButton_->setPopupMode(QToolButton::InstantPopup);
    runningButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    runningButton_->setFixedWidth(kRunningMenuWidth);
    runningButton_->setMinimumHeight(addApp->sizeHint().height()); // level with "Add app…"
    runningMenu_ = new QMenu(runningButton_);
    runningMenu_->setAccessibleName(QStringLiteral("Add a running app"));
    runningButton_->setMenu(runningMenu_);
    connect(runningMenu_, &QMenu::aboutToShow, this, &QuietAppsPane::fillRunningAppsMenu);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(addApp);
    buttons->addWidget(runningButton_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);

    if (context_.prefs) {
        connect(context_.prefs, &PrefsStore::prefsAssigned, this, [this] { refreshRows(); });
        shownRules_ = shownRulesOf(context_.prefs->prefs());
    }
    rebuildRows();
}

QuietAppsPane::~QuietAppsPane() = default;

AppIdentity& QuietAppsPane::identity() const {
    if (context_.identity) return *context_.identity;
    if (!ownIdentity_) ownIdentity_ = std::make_unique<AppIdentity>();
    return *ownIdentity_;
}

void QuietAppsPane::addRule(const QString& appID, const QString& name) {
    if (appID.isEmpty() || !context_.prefs) return;
    Prefs prefs = context_.prefs->prefs();
    const std::string id = appID.toStdString();
    if (std::any_of(prefs.quietRules.begin(), prefs.quietRules.end(),
                    [&](const QuietRule& rule) { return rule.bundleID == id; }))
        return; // an app has at most one rule
    prefs.quietRules.push_back(QuietRule{id, name.toStdString(), true, false});
    context_.prefs->setPrefs(std::move(prefs));
}

void QuietAppsPane::removeRule(const QString& appID) {
    if (!context_.prefs) return;
    Prefs prefs = context_.prefs->prefs();
    const std::string id = appID.toStdString();
    std::erase_if(prefs.quietRules, [&](const QuietRule& rule) { return rule.bundleID == id; });
    context_.prefs->setPrefs(std::move(prefs));
}

void QuietAppsPane::chooseApps() {
    std::vector<DesktopEntry> entries = identity().installedApps();
    std::stable_sort(entries.begin(), entries.end(), [](const DesktopEntry& a, const DesktopEntry& b) {
        return QString::localeAwareCompare(entryName(a), entryName(b)) < 0;
    });
    AppChooserDialog dialog(std::move(entries), this);
    if (dialog.exec() != QDialog::Accepted) return;
    for (const DesktopEntry& entry : dialog.chosen()) addRule(entry.id, entryName(entry));
}

QList<AppInfo> QuietAppsPane::runningApps() const {
    QList<AppInfo> apps;
    if (!context_.apps) return apps;
    const QString ownID = QString::fromUtf8(AppConfig::kBundleID);
    const qint64 ownPid = QCoreApplication::applicationPid();
    for (const AppInfo& app : context_.apps->runningApps()) {
        if (app.id.isEmpty() || app.id == ownID || (app.pid != 0 && app.pid == ownPid)) continue;
        apps.append(app);
    }
    // Plain comparison of the texts, not the locale's collation.
    std::stable_sort(apps.begin(), apps.end(), [](const AppInfo& a, const AppInfo& b) { return a.name < b.name; });
    return apps;
}

QIcon QuietAppsPane::appIcon(const QString& appID) const {
    QString iconName;
    if (const auto entry = identity().entry(appID)) {
        iconName = entry->icon;
    } else if (context_.apps) {
        // Not installed as an entry, but running: what its window told.
        for (const AppInfo& app : context_.apps->runningApps())
            if (app.id == appID) iconName = app.iconName;
    }
    const QIcon icon = iconNamed(iconName);
    return icon.isNull() ? genericAppIcon() : icon;
}

void QuietAppsPane::fillRunningAppsMenu() {
    runningMenu_->clear();
    const QList<AppInfo> apps = runningApps();
    for (const AppInfo& app : apps) {
        const QString title = !app.name.isEmpty() ? app.name : !app.id.isEmpty() ? app.id : QStringLiteral("App");
        QAction* item = runningMenu_->addAction(escapedMnemonic(title));
        item->setData(app.id);
        const QString id = app.id;
        const QString name = app.name.isEmpty() ? QStringLiteral("App") : app.name;
        connect(item, &QAction::triggered, this, [this, id, name] { addRule(id, name); });
    }
    if (apps.isEmpty()) runningMenu_->addAction(QStringLiteral("No running apps"))->setEnabled(false);
}

void QuietAppsPane::refreshRows() {
    auto shown = shownRulesOf(context_.prefs->prefs());
    if (shown == shownRules_) return; // the rows' toggles refresh themselves
    shownRules_ = std::move(shown);
    rebuildRows();
}

void QuietAppsPane::rebuildRows() {
    // The old rows may be in the middle of a signal (a remove button's click): deleted later.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    for (const auto& [id, name] : shownRules_) {
        auto* row = new QWidget(rowsBox_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new IconView(appIcon(id), kIconSize, row));
        line->addWidget(new ElidedLabel(name, row), 1);
        auto* mute = new Toggle(QStringLiteral("Mute sound"), ruleFlag(*context_.prefs, id, &QuietRule::muteSound), row);
        mute->setAccessibleName(QStringLiteral("Mute sound, ") + name);
        auto* hide = new Toggle(QStringLiteral("Hide ripple"), ruleFlag(*context_.prefs, id, &QuietRule::hideRipple), row);
        hide->setAccessibleName(QStringLiteral("Hide ripple, ") + name);
        auto* remove = new RemoveButton(name, "minus.circle", row);
        connect(remove, &QToolButton::clicked, this, [this, id = id] { removeRule(id); });
        line->addWidget(mute);
        line->addWidget(hide);
        line->addWidget(remove);
        rowsLayout_->addWidget(row);
    }
    emptyText_->setVisible(shownRules_.empty());
    rowsBox_->setVisible(!shownRules_.empty());
}

// MARK: - AppChooserDialog

AppChooserDialog::AppChooserDialog(std::vector<DesktopEntry> entries, QWidget* parent, Choice choice)
    : QDialog(parent), entries_(std::move(entries)) {
    setWindowTitle(choice == Choice::one ? QStringLiteral("Choose App") : QStringLiteral("Add Apps"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    filter_ = new QLineEdit(this);
    filter_->setPlaceholderText(QStringLiteral("Filter"));
    filter_->setAccessibleName(QStringLiteral("Filter apps"));
    filter_->setClearButtonEnabled(true);
    connect(filter_, &QLineEdit::textChanged, this, &AppChooserDialog::setFilter);
    layout->addWidget(filter_);

    list_ = new QListWidget(this);
    list_->setAccessibleName(QStringLiteral("Installed apps"));
    list_->setSelectionMode(choice == Choice::one ? QAbstractItemView::SingleSelection
                                                  : QAbstractItemView::ExtendedSelection);
    list_->setIconSize(QSize(24, 24));
    list_->setUniformItemSizes(true);
    for (const DesktopEntry& entry : entries_) {
        const QIcon icon = iconNamed(entry.icon);
        // QListWidget shows item texts as plain text.
        list_->addItem(new QListWidgetItem(icon.isNull() ? genericAppIcon() : icon, entryName(entry)));
    }
    layout->addWidget(list_, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setAccessibleName(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Cancel"));
    if (choice == Choice::one) {
        QPushButton* file = buttons->addButton(QStringLiteral("Choose a File…"), QDialogButtonBox::ActionRole);
        file->setAccessibleName(file->text());
        connect(file, &QPushButton::clicked, this, [this] {
            const QString path = QFileDialog::getOpenFileName(
                this, QStringLiteral("Choose a File"), QDir::homePath(),
                QStringLiteral("Apps (*.desktop *.AppImage *.appimage);;All Files (*)"));
            if (path.isEmpty()) return;
            chosenFile_ = path;
            accept();
        });
    }
    ok->setEnabled(false);
    connect(list_, &QListWidget::itemSelectionChanged, this,
            [this, ok] { ok->setEnabled(!list_->selectedItems().isEmpty()); });
    connect(list_, &QListWidget::itemActivated, this, [this] { accept(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, 460);
}

std::vector<DesktopEntry> AppChooserDialog::chosen() const {
    std::vector<DesktopEntry> out;
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->isSelected()) out.push_back(entries_[size_t(row)]);
    return out;
}

void AppChooserDialog::setFilter(const QString& text) {
    const QString needle = text.trimmed();
    for (int row = 0; row < list_->count(); ++row) {
        const DesktopEntry& entry = entries_[size_t(row)];
        const bool match = needle.isEmpty() || entryName(entry).contains(needle, Qt::CaseInsensitive) ||
                           entry.id.contains(needle, Qt::CaseInsensitive);
        list_->setRowHidden(row, !match);
    }
    if (filter_->text() != text) filter_->setText(text);
}

// MARK: - CallsPane

CallsPane::CallsPane(PaneContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto* switchCard = new Card(std::nullopt, this);
    if (context_.prefs)
        switchCard->add(new Toggle(QStringLiteral("Mute click sounds while I'm on a call"),
                                   bindPrefs(*context_.prefs, &Prefs::quietOnCalls), switchCard));
    auto* explanation = new NoteText(
        QStringLiteral("tocka checks whether any app is using the microphone. When one is, click sounds pause so the "
                       "people you are talking to do not hear them. Ripples stay on, which is handy when you share "
                       "your screen."),
        switchCard);
    explanation->setAccessibleName(explanation->text());
    switchCard->add(explanation);
    layout->addWidget(switchCard);

    auto* nowCard = new Card(QStringLiteral("Right now"), this);
    micIcon_ = new IconView(QIcon(), kMicIconSize, nowCard);
    status_ = new QLabel(nowCard);
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    nowCard->addRow({micIcon_, status_});
    auto* privacy = new NoteText(
        QStringLiteral("tocka only reads the microphone's on/off state. It never listens to it unless you record your "
                       "voice in a screen recording."),
        nowCard);
    privacy->setAccessibleName(privacy->text());
    nowCard->add(privacy);
    layout->addWidget(nowCard);
    layout->addStretch(1);

    if (context_.context) micInUse_ = context_.context->state().microphoneInUse;
    timer_.setInterval(kRefreshIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &CallsPane::readMonitor);
    if (context_.prefs) connect(context_.prefs, &PrefsStore::prefsAssigned, this, [this] { refresh(); });
    refresh();
}

QString CallsPane::statusText() const {
    if (!context_.prefs || !context_.prefs->prefs().quietOnCalls) return QStringLiteral("Call detection is off.");
    return micInUse_ ? QStringLiteral("A microphone is in use. Click sounds are paused.")
                     : QStringLiteral("No microphone in use.");
}

void CallsPane::readMonitor() {
    if (!context_.context) return;
    const bool inUse = context_.context->state().microphoneInUse;
    if (inUse == micInUse_) return;
    micInUse_ = inUse;
    refresh();
}

void CallsPane::refresh() {
    const QString text = statusText();
    status_->setText(text);
    status_->setAccessibleName(text);
    // The red microphone only while detection is on: with it off the monitor reads nothing.
    const bool red = micInUse_ && context_.prefs && context_.prefs->prefs().quietOnCalls;
    const QIcon icon = red ? SymbolIcon::icon("mic.fill", errorRed())
                           : SymbolIcon::icon("mic.slash", secondaryTextColor(palette()));
    static_cast<IconView*>(micIcon_)->setIcon(icon);
    micIcon_->setAccessibleName(red ? QStringLiteral("Microphone in use") : QStringLiteral("Microphone not in use"));
}

void CallsPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    readMonitor();
    timer_.start();
}

void CallsPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

void CallsPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) refresh();
}

} // namespace tocka
