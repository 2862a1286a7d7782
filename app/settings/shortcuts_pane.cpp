/*
 * Collects presses from a clickable pad into a mouse rhythm, stores it as a shortcut, and lists
 * the stored ones with controls to change or remove them. A press goes from the pad's callback to
 * recordTap, which restarts a single-shot timer; its timeout runs finishRecording, which either
 * leaves a refusal in hint_ or assigns edited preferences. Assignments come back through the
 * store's prefsAssigned signal, and the rows are rebuilt if the listed ids or summaries differ
 * from those last shown. The pad's text is chosen from taps_ and hint_ together, so showPadText
 * has to run after either one changes.
 */
#include "app/settings/shortcuts_pane.h"

#include <algorithm>
#include <utility>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/prefs/prefs_store.h"
#include "app/settings/controls/binding.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/remove_button.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/toggle.h"
#include "core/foundation/clock.h"
#include "core/foundation/uuid.h"
#include "platform/common/qt_text.h"
#include "core/foundation/plural.h"

namespace tocka {

namespace {

// The big symbol's font: a title a good deal larger than the text.
QFont title2Font(const QFont& base) {
    // A font sized in pixels reports a point size of -1, so the size that is really set gets
    // scaled. 10 pt becomes 13.5 pt; 16 px gives 21.6, which is cut to 21 px.
    QFont font = base;
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 1.35);
    else font.setPixelSize(int(font.pixelSize() * 1.35));
    return font;
}

// Small print under a row's summary.
std::vector<Choice<ShortcutAction>> actionChoices() {
    // The recorder and the rows both take their choices from here, so they offer the same actions
    // in the same order.
    std::vector<Choice<ShortcutAction>> choices;
    for (ShortcutAction action : kShortcutActionAllCases) choices.push_back({toQString(title(action)), action});
    return choices;
}

// A field of the first stored shortcut with `id`, two-way. Reads the field's default while no
// shortcut has that id; writes nothing then.
template <typename T>
Binding<T> shortcutField(PrefsStore& store, const std::string& id, T RhythmShortcut::*field) {
    // The shortcut is looked up by id on each read and write. A pointer or index into the list
    // would go stale once an assignment replaced, added or removed shortcuts.
    Binding<T> binding;
    // Just the observer of the whole list is borrowed; reading and writing a single element's
    // field is done by the two lambdas below.
    binding.observe = bindPrefs(store, &Prefs::shortcuts).observe;
    // The lambdas keep this bare pointer, so the store must outlive the binding and the control
    // that holds it.
    PrefsStore* s = &store;
    binding.get = [s, id, field] {
        for (const RhythmShortcut& shortcut : s->prefs().shortcuts)
            if (shortcut.id == id) return shortcut.*field;
        return RhythmShortcut().*field;
    };
    binding.set = [s, id, field](const T& value) {
        // Works on a copy and assigns it in one go. When the id is not found the copy is dropped
        // and the store sees no assignment.
        Prefs prefs = s->prefs();
        for (RhythmShortcut& shortcut : prefs.shortcuts) {
            if (shortcut.id != id) continue;
            shortcut.*field = value;
            // The loop has to end right after this: the list it walks has just been moved away.
            s->setPrefs(std::move(prefs));
            return;
        }
    };
    return binding;
}

// Pairs each id with its summary in list order, so an added, removed or reordered shortcut makes
// the result differ. The switch and the action are not compared by themselves.
std::vector<std::pair<std::string, std::string>> shownRowsOf(const Prefs& prefs) {
    std::vector<std::pair<std::string, std::string>> rows;
    rows.reserve(prefs.shortcuts.size());
    for (const RhythmShortcut& shortcut : prefs.shortcuts) rows.emplace_back(shortcut.id, shortcut.summary());
    return rows;
}

QString lowerTitle(MouseButton button) { return toQString(title(button)).toLower(); }

} // namespace

// MARK: - RhythmPad

RhythmPad::RhythmPad(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A right press is a tap here, never a context menu.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setCursor(Qt::PointingHandCursor);
    const QColor label = palette().color(QPalette::WindowText);
    fill_ = label;
    fill_.setAlphaF(float(kFillOpacity));
    border_ = label;
    border_.setAlphaF(float(kBorderOpacity));
    setAccessibleDescription(QStringLiteral("Rhythm pad"));
}

// An unchanged text returns early, with no repaint and no new accessible name.
void RhythmPad::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    update();
}

// Middle and side buttons all become `other`, so a recording cannot tell them apart: a middle
// press followed by a back-button press counts as two taps of one button.
MouseButton RhythmPad::buttonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton: return MouseButton::left;
    case Qt::RightButton: return MouseButton::right;
    default: return MouseButton::other;
    }
}

void RhythmPad::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (onTap) onTap(buttonOf(event->button()));
}

// Qt reports three quick clicks as press, double-click, press. Passing the double-click on as a
// press makes that three taps.
void RhythmPad::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }
// Accepted and otherwise dropped, so that releases and moves do not travel on to the parent
// widget.
void RhythmPad::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void RhythmPad::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void RhythmPad::wheelEvent(QWheelEvent* event) { event->ignore(); } // the page scrolls on

void RhythmPad::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The half-pixel inset puts the middle of the 1 px outline on pixel centres, so it is drawn
    // within the widget and stays sharp along straight edges.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    painter.fillPath(box, fill_);
    painter.setPen(QPen(border_, 1));
    painter.drawPath(box);

    // The symbol above the text, the pair centred in the inset box; the text wraps and is
    // centred line by line.
    const QColor ink = secondaryTextColor(palette());
    const QRect inner = rect().adjusted(kInset, kInset, -kInset, -kInset);
    // The symbol is a square whose side is the line height of the larger font, so it grows with
    // the user's text size.
    const int symbolSize = QFontMetrics(title2Font(font())).height();
    constexpr int kTextFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    // The height of 10000 is just ample room: wrapping is decided by the width alone, and the
    // height that comes back is what the text really needs.
    const QRect textBounds = fontMetrics().boundingRect(QRect(0, 0, inner.width(), 10000), kTextFlags, text_);
    const int total = symbolSize + kSpacing + textBounds.height();
    // With the 96 px pad and an inset of 8 there are 80 px inside. A 24 px symbol, the 4 px gap
    // and 32 px of text make 60, so the pair starts 10 px below the inset edge. Content taller
    // than the box starts at that edge instead of above it.
    const int top = inner.top() + std::max(0, (inner.height() - total) / 2);
    const QRect symbol(inner.center().x() - symbolSize / 2, top, symbolSize, symbolSize);
    SymbolIcon::icon("cursorarrow.click.2", ink).paint(&painter, symbol);
    painter.setPen(ink);
    // Uses the same width and flags as the measurement above; otherwise the lines could break
    // elsewhere and the pair would be off centre.
    painter.drawText(QRect(inner.left(), top + symbolSize + kSpacing, inner.width(), inner.bottom() - top), kTextFlags,
                     text_);
}

// MARK: - ShortcutsPane

ShortcutsPane::ShortcutsPane(PaneContext& context, QWidget* parent)
    : QWidget(parent), context_(context), hint_(startHint()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto* intro = new NoteText(QStringLiteral("Trigger actions with a mouse rhythm, like a triple right-click. Handy "
                                              "mid-recording, when reaching for the keyboard would show."),
                               this);
    intro->setAccessibleName(intro->text());
    layout->addWidget(intro);

    auto* listCard = new Card(QStringLiteral("Your shortcuts"), this);
    emptyText_ = new NoteText(QStringLiteral("None yet. Record one below."), listCard);
    emptyText_->setAccessibleName(emptyText_->text());
    listCard->add(emptyText_);
    rowsBox_ = new QWidget(listCard);
    rowsLayout_ = new QVBoxLayout(rowsBox_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(8);
    listCard->add(rowsBox_);
    layout->addWidget(listCard);

    auto* recordCard = new Card(QStringLiteral("Record a rhythm"), this);
    // The recorder's action lives in the pane, not in the preferences. It reaches the store as
    // part of a finished recording.
    Binding<ShortcutAction> draft;
    draft.get = [this] { return draftAction_; };
    draft.set = [this](const ShortcutAction& action) {
        draftAction_ = action;
        if (refreshDraftPicker_) refreshDraftPicker_();
    };
    // Holds a single refresh callback; observing a second time would replace the first.
    draft.observe = [this](QObject*, std::function<void()> refresh) { refreshDraftPicker_ = std::move(refresh); };
    auto* actionPicker = new ChoicePicker(QStringLiteral("Action"), ChoicePicker::Style::popUp, true, recordCard);
    bindChoices<ShortcutAction>(actionPicker, actionChoices(), std::move(draft));
    recordCard->add(actionPicker);
    pad_ = new RhythmPad(recordCard);
    pad_->onTap = [this](MouseButton button) { recordTap(button); };
    recordCard->add(pad_);
    layout->addWidget(recordCard);
    layout->addStretch(1);

    // One timeout ends one recording. Starting a running timer again resets its full delay, which
    // is how recordTap keeps a recording open.
    finishWork_.setSingleShot(true);
    finishWork_.setInterval(kFinishDelayMs);
    connect(&finishWork_, &QTimer::timeout, this, &ShortcutsPane::finishRecording);

    if (context_.prefs) {
        connect(context_.prefs, &PrefsStore::prefsAssigned, this, [this] { refreshRows(); });
        // Filled before the first build, so a later assignment that leaves ids and summaries alone
        // does not rebuild the rows made below.
        shownRows_ = shownRowsOf(context_.prefs->prefs());
    }
    // Both calls use widgets created above: the row box and empty text here, the pad in the next.
    rebuildRows();
    showPadText();
}

// A clock in the context takes precedence; without one the system clock times the taps.
Clock& ShortcutsPane::clock() const { return context_.clock ? *context_.clock : Clock::system(); }

QString ShortcutsPane::startHint() {
    return QStringLiteral("Click here with the rhythm you want, for example three quick right-clicks.");
}

QString ShortcutsPane::oneClickHint() {
    return QStringLiteral("One click is not a rhythm. Try at least two, close together.");
}

QString ShortcutsPane::duplicateHint(MouseButton button, std::int64_t count) {
    return QStringLiteral("You already have a shortcut for %1 \u00D7%2.").arg(lowerTitle(button)).arg(count);
}

// Names the same limit that finishRecording tests, so the message and the check cannot drift
// apart.
QString ShortcutsPane::tooLongHint(std::int64_t count) {
    return QStringLiteral("That was %1 clicks; a rhythm can have at most %2. Try fewer.")
        .arg(count)
        .arg(RhythmDetector::kHistoryCapacity);
}

QString ShortcutsPane::savedHint(const RhythmShortcut& shortcut) {
    return QStringLiteral("Saved: ") + QString::fromStdString(shortcut.summary()) +
           QStringLiteral(". Record another, or try it out.");
}

QString ShortcutsPane::accidentWarning() {
    return QStringLiteral("Left double and triple clicks happen in normal use; this may fire by accident.");
}

// The plural is the button's title with an "s" added, so a title has to read correctly that way.
// The ellipsis shows that the recording is still open.
QString ShortcutsPane::tapCountText(MouseButton button, std::size_t count) {
    const std::string one = lowerTitle(button).toStdString();
    return QString::fromStdString(countText(std::int64_t(count), one, one + "s")) + QStringLiteral("\u2026");
}

void ShortcutsPane::recordTap(MouseButton button) {
    const double now = clock().uptime();
    // Another button starts a new recording.
    if (!taps_.empty() && taps_.front().button != button) taps_.clear();
    // The press that caused a restart is itself the first tap of the new recording: right, right,
    // left leaves one left tap.
    taps_.push_back({button, now});
    finishWork_.start(); // replaces the pending finish
    showPadText();
}

void ShortcutsPane::finishRecording() {
    // Stops a timeout still pending when this is called directly, which would otherwise end the
    // recording a second time.
    finishWork_.stop();
    // The taps are taken out before any of the returns below, so showPadText shows the hint
    // instead of a tap count and the next press starts from nothing.
    const std::vector<Tap> taps = std::exchange(taps_, {});
    std::vector<double> times;
    times.reserve(taps.size());
    for (const Tap& tap : taps) times.push_back(tap.time);
    const auto suggestion = RhythmShortcut::suggestedWindow(times, kWindowFactor);
    if (taps.empty() || !suggestion) {
        hint_ = oneClickHint();
        showPadText();
        return;
    }
    // The click detector keeps this many presses: a longer rhythm could be stored but never fire.
    if (suggestion->count > std::int64_t(RhythmDetector::kHistoryCapacity)) {
        hint_ = tooLongHint(suggestion->count);
        showPadText();
        return;
    }

    // The first tap's button stands for all of them, since recordTap never lets two buttons mix.
    // The new shortcut starts switched on.
    const RhythmShortcut candidate(newUuidText(), taps.front().button, suggestion->count, suggestion->windowMs,
                                   draftAction_, true);
    if (!context_.prefs) return;
    Prefs prefs = context_.prefs->prefs();
    // Action and window are left out of the comparison: a second right ×3 is refused even if it
    // was recorded for another action or at another speed.
    const bool taken = std::any_of(prefs.shortcuts.begin(), prefs.shortcuts.end(), [&](const RhythmShortcut& s) {
        return s.button == candidate.button && s.count == candidate.count;
    });
    if (taken) {
        hint_ = duplicateHint(candidate.button, candidate.count);
        showPadText();
        return;
    }
    prefs.shortcuts.push_back(candidate);
    hint_ = savedHint(candidate);
    showPadText();
    context_.prefs->setPrefs(std::move(prefs));
}

// Assigns even when no shortcut has this id. The reference points into the click handler's own
// copy of the id, which stays alive because rebuildRows defers deleting the button.
void ShortcutsPane::removeShortcut(const std::string& id) {
    if (!context_.prefs) return;
    Prefs prefs = context_.prefs->prefs();
    std::erase_if(prefs.shortcuts, [&](const RhythmShortcut& shortcut) { return shortcut.id == id; });
    context_.prefs->setPrefs(std::move(prefs));
}

// While taps are being collected their count hides the hint; once taps_ is empty the hint shows
// again.
void ShortcutsPane::showPadText() {
    pad_->setText(taps_.empty() ? hint_ : tapCountText(taps_.front().button, taps_.size()));
}

// Connected only when there is a store, so the pointer needs no test here.
void ShortcutsPane::refreshRows() {
    auto shown = shownRowsOf(context_.prefs->prefs());
    if (shown == shownRows_) return; // the rows' toggles and pickers refresh themselves
    shownRows_ = std::move(shown);
    rebuildRows();
}

void ShortcutsPane::rebuildRows() {
    // The old rows may be in the middle of a signal (a remove button's click): deleted later.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        // Deleting a layout item does not delete its widget. The old row is hidden at once, so it
        // does not show beside the new ones until the event loop destroys it.
        if (QWidget* row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    // A copy, so the loop does not depend on the store's list staying put. Without a store it is
    // empty, which is why the loop body may dereference the store freely.
    const std::vector<RhythmShortcut> shortcuts = context_.prefs ? context_.prefs->prefs().shortcuts
                                                                 : std::vector<RhythmShortcut>{};
    for (const RhythmShortcut& shortcut : shortcuts) {
        const QString summary = QString::fromStdString(shortcut.summary());
        auto* row = new QWidget(rowsBox_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);

        auto* enabled = new Toggle(QString(), shortcutField(*context_.prefs, shortcut.id, &RhythmShortcut::enabled), row);
        // The toggle has no caption, so the summary is what a screen reader can tell the rows
        // apart by.
        enabled->setAccessibleName(summary);
        enabled->setToolTip(QStringLiteral("On or off"));
        line->addWidget(enabled, 0, Qt::AlignVCenter);

        auto* column = new QVBoxLayout;
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* title = new QLabel(summary, row);
        title->setTextFormat(Qt::PlainText);
        title->setAccessibleName(summary);
        column->addWidget(title);
        if (shortcut.mayFireByAccident()) {
            auto* warning = new NoteText(accidentWarning(), row, NoteText::Tone::warning);
            warning->setFont(captionFont(font()));
            warning->setAccessibleName(warning->text());
            column->addWidget(warning);
        }
        line->addLayout(column, 1);

        auto* action = new ChoicePicker(QStringLiteral("Action for ") + summary, ChoicePicker::Style::popUp, false, row);
        // The width is fixed whatever the longest action title is, so the pickers line up from row
        // to row.
        action->comboBox()->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        action->comboBox()->setFixedWidth(kActionPickerWidth);
        bindChoices<ShortcutAction>(action, actionChoices(),
                                    shortcutField(*context_.prefs, shortcut.id, &RhythmShortcut::action));
        line->addWidget(action, 0, Qt::AlignVCenter);

        auto* remove = new RemoveButton(QStringLiteral("shortcut"), "minus.circle", row);
        remove->setAccessibleDescription(summary);
        // The id is captured by value: `shortcut` refers into a local list that is gone when this
        // function returns.
        connect(remove, &QToolButton::clicked, this, [this, id = shortcut.id] { removeShortcut(id); });
        line->addWidget(remove, 0, Qt::AlignVCenter);

        rowsLayout_->addWidget(row);
    }
    // Exactly one of the two shows: the note for an empty list, or the rows.
    emptyText_->setVisible(shortcuts.empty());
    rowsBox_->setVisible(!shortcuts.empty());
}

} // namespace tocka
