/*
 * Shows the state of the uninstall model and hands the user's choices back to it. An app dropped
 * on the zone or picked in the chooser goes to the model, whose changed() signal requests a
 * refresh; refresh() then reads the model again and fills, shows or hides the widgets that build()
 * made once. Leftover rows are the exception: they are made anew when the list of paths differs.
 * The selection lives in the model, and the ticks only mirror it. A move starts only after
 * confirmAndMove() has had the verdict renewed and the user has agreed.
 */
#include "app/tools/app_uninstaller/app_uninstaller_pane.h"

#include <algorithm>

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/settings/controls/card.h"
#include "app/settings/controls/elided_label.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/quiet_apps_panes.h"
#include "app/shell/app_services.h"
#include "app/tools/app_uninstaller/uninstall_model.h"
#include "platform/linux/app_identity.h"
#include "platform/ports/desktop_opener.h"

namespace tocka {

namespace {

constexpr int kUninstallIconSize = 48;

// Uses decimal units with one decimal place: 1500000 bytes read as 1.5 MB, with the decimal sign
// of the user's locale.
QString uninstallSize(std::int64_t bytes) {
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// A desktop entry may name its icon by absolute path or by theme name. Whatever can't be found
// falls back to the theme's generic program icon, and then to a built-in symbol for themes that
// lack that one too.
QIcon uninstallAppIcon(const QString& iconName) {
    QIcon icon;
    if (iconName.startsWith(u'/')) {
        // The check is needed because a QIcon made from a missing file is not null, so the
        // fallback below would be skipped and the icon would stay blank.
        if (QFileInfo(iconName).isFile()) icon = QIcon(iconName);
    } else if (!iconName.isEmpty()) {
        icon = QIcon::fromTheme(iconName);
    }
    if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    return icon.isNull() ? SymbolIcon::icon("app.badge") : icon;
}

// File names on Linux are plain bytes. Sequences that are not valid UTF-8 come out as replacement
// characters.
QString uninstallBytesText(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// A check box whose context menu offers "Show in Files".
class LeftoverTick : public QCheckBox {
public:
    LeftoverTick(const QString& text, std::function<void()> reveal, QWidget* parent)
        : QCheckBox(text, parent), reveal_(std::move(reveal)) {}

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        // The menu can live on the stack because exec() runs its own event loop until the menu
        // closes, and the chosen action runs inside it.
        QMenu menu(this);
        QAction* show = menu.addAction(QStringLiteral("Show in Files"));
        connect(show, &QAction::triggered, this, [this] { reveal_(); });
        menu.exec(event->globalPos());
    }

private:
    std::function<void()> reveal_;
};

} // namespace

// MARK: - UninstallDropZone

UninstallDropZone::UninstallDropZone(QWidget* parent) : QFrame(parent) {
    setAcceptDrops(true);
    setMinimumHeight(130);
    setAccessibleName(QStringLiteral("Drop an app here"));
}

void UninstallDropZone::setTargeted(bool on) {
    // Without a change there is nothing to repaint.
    if (targeted_ == on) return;
    targeted_ = on;
    update();
}

void UninstallDropZone::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is half the pen's width of 1.5, so the outline lies fully inside the widget
    // instead of being cut off at its edge.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath path;
    path.addRoundedRect(box, 10, 10);
    const QColor accent = palette().color(QPalette::Highlight);
    if (targeted_) {
        QColor tint = accent;
        tint.setAlphaF(0.08);
        p.fillPath(path, tint);
    }
    QColor stroke = targeted_ ? accent : secondaryTextColor(palette());
    if (!targeted_) stroke.setAlphaF(stroke.alphaF() * 0.5);
    QPen pen(stroke, 1.5);
    // Qt measures dash patterns in pen widths. Dividing by the width of 1.5 gives dashes of 6 and
    // gaps of 4 in the painter's own units.
    pen.setDashPattern({6 / 1.5, 4 / 1.5});
    p.setPen(pen);
    p.drawPath(path);
}

void UninstallDropZone::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    // Looks at the first URL alone, as the drop does, and turns down links that are not local
    // files. A drag that isn't accepted here gets no drop, so the highlight appears only when a
    // drop can follow.
    if (data->hasUrls() && !data->urls().isEmpty() && data->urls().first().isLocalFile()) {
        event->acceptProposedAction();
        setTargeted(true);
    }
}

void UninstallDropZone::dragLeaveEvent(QDragLeaveEvent*) { setTargeted(false); }

void UninstallDropZone::dropEvent(QDropEvent* event) {
    // A drop ends the drag without a leave event, so the highlight has to be cleared here, before
    // the early return.
    setTargeted(false);
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    event->acceptProposedAction();
    emit dropped(urls.first().toLocalFile()); // only the first of several
}

// MARK: - AppUninstallerPane

AppUninstallerPane::AppUninstallerPane(UninstallModel& model, DesktopOpener* opener, QWidget* parent)
    : QWidget(parent), model_(model), opener_(opener) {
    build();
    connect(&model_, &UninstallModel::changed, this, [this] { refreshLater_.request(); });
    // Called directly because the model may hold a target already, and its signal tells only of
    // later changes. It needs the widgets from build(), so it can't come first.
    refresh();
}

// The title names the leftovers that go along: 0 gives "Move to Trash", 1 gives "Move App and 1
// Leftover to Trash", 3 gives "Move App and 3 Leftovers to Trash".
QString AppUninstallerPane::moveButtonTitle(int n) {
    if (n <= 0) return QStringLiteral("Move to Trash");
    return QStringLiteral("Move App and %1 Leftover%2 to Trash").arg(n).arg(n == 1 ? "" : "s");
}

// Absent parts are left out before joining, so no separator is left over: version 2.1 and 1.5 MB
// without an id give "Version 2.1 · 1.5 MB".
QString AppUninstallerPane::detailsText() const {
    QStringList parts;
    if (const auto& t = model_.target()) {
        if (t->version) parts << QStringLiteral("Version ") + *t->version;
        if (t->bundleID) parts << *t->bundleID;
    }
    if (const auto size = model_.appSize()) parts << uninstallSize(*size);
    return parts.join(QStringLiteral(" · "));
}

// Runs once, from the constructor. It creates the widgets with their fixed texts and connections;
// texts that depend on the model stay empty here, and what is visible is settled by refresh().
void AppUninstallerPane::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto* card = new Card(QStringLiteral("Uninstall an app"), this);
    zone_ = new UninstallDropZone(card);
    connect(zone_, &UninstallDropZone::dropped, this, [this](const QString& path) { model_.choose(path); });
    auto* zoneLayout = new QVBoxLayout(zone_);
    zoneLayout->setContentsMargins(18, 18, 18, 18);
    zoneLayout->setSpacing(10);

    // This box and targetBox_ share the drop zone, and refresh() shows one or the other. Since
    // both sit inside the zone, another app can be dropped while one is already shown.
    emptyBox_ = new QWidget(zone_);
    auto* e = new QVBoxLayout(emptyBox_);
    e->setContentsMargins(0, 0, 0, 0);
    e->setSpacing(10);
    auto* symbol = new QLabel(emptyBox_);
    symbol->setPixmap(SymbolIcon::icon("xmark.bin", secondaryTextColor(palette())).pixmap(28, 28));
    symbol->setAlignment(Qt::AlignCenter);
    auto* dropText = makePlainLabel(QStringLiteral("Drop an app here"), emptyBox_);
    dropText->setFont(headlineFont(font()));
    dropText->setAlignment(Qt::AlignCenter);
    auto* choose = new QPushButton(QStringLiteral("Choose App…"), emptyBox_);
    connect(choose, &QPushButton::clicked, this, [this] { chooseApp(); });
    e->addWidget(symbol);
    e->addWidget(dropText);
    e->addWidget(choose, 0, Qt::AlignHCenter);
    zoneLayout->addWidget(emptyBox_);

    targetBox_ = new QWidget(zone_);
    auto* t = new QVBoxLayout(targetBox_);
    t->setContentsMargins(0, 0, 0, 0);
    t->setSpacing(10);
    auto* appRow = new QHBoxLayout;
    appRow->setSpacing(12);
    icon_ = new QLabel(targetBox_);
    // The fixed size keeps the texts beside it in place when an icon comes out smaller than asked
    // for.
    icon_->setFixedSize(kUninstallIconSize, kUninstallIconSize);
    appRow->addWidget(icon_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    name_ = makePlainLabel(QString(), targetBox_);
    name_->setFont(headlineFont(font()));
    details_ = new NoteText(QString(), targetBox_);
    // Elided rather than wrapped, so a long path doesn't widen the pane.
    path_ = new ElidedLabel(QString(), targetBox_);
    path_->setFont(captionFont(font()));
    texts->addWidget(name_);
    texts->addWidget(details_);
    texts->addWidget(path_);
    appRow->addLayout(texts, 1);
    t->addLayout(appRow);

    verdictRow_ = new QWidget(targetBox_);
    auto* v = new QHBoxLayout(verdictRow_);
    v->setContentsMargins(0, 0, 0, 0);
    verdictIcon_ = new QLabel(verdictRow_);
    verdictText_ = new NoteText(QString(), verdictRow_, NoteText::Tone::warning);
    v->addWidget(verdictIcon_, 0, Qt::AlignTop);
    v->addWidget(verdictText_, 1);
    // Has no title yet: refresh() adds the app's name and shows the button only for a running app.
    quit_ = new QPushButton(verdictRow_);
    connect(quit_, &QPushButton::clicked, this, [this] { model_.quitRunningApp(); });
    v->addWidget(quit_, 0, Qt::AlignVCenter);
    t->addWidget(verdictRow_);
    advice_ = new NoteText(QString(), targetBox_);
    advice_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    t->addWidget(advice_);

    // The main button on its own row: its title grows with the count, and the pane stays narrow.
    auto* buttons = new QHBoxLayout;
    auto* others = new QHBoxLayout;
    move_ = new QPushButton(targetBox_);
    move_->setDefault(true);
    connect(move_, &QPushButton::clicked, this, [this] { confirmAndMove(); });
    auto* another = new QPushButton(QStringLiteral("Choose Another…"), targetBox_);
    connect(another, &QPushButton::clicked, this, [this] { chooseApp(); });
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), targetBox_);
    connect(cancel, &QPushButton::clicked, this, [this] { model_.reset(); });
    spinner_ = new QProgressBar(targetBox_);
    // An empty range makes the bar a busy indicator, since no share of the work is known.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedWidth(48);
    spinner_->setAccessibleName(QStringLiteral("Moving to the Trash"));
    buttons->addWidget(move_);
    buttons->addWidget(spinner_);
    buttons->addStretch(1);
    others->addWidget(another);
    others->addWidget(cancel);
    others->addStretch(1);
    t->addLayout(buttons);
    t->addLayout(others);
    zoneLayout->addWidget(targetBox_);
    card->add(zone_);

    status_ = makePlainLabel(QString(), card);
    status_->setWordWrap(true);
    status_->setFont(calloutFont(font()));
    card->add(status_);
    homeProblem_ = new NoteText(QString(), card, NoteText::Tone::warning);
    card->add(homeProblem_);
    card->add(new NoteText(QStringLiteral("Apps are only ever moved to the Trash, never deleted, so you can put them "
                                          "back. tocka refuses apps installed for the whole system, apps that are "
                                          "running, and itself."),
                           card));
    layout->addWidget(card);

    leftoversCard_ = new Card(QStringLiteral("Leftovers"), this);
    leftoversNote_ = new NoteText(QString(), leftoversCard_);
    leftoversCard_->add(leftoversNote_);
    scanningRow_ = new QWidget(leftoversCard_);
    auto* s = new QHBoxLayout(scanningRow_);
    s->setContentsMargins(0, 0, 0, 0);
    auto* busy = new QProgressBar(scanningRow_);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(48);
    busy->setAccessibleName(QStringLiteral("Looking for leftovers"));
    s->addWidget(busy);
    s->addWidget(new NoteText(QStringLiteral("Looking in your data, cache, config and state folders…"), scanningRow_), 1);
    leftoversCard_->add(scanningRow_);

    listBox_ = new QWidget(leftoversCard_);
    auto* l = new QVBoxLayout(listBox_);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(Card::kSpacing);
    l->addWidget(new NoteText(QStringLiteral("Found in your data, cache, config and state folders. Ticked items clearly "
                                             "belong to this app; unticked ones only look related, so check them first. "
                                             "Right-click to show one in Files."),
                              listBox_));
    // The rows have a container and layout of their own, so rebuildRows() can empty that layout
    // without touching the note above or the buttons below.
    auto* rows = new QWidget(listBox_);
    rowsLayout_ = new QVBoxLayout(rows);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(Card::kSpacing);
    l->addWidget(rows);
    auto* selectRow = new QHBoxLayout;
    auto* all = new QPushButton(QStringLiteral("Select All"), listBox_);
    // The buttons change the model alone; the ticks follow when refresh() reads the selection
    // back.
    connect(all, &QPushButton::clicked, this, [this] { model_.setAllSelected(true); });
    auto* none = new QPushButton(QStringLiteral("Select None"), listBox_);
    connect(none, &QPushButton::clicked, this, [this] { model_.setAllSelected(false); });
    selectedTotal_ = makePlainLabel(QString(), listBox_);
    QPalette secondary = selectedTotal_->palette();
    secondary.setColor(QPalette::WindowText, secondaryTextColor(palette()));
    selectedTotal_->setPalette(secondary);
    selectRow->addWidget(all);
    selectRow->addWidget(none);
    selectRow->addStretch(1);
    selectRow->addWidget(selectedTotal_);
    l->addLayout(selectRow);
    auto* caption = new NoteText(QStringLiteral("Nothing outside these folders is touched besides the app itself."),
                                 listBox_);
    caption->setFont(captionFont(font()));
    l->addWidget(caption);
    leftoversCard_->add(listBox_);
    skipped_ = new NoteText(QString(), leftoversCard_, NoteText::Tone::warning);
    leftoversCard_->add(skipped_);
    layout->addWidget(leftoversCard_);
    layout->addStretch(1);
}

// Derives what is shown from the model and not from what was shown before, so it can be called at
// any time after build() and repeated without effect.
void AppUninstallerPane::refresh() {
    const auto& target = model_.target();
    const UninstallVerdict verdict = model_.verdict();
    emptyBox_->setVisible(!target);
    targetBox_->setVisible(target.has_value());
    homeProblem_->setText(model_.homeProblem());
    homeProblem_->setVisible(!model_.homeProblem().isEmpty());
    status_->setText(model_.status().value_or(QString()));
    status_->setVisible(model_.status().has_value());

    if (target) {
        icon_->setPixmap(uninstallAppIcon(target->iconName).pixmap(kUninstallIconSize, kUninstallIconSize));
        name_->setText(target->name);
        details_->setText(detailsText());
        path_->setText(uninstallBytesText(target->path));
        const auto message = uninstallVerdictMessage(verdict);
        // The row holds the message and the Quit button, so a verdict without a message hides
        // both.
        verdictRow_->setVisible(message.has_value());
        if (message) {
            verdictText_->setText(QString::fromStdString(*message));
            verdictIcon_->setPixmap(SymbolIcon::icon(verdict == UninstallVerdict::running ? "exclamationmark.triangle.fill"
                                                                                           : "xmark.circle.fill",
                                                     verdictText_->palette().color(QPalette::WindowText))
                                        .pixmap(16, 16));
        }
        advice_->setText(model_.advice());
        // Advice belongs to the refusal of system apps; for other verdicts it stays hidden even if
        // the model has some.
        advice_->setVisible(verdict == UninstallVerdict::systemApp && !model_.advice().isEmpty());
        quit_->setText(QStringLiteral("Quit ") + target->name);
        quit_->setVisible(verdict == UninstallVerdict::running);
        move_->setText(moveButtonTitle(model_.selectedCount()));
        // Waiting for the scan matters because the selection, and with it the count in the title,
        // may still grow. The working() test keeps a second move from being started during the
        // first.
        move_->setEnabled(verdict == UninstallVerdict::allowed && !model_.scanning() && !model_.working());
        spinner_->setVisible(model_.working());
    }

    leftoversCard_->setVisible(target.has_value());
    // A running app doesn't count as refused: that obstacle goes away when the app quits, so its
    // leftovers stay on show and can be ticked meanwhile. The other verdicts hide the list.
    const bool refused = verdict != UninstallVerdict::allowed && verdict != UninstallVerdict::running;
    QString note;
    // Tested first, because "No leftovers found" would be misleading for an app whose files can't
    // be recognised. During a scan, or after a refusal, the note stays empty and is hidden.
    if (target && !target->bundleID)
        note = QStringLiteral("This app has no desktop entry, so tocka can't tell which files are its own.");
    else if (!model_.scanning() && !refused && model_.leftovers().empty())
        note = QStringLiteral("No leftovers found in your data, cache, config and state folders.");
    leftoversNote_->setText(note);
    leftoversNote_->setVisible(!note.isEmpty());
    // The id is what ties leftovers to an app, so without one the progress row, the list and the
    // skipped folders stay hidden.
    const bool hasID = target && target->bundleID;
    scanningRow_->setVisible(hasID && model_.scanning());
    listBox_->setVisible(hasID && !model_.scanning() && !refused && !model_.leftovers().empty());
    skipped_->setText(model_.skippedFolders().join(u'\n'));
    skipped_->setVisible(hasID && !refused && !model_.skippedFolders().isEmpty());
    rebuildRows();
    selectedTotal_->setText(QStringLiteral("Selected: ") + uninstallSize(model_.selectedSize()));
}

// Works in two steps: new rows if the list itself changed, then the check marks in any case. A
// mere change of selection therefore keeps the existing widgets, along with keyboard focus and
// scroll position.
void AppUninstallerPane::rebuildRows() {
    const auto& items = model_.leftovers();
    std::vector<std::string> paths;
    for (const LeftoverItem& item : items) paths.push_back(item.path);
    // The order of the paths counts too, because a row's tick is tied to its index in the model's
    // list.
    if (paths != shownPaths_) {
        shownPaths_ = paths;
        // Emptied before the rows go, so no pointer to a deleted check box stays behind.
        ticks_.clear();
        // takeAt() hands over the layout item but not the widget in it, so the two are disposed of
        // separately.
        while (QLayoutItem* old = rowsLayout_->takeAt(0)) {
            if (QWidget* w = old->widget()) {
                // The widget lives on until the event loop runs again, so it is hidden now to keep
                // it from showing among the new rows. Deferring the deletion also allows for a
                // refresh that starts from a signal of one of these rows.
                w->hide();
                w->deleteLater();
            }
            delete old;
        }
        for (size_t i = 0; i < items.size(); ++i) {
            const LeftoverItem& item = items[i];
            auto* row = new QWidget(listBox_);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            const QString path = uninstallBytesText(item.path);
            auto* tick = new LeftoverTick(uninstallBytesText(item.candidate.name),
                                          [this, path] { if (opener_) opener_->revealItems({path}); }, row);
            // The captured index stays right because the rows are rebuilt whenever the paths or
            // their order change.
            connect(tick, &QCheckBox::toggled, this, [this, i](bool on) { model_.setSelected(i, on); });
            auto* texts = new QVBoxLayout;
            texts->setSpacing(1);
            texts->addWidget(tick);
            QString where = item.folder;
            // Anything short of an exact match is marked, which tells the user why to check it
            // before ticking.
            if (item.candidate.confidence != LeftoverConfidence::exact) where += QStringLiteral(" · looks related");
            auto* folder = new NoteText(where, row);
            folder->setFont(captionFont(font()));
            // Indents the folder to line up with the tick's text rather than its box: an indicator
            // 16 wide gives a margin of 22. The width is asked of the style because it differs
            // between themes.
            folder->setContentsMargins(tick->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6, 0, 0, 0);
            texts->addWidget(folder);
            line->addLayout(texts, 1);
            auto* size = new NoteText(uninstallSize(item.size), row);
            // The size stays on one line, leaving any wrapping to the texts on the left.
            size->setWordWrap(false);
            line->addWidget(size, 0, Qt::AlignTop);
            // Two leftovers may share a name in different folders: the folder tells them apart.
            tick->setAccessibleName(tick->text() + QStringLiteral(", ") + where);
            tick->setAccessibleDescription(size->text());
            rowsLayout_->addWidget(row);
            ticks_.push_back(tick);
        }
    }
    // Reads the selection back into the ticks, whether the rows are new or kept. Both bounds are
    // tested so that neither list is read past its end.
    for (size_t i = 0; i < ticks_.size() && i < items.size(); ++i) {
        // Without the block, setChecked() would emit toggled() and write the value straight back
        // to the model as if the user had clicked.
        QSignalBlocker block(ticks_[i]);
        ticks_[i]->setChecked(items[i].selected);
    }
}

void AppUninstallerPane::chooseApp() {
    AppIdentity* identity = AppServices::shared().appIdentity();
    std::unique_ptr<AppIdentity> own;
    // When the app has no shared identity service, a temporary one lists the apps; it is held by
    // this function and lives until its end, past the dialog.
    if (!identity) {
        own = std::make_unique<AppIdentity>();
        identity = own.get();
    }
    std::vector<DesktopEntry> entries = identity->installedApps();
    // Entries without a name sort under their file's base name.
    auto nameOf = [](const DesktopEntry& e) { return e.name.isEmpty() ? e.fileBaseName : e.name; };
    // Compares by the user's language rules, so accented letters land where the user expects them.
    // The stable sort leaves apps of equal name in the order they were listed.
    std::stable_sort(entries.begin(), entries.end(), [&](const DesktopEntry& a, const DesktopEntry& b) {
        return QString::localeAwareCompare(nameOf(a), nameOf(b)) < 0;
    });
    AppChooserDialog dialog(std::move(entries), this, AppChooserDialog::Choice::one);
    if (dialog.exec() != QDialog::Accepted) return;
    // A file picked in the dialog takes precedence over a choice from the list, and the two enter
    // the model by different calls. Accepting with neither leaves the current target as it is.
    if (!dialog.chosenFile().isEmpty()) {
        model_.choose(dialog.chosenFile());
    } else if (const auto chosen = dialog.chosen(); !chosen.empty()) {
        model_.chooseEntry(chosen.front());
    }
}

// The one place in the pane that starts a move. It leaves silently when there is no target, a move
// is under way, the verdict is not allowed or the user declines.
void AppUninstallerPane::confirmAndMove() {
    const auto& target = model_.target();
    if (!target || model_.working()) return;
    // The verdict on show may be out of date. An app launched since then now counts as running,
    // and the function ends before asking anything.
    model_.refreshVerdict();
    if (model_.verdict() != UninstallVerdict::allowed) return;
    const int n = model_.selectedCount();
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("Move to Trash"));
    // The app's name goes into this text, and plain format keeps markup in it from being
    // interpreted.
    box.setTextFormat(Qt::PlainText);
    box.setText(QStringLiteral("Move “%1” to the Trash?").arg(target->name));
    QString info;
    // With 2 items of 3.5 MB together the sentence reads "Also moves 2 leftover items (3.5 MB)
    // from your folders."; with none ticked it is left out.
    if (n > 0)
        info = QStringLiteral("Also moves %1 leftover item%2 (%3) from your folders. ")
                   .arg(n)
                   .arg(n == 1 ? "" : "s")
                   .arg(uninstallSize(model_.selectedSize()));
    box.setInformativeText(info + QStringLiteral("Nothing is deleted: you can put everything back from the Trash."));
    QPushButton* move = box.addButton(QStringLiteral("Move to Trash"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    move->setAccessibleName(move->text());
    cancel->setAccessibleName(cancel->text());
    box.setDefaultButton(move);
    // Makes Escape, and closing the window, count as Cancel.
    box.setEscapeButton(cancel);
    box.exec();
    // Compared with the move button itself, so any other way out of the dialog leaves the files
    // alone.
    if (box.clickedButton() != move) return;
    // The outcome isn't handled here: progress and result reach the pane through the model's state
    // at the next refresh.
    model_.startMove();
}

} // namespace tocka
