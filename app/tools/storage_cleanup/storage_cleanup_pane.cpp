/*
 * Shows what the storage scanner found and lets the user send it to the Trash, one item at a time
 * or by ticking. build() makes the fixed widgets once; refresh() then reads the scanner's public
 * fields and makes the result cards, rows and selection bars anew. The ticks live outside those
 * widgets, as two sets of paths, one for the cleanup items and one for the large files, so they
 * survive each rebuild. Buttons call the scanner, whose changed() signal asks for the next
 * refresh. Ticked items pass through requestConfirmation() first, while a row's own button moves
 * its item directly.
 */
#include "app/tools/storage_cleanup/storage_cleanup_pane.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/settings/controls/card.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/confirmation.h"
#include "app/settings/controls/elided_label.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/text_button.h"
#include "app/tools/storage_cleanup/storage_cleanup_tool.h"
#include "core/foundation/trash.h"
#include "core/foundation/xdg_dirs.h"
#include "core/health/health_format.h"
#include "platform/ports/desktop_opener.h"

namespace tocka {

namespace {

QString cleanupText(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
QString cleanupBytes(std::int64_t n) { return QString::fromStdString(HealthFormat::bytes(n)); }

// "~/..." for paths in the home folder; invalid UTF-8 shows as replacement characters.
QString cleanupShortPath(const std::string& path) {
    const std::string home = XdgDirs::home().string();
    // The character after the prefix must be a slash, so with the home "/home/u" the path
    // "/home/u/docs" becomes "~/docs" while "/home/u2/docs" stays whole. The size test comes first
    // to keep that index in range, and it leaves the home folder itself unshortened.
    if (path.size() > home.size() && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/')
        return QStringLiteral("~") + cleanupText(std::string_view(path).substr(home.size()));
    return cleanupText(path);
}

// Secondary text gets a dimmer colour derived from the label's own palette; pass false for text
// that should stand out, as the message line does.
QLabel* cleanupCallout(const QString& text, QWidget* parent, bool secondary = true) {
    auto* label = makePlainLabel(text, parent);
    label->setFont(calloutFont(label->font()));
    label->setWordWrap(true);
    if (secondary) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, secondaryTextColor(p));
        label->setPalette(p);
    }
    return label;
}

// Adds in 64 bits, as a few large files exceed what 32 bits can hold; an empty list gives 0.
std::int64_t cleanupSum(const std::vector<CleanupItem>& items) {
    std::int64_t sum = 0;
    for (const auto& i : items) sum += i.bytes;
    return sum;
}

} // namespace

StorageCleanupPane::StorageCleanupPane(StorageCleanupTool& tool, QWidget* parent) : QWidget(parent), tool_(tool) {
    // The widgets have to exist before the first refresh(), which uses them all without null
    // checks.
    build();
    // Scanner changes go through refreshLater_ instead of calling refresh() from inside the
    // scanner's signal.
    connect(&tool_.scanner, &StorageScanner::changed, this, [this] { refreshLater_.request(); });
    refresh();
}

void StorageCleanupPane::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto* intro = new NoteText(QString::fromLatin1(kIntro), this);
    layout->addWidget(intro);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    progress_ = new QProgressBar(this);
    // QProgressBar counts in whole numbers, so the scanner's fraction is scaled to thousandths:
    // 0.25 becomes 250.
    progress_->setRange(0, 1000);
    progress_->setMaximumWidth(220);
    progress_->setTextVisible(false);
    progress_->setAccessibleName(QStringLiteral("Scan progress"));
    status_ = new ElidedLabel(QString(), this);
    status_->setFont(calloutFont(status_->font()));
    stop_ = makeTextButton(QStringLiteral("Stop"), this);
    stop_->setAccessibleName(QStringLiteral("Stop"));
    connect(stop_, &QPushButton::clicked, this, [this] { tool_.scanner.cancelScan(); });
    scanButton_ = makeTextButton(QStringLiteral("Scan"), this);
    scanButton_->setDefault(true);
    scanButton_->setAutoDefault(true);
    connect(scanButton_, &QPushButton::clicked, this, [this] { startScan(); });
    freed_ = cleanupCallout(QString(), this);
    freed_->setWordWrap(false);
    header->addWidget(progress_);
    header->addWidget(status_, 1);
    header->addWidget(scanButton_);
    header->addWidget(freed_);
    // Takes the spare width when the status is hidden, so the Scan button and the total stay at
    // the left.
    header->addStretch(1);
    header->addWidget(stop_);
    layout->addLayout(header);

    message_ = cleanupCallout(QString(), this, false);
    layout->addWidget(message_);
    notes_ = new NoteText(QString(), this, NoteText::Tone::warning);
    layout->addWidget(notes_);

    trashCard_ = new Card(QStringLiteral("Trash"), this);
    trashText_ = makePlainLabel(QString(), trashCard_);
    trashText_->setWordWrap(true);
    auto* openTrash = makeTextButton(QStringLiteral("Open Trash"), trashCard_);
    connect(openTrash, &QPushButton::clicked, this, [this] {
        // Trashed items lie in the "files" folder inside the Trash directory, so that is the one
        // to open.
        const QString files = QString::fromStdString((Trash::homeTrash() / "files").string());
        // The opener may be null, and that gets the same message as a failed open.
        if (!tool_.opener() || !tool_.opener()->openFolder(files))
            showMessage(QStringLiteral("tocka couldn't open the Trash in your file manager."));
    });
    trashCard_->addRow({trashText_, openTrash}, 1);
    layout->addWidget(trashCard_);

    // An empty holder that refresh() fills; its layout is kept, and only its contents are
    // replaced.
    results_ = new QWidget(this);
    resultsLayout_ = new QVBoxLayout(results_);
    resultsLayout_->setContentsMargins(0, 0, 0, 0);
    resultsLayout_->setSpacing(18);
    layout->addWidget(results_);

    // Large files.
    auto* large = new Card(cleanupText(CleanupCategoryInfo::title(CleanupCategory::largeFiles)), this);
    large->add(cleanupCallout(QString::fromLatin1(kLargeIntro), large));
    auto* controls = new QHBoxLayout;
    controls->setSpacing(10);
    threshold_ = new ChoicePicker(QStringLiteral("Bigger than"), ChoicePicker::Style::popUp, true, large);
    threshold_->setFixedWidth(200);
    std::vector<Choice<std::int64_t>> choices;
    // The label is made from bytes in decimal megabytes, so 100 becomes 100,000,000, while the
    // stored value stays in megabytes. The cast comes before the multiplication because 2148
    // million no longer fits in a 32-bit int.
    for (int mb : kThresholdChoices) choices.push_back({cleanupBytes(std::int64_t(mb) * 1'000'000), mb});
    // The picker writes straight to the settings, and startLargeSearch() reads the threshold from
    // there.
    bindChoices<std::int64_t>(threshold_, choices, bindTool(tool_.settings, &StorageCleanupSettings::largeFileThresholdMB));
    auto* spinner = new QProgressBar(large);
    // An empty range shows movement without a percentage.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(80);
    spinner->setTextVisible(false);
    spinner->setAccessibleName(QStringLiteral("Searching"));
    largeSpinner_ = spinner;
    // Under the controls, wrapping: a long count never widens the card past the pane.
    largeStatus_ = cleanupCallout(QString(), large);
    largeStatus_->setWordWrap(true);
    largeStop_ = makeTextButton(QStringLiteral("Stop"), large);
    largeStop_->setAccessibleName(QStringLiteral("Stop search"));
    connect(largeStop_, &QPushButton::clicked, this, [this] { tool_.scanner.cancelLargeFiles(); });
    largeFind_ = makeTextButton(QStringLiteral("Find Large Files"), large);
    connect(largeFind_, &QPushButton::clicked, this, [this] { startLargeSearch(); });
    controls->addWidget(threshold_);
    controls->addWidget(largeSpinner_);
    controls->addWidget(largeFind_);
    controls->addWidget(largeStop_);
    controls->addStretch(1);
    large->add(controls);
    large->add(largeStatus_);
    largeResults_ = new QWidget(large);
    largeResultsLayout_ = new QVBoxLayout(largeResults_);
    largeResultsLayout_->setContentsMargins(0, 0, 0, 0);
    largeResultsLayout_->setSpacing(8);
    large->add(largeResults_);
    layout->addWidget(large);
    layout->addStretch(1);
}

// Works for widgets added directly to the layout, which is how both result layouts are filled.
// Taking an item out hands over the item but not its widget, so the two are disposed of
// separately.
void StorageCleanupPane::clearLayout(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater() acts only once control is back in the event loop, so the old widget is
            // hidden now to keep it from showing among the new rows. The delay also matters
            // because a click inside one of these widgets may have led here.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// Empty text hides the line. A message set from a button lasts until the next refresh(), which
// puts the scanner's own message in its place or hides the line.
void StorageCleanupPane::showMessage(const QString& text) {
    message_->setText(text);
    message_->setAccessibleName(text);
    message_->setVisible(!text.isEmpty());
}

void StorageCleanupPane::startScan() {
    // Ticks belong to the list now on screen. Paths kept from it would upset the count that
    // selectionBar() compares with the new list.
    selected_.clear();
    tool_.scanner.scan();
}

void StorageCleanupPane::startLargeSearch() {
    // Only the large-file ticks go; those on the cleanup cards belong to another list and stay.
    selectedLarge_.clear();
    tool_.scanner.findLargeFiles(tool_.settings.value().largeFileThresholdMB);
}

// Sets everything from the scanner's present state, so it does not matter which change led here or
// how many came before it.
void StorageCleanupPane::refresh() {
    const StorageScanner& s = tool_.scanner;
    const bool scanned = s.lastScan.has_value();

    progress_->setVisible(s.scanning);
    progress_->setValue(int(s.progress * 1000));
    status_->setVisible(s.scanning);
    status_->setText(s.status);
    stop_->setVisible(s.scanning);
    scanButton_->setVisible(!s.scanning);
    scanButton_->setText(scanned ? QStringLiteral("Scan Again") : QStringLiteral("Scan"));
    scanButton_->setAccessibleName(scanButton_->text());
    freed_->setVisible(!s.scanning && scanned);
    // This is the total of all items found, ticked or not; the ticked total stands in the
    // selection bar.
    freed_->setText(cleanupBytes(cleanupSum(s.items)) + QStringLiteral(" could be freed"));

    // No message from the scanner means empty text, which hides the line.
    showMessage(s.message.value_or(QString()));

    QStringList notes;
    // The scanner's notes and the count of unreadable folders share one label, a line each, and
    // the label is hidden when there are none.
    for (const auto& n : s.notes) notes << QString::fromUtf8(n);
    if (s.unreadableFolders > 0)
        notes << (s.unreadableFolders == 1 ? QStringLiteral("1 folder could not be read")
                                           : QStringLiteral("%1 folders could not be read").arg(s.unreadableFolders));
    notes_->setVisible(!notes.isEmpty());
    notes_->setText(notes.join(QLatin1Char('\n')));

    trashCard_->setVisible(scanned);
    // The size is optional, so an empty Trash (0) is told apart from an unknown size (no value).
    // Without a size the text says so if the folder was unreadable, and otherwise stays blank.
    if (s.trashBytes && *s.trashBytes == 0)
        trashText_->setText(QStringLiteral("The Trash is empty."));
    else if (s.trashBytes)
        trashText_->setText(cleanupBytes(*s.trashBytes) +
                            QStringLiteral(" in the Trash. Empty it in your file manager to free the space."));
    else if (s.trashUnreadable)
        trashText_->setText(QStringLiteral("tocka can't read the Trash folder, so its size is unknown."));
    else
        trashText_->setText(QString());
    trashText_->setAccessibleName(trashText_->text());

    clearLayout(resultsLayout_);
    results_->setVisible(scanned);
    if (scanned) {
        // With no items there is nothing to tick, so the bar is left out, but the cards still
        // appear and say that there is nothing to clean up.
        if (!s.items.empty()) resultsLayout_->addWidget(selectionBar(results_, false));
        // The large files have their own card with its own search, so they are skipped here.
        for (CleanupCategory c : CleanupCategoryInfo::allCases)
            if (c != CleanupCategory::largeFiles) resultsLayout_->addWidget(categoryCard(c, results_));
    }

    // Large files.
    largeSpinner_->setVisible(s.largeScanning);
    largeStop_->setVisible(s.largeScanning);
    largeFind_->setVisible(!s.largeScanning);
    largeFind_->setText(s.largeScanned ? QStringLiteral("Find Again") : QStringLiteral("Find Large Files"));
    largeFind_->setAccessibleName(largeFind_->text());
    largeStatus_->setVisible(s.largeScanning || s.largeScanned);
    largeStatus_->setText(s.largeStatus);
    largeStatus_->setAccessibleName(s.largeStatus); // read as it changes: "Stopped after 4,000 files."
    clearLayout(largeResultsLayout_);
    // An earlier search may have left results behind, so a running search hides them as well.
    const bool showLarge = s.largeScanned && !s.largeScanning;
    largeResults_->setVisible(showLarge);
    if (showLarge) {
        if (s.largeFiles.empty()) {
            largeResultsLayout_->addWidget(new NoteText(QStringLiteral("No files that big."), largeResults_));
        } else {
            largeResultsLayout_->addWidget(selectionBar(largeResults_, true));
            for (const auto& item : s.largeFiles) largeResultsLayout_->addWidget(itemRow(item, selectedLarge_, largeResults_));
        }
    }
}

// Picks the category's items out of the scanner's single list, keeping their order. The copies
// need to last only while the rows are built, as each row copies what its handlers use.
QWidget* StorageCleanupPane::categoryCard(CleanupCategory category, QWidget* parent) {
    auto* card = new Card(cleanupText(CleanupCategoryInfo::title(category)), parent);
    std::vector<CleanupItem> mine;
    for (const auto& i : tool_.scanner.items)
        if (i.category == category) mine.push_back(i);
    auto* blurb = cleanupCallout(cleanupText(CleanupCategoryInfo::blurb(category)), card);
    auto* header = new QHBoxLayout;
    header->addWidget(blurb, 1);
    if (!mine.empty()) {
        auto* total = makePlainLabel(cleanupBytes(cleanupSum(mine)), card);
        QFont f = calloutFont(total->font());
        f.setWeight(QFont::DemiBold);
        total->setFont(f);
        header->addWidget(total);
    }
    card->add(header);
    if (mine.empty()) card->add(new NoteText(QStringLiteral("Nothing to clean up here."), card));
    for (const auto& item : mine) card->add(itemRow(item, selected_, card));
    return card;
}

// The row keeps a pointer to the selection for its handlers, so pass one of the pane's own sets,
// never a local one.
QWidget* StorageCleanupPane::itemRow(const CleanupItem& item, std::set<std::string>& selection, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    const QString name = cleanupText(item.name);
    auto* tick = new QCheckBox(row);
    tick->setAccessibleName(QStringLiteral("Select ") + name);
    // Set before the signal is connected, so restoring a tick during a rebuild does not count as a
    // click and ask for yet another refresh.
    tick->setChecked(selection.count(item.path) > 0);
    const std::string path = item.path;
    std::set<std::string>* set = &selection;
    connect(tick, &QCheckBox::toggled, this, [this, set, path](bool on) {
        if (on)
            set->insert(path);
        else
            set->erase(path);
        // A direct refresh() would hide and replace this very tick box while its signal is still
        // running.
        refreshLater_.request();
    });
    h->addWidget(tick);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* title = new ElidedLabel(name, row);
    QString detail = cleanupShortPath(item.path);
    // The date is in seconds since 1970 and shows as a local day in the user's short format; an
    // item without one shows just its path.
    if (item.date)
        detail += QStringLiteral(" \u00b7 ") +
                  QLocale().toString(QDateTime::fromSecsSinceEpoch(qint64(*item.date)).date(), QLocale::ShortFormat);
    auto* sub = new ElidedLabel(detail, row);
    sub->setFont(captionFont(sub->font()));
    sub->setMinimumHeight(QFontMetrics(sub->font()).lineSpacing() + 2); // room for "_" below the line
    QPalette p = sub->palette();
    p.setColor(QPalette::WindowText, secondaryTextColor(p));
    sub->setPalette(p);
    texts->addWidget(title);
    texts->addWidget(sub);
    h->addLayout(texts, 1);
    h->addSpacing(6);

    auto* size = makePlainLabel(cleanupBytes(item.bytes), row);
    size->setPalette(p);
    h->addWidget(size);

    auto* reveal = new QToolButton(row);
    reveal->setAutoRaise(true);
    reveal->setIcon(SymbolIcon::icon("magnifyingglass"));
    reveal->setToolTip(QStringLiteral("Show in Files"));
    reveal->setAccessibleName(QStringLiteral("Show ") + name + QStringLiteral(" in Files"));
    connect(reveal, &QToolButton::clicked, this, [this, path] {
        if (!tool_.opener() || !tool_.opener()->revealItems({QString::fromStdString(path)}))
            showMessage(QStringLiteral("tocka couldn't show the item in your file manager."));
    });
    h->addWidget(reveal);

    auto* move = makeTextButton(QStringLiteral("Move to Trash"), row);
    move->setAccessibleName(QStringLiteral("Move ") + name + QStringLiteral(" to Trash"));
    // Moves are not started while another is under way; the buttons come back with a refresh after
    // it.
    move->setEnabled(!tool_.scanner.trashing);
    // The handler needs its own copy, since the item passed in belongs to a list that can be gone
    // by the time of the click.
    const CleanupItem copy = item;
    connect(move, &QPushButton::clicked, this, [this, set, copy] {
        // The tick goes before the move starts, so the path does not stay in the selection after
        // its row has left the list.
        set->erase(copy.path);
        tool_.scanner.moveToTrash({copy});
    });
    h->addWidget(move);
    return row;
}

// The bar under the cleanup cards and the one under the large files: Select All/None, what is
// ticked (the cards' bar) and "Move Selected to Trash…".
QWidget* StorageCleanupPane::selectionBar(QWidget* parent, bool large) {
    const auto& items = large ? tool_.scanner.largeFiles : tool_.scanner.items;
    const std::set<std::string>& selected = large ? selectedLarge_ : selected_;
    // Built by walking the list and not the set, so it keeps the order on screen and holds full
    // items, with the sizes needed for the total.
    std::vector<CleanupItem> chosen;
    for (const auto& i : items)
        if (selected.count(i.path)) chosen.push_back(i);
    auto* bar = new QWidget(parent);
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(0, 0, 0, 0);
    // Compares counts only: with 3 items and 3 ticks the button offers Select None, with 2 ticks
    // Select All. This relies on the set holding no paths from outside the list. An empty list
    // would count as all selected, but callers make the bar only when there are items.
    const bool all = selected.size() == items.size();
    auto* toggle = makeTextButton(all ? QStringLiteral("Select None") : QStringLiteral("Select All"), bar);
    if (large)
        toggle->setAccessibleName(all ? QStringLiteral("Select None of the large files")
                                      : QStringLiteral("Select All large files"));
    // Whether to clear or fill is fixed when the bar is built, matching the button's label, while
    // the paths come from the list as it is at the click.
    connect(toggle, &QPushButton::clicked, this, [this, all, large] {
        std::set<std::string>& set = large ? selectedLarge_ : selected_;
        set.clear();
        if (!all)
            for (const auto& i : large ? tool_.scanner.largeFiles : tool_.scanner.items) set.insert(i.path);
        refreshLater_.request();
    });
    h->addWidget(toggle);
    if (!large) {
        auto* text = cleanupCallout(chosen.empty() ? QStringLiteral("Tick items, or select all, to clean up in one go.")
                                                   : QStringLiteral("%1 selected, %2")
                                                         .arg(chosen.size())
                                                         .arg(cleanupBytes(cleanupSum(chosen))),
                                    bar);
        text->setWordWrap(false);
        h->addWidget(text);
    }
    h->addStretch(1);
    auto* move = makeTextButton(QStringLiteral("Move Selected to Trash\u2026"), bar);
    if (large) move->setAccessibleName(QStringLiteral("Move Selected Large Files to Trash\u2026"));
    // Also off while the question is open, so a second one cannot be asked.
    move->setEnabled(!chosen.empty() && !tool_.scanner.trashing && !confirming_);
    // The list is captured by value, so the question covers exactly the items this bar counted; a
    // changed tick leads to a new bar with a new list.
    connect(move, &QPushButton::clicked, this, [this, chosen] { requestConfirmation(chosen); });
    h->addWidget(move);
    return bar;
}

void StorageCleanupPane::requestConfirmation(std::vector<CleanupItem> items) {
    // Tested again here because the button's enabled state dates from the last refresh, and a move
    // or a question may have begun since.
    if (items.empty() || confirming_ || tool_.scanner.trashing) return;
    const CleanupSummary summary = CleanupSummary::make(items);
    QPushButton* action = nullptr;
    QMessageBox* box = makeConfirmation(
        Confirmation{QStringLiteral("Move to Trash"), QString::fromStdString(summary.trashPrompt()),
                     QString::fromStdString(summary.detailText()) +
                         QStringLiteral("\n\nYou can put anything back from the Trash until you empty it."),
                     QStringLiteral("Move to Trash")},
        this, &action);
    // Set before the box opens and reset when it finishes, whichever way it closes.
    confirming_ = true;
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<StorageCleanupPane> self(this);
    connect(box, &QMessageBox::finished, this, [this, box, action, items] {
        confirming_ = false;
        // Closing the box with Esc or the other button leaves the ticks as they were and moves
        // nothing.
        if (box->clickedButton() == action) {
            // The scanner may answer after the pane has been destroyed, so the callback holds a
            // guarded pointer and returns if the pane is gone.
            QPointer<StorageCleanupPane> guard(this);
            tool_.scanner.moveToTrash(items, [guard, items] {
                if (!guard) return;
                // The callback does not know which bar the items came from, so each path is erased
                // from both sets; erasing a path that is not there does nothing.
                for (const auto& i : items) {
                    guard->selected_.erase(i.path);
                    guard->selectedLarge_.erase(i.path);
                }
                guard->refreshLater_.request();
            });
        }
        // Runs after either answer, because confirming_ has changed and the move button may be
        // enabled again.
        refreshLater_.request();
    });
    // Returns at once instead of waiting for an answer, so the choice is handled in the finished
    // handler above.
    box->open();
    // Rebuilds the bars while confirming_ is set, which disables their move buttons.
    refreshLater_.request();
}

} // namespace tocka
