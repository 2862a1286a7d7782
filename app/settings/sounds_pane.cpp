/*
 * Builds a settings page of cards for picking the click sound, adjusting volumes and behaviour,
 * and importing or removing the user's own sounds. Sliders, toggles and pickers are bound to the
 * preferences store, while a click on a sound chip goes through selectSound, which lets a callback
 * in the context take over. The chips are marked from the current sound id by refreshSelection,
 * which runs on each preferences assignment and after the custom rows are rebuilt. Dropped and
 * chosen files both go to the sound library; its customSoundsChanged signal rebuilds the rows, and
 * refusals end up in one message label.
 */
#include "app/settings/sounds_pane.h"

#include <algorithm>

#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyleOptionFocusRect>
#include <QUrl>
#include <QVBoxLayout>

#include "app/prefs/prefs_store.h"
#include "app/settings/controls/adaptive_grid_layout.h"
#include "app/settings/controls/binding.h"
#include "app/settings/controls/brand_colors.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/remove_button.h"
#include "app/settings/controls/slider_row.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/text_button.h"
#include "app/settings/controls/toggle.h"
#include "app/sound/sound_library.h"
#include "core/settings/value_texts.h"
#include "platform/ports/desktop_opener.h"

namespace tocka {

namespace {




} // namespace

// The "Your own sounds" card: takes drops of URLs and outlines itself while a drag hovers.
class DropCard : public Card {
public:
    static constexpr double kOutlineWidth = 2;
    static constexpr double kDash = 6;

    // The callback runs later from the event loop, not inside the drop event. Without
    // setAcceptDrops Qt would deliver no drag events to the card at all.
    DropCard(const QString& title, std::function<void(const QList<QUrl>&)> dropped, QWidget* parent)
        : Card(title, parent), dropped_(std::move(dropped)) {
        setAcceptDrops(true);
    }
    bool targeted() const { return targeted_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (!takeAsCopy(event)) return;
        setTargeted(true);
    }
    // Each move event carries its own drop action, so the copy is chosen again every time and not
    // just on entry.
    void dragMoveEvent(QDragMoveEvent* event) override { takeAsCopy(event); }
    void dragLeaveEvent(QDragLeaveEvent*) override { setTargeted(false); }
    void dropEvent(QDropEvent* event) override {
        // A drop is not followed by a leave event, so the outline is cleared here, and before the
        // test, so that a refused drop clears it too.
        setTargeted(false);
        if (!takeAsCopy(event)) return;
        // The URLs are copied out because the event and its data are gone by the time the queued
        // call runs. That call is tied to the card and is discarded if the card is destroyed
        // first.
        const QList<QUrl> urls = event->mimeData()->urls();
        // The drag's source waits for the drop to end: import once it has.
        QMetaObject::invokeMethod(
            this, [this, urls] { dropped_(urls); }, Qt::QueuedConnection);
    }
    void paintEvent(QPaintEvent* event) override {
        Card::paintEvent(event);
        if (!targeted_) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(brandOrange(), kOutlineWidth);
        // Dash lengths are in units of the pen width.
        pen.setDashPattern({kDash / kOutlineWidth, kDash / kOutlineWidth});
        painter.setPen(pen);
        // A pen is centred on its path, so half of its 2 px would fall outside the widget and be
        // clipped without this inset of 1.
        const double inset = kOutlineWidth / 2;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kRadius, kRadius);
    }

private:
    // Accepts a drag of URLs as a copy, never as a move: a file manager deletes the original of
    // a file whose move was accepted.
    static bool takeAsCopy(QDropEvent* event) {
        // A source that offers only a move or a link is turned down, even when it carries URLs.
        if (!event->mimeData()->hasUrls() || !(event->possibleActions() & Qt::CopyAction)) return false;
        // The action is set before accepting, because accept() takes whatever action the event
        // holds, and the source may have proposed a move.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return true;
    }

    // Repaints on a real change only; the flag is all that paintEvent looks at to decide on the
    // outline.
    void setTargeted(bool targeted) {
        if (targeted_ == targeted) return;
        targeted_ = targeted;
        update();
    }

    // Must hold a callable, since the queued call runs it without testing for an empty function.
    std::function<void(const QList<QUrl>&)> dropped_;
    bool targeted_ = false;
};

// ------------------------------------------------------------------------------------ SoundChip

SoundChip::SoundChip(const QString& name, const QString& help, QWidget* parent)
    : QAbstractButton(parent), name_(name), help_(help) {
    // The checked state stands for "this is the selected sound"; paintEvent takes the colours and
    // the icon from it.
    setCheckable(true);
    setText(name);
    setToolTip(help);
    // The help text is part of the accessible name, so a screen reader gets what others read in
    // the tooltip.
    setAccessibleName(name + QStringLiteral(", ") + help);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this, [this] { update(); });
}

// The width that shows the whole name: padding on both sides, icon, gap and text. The height
// follows the taller of the icon and a line of text.
QSize SoundChip::sizeHint() const {
    const int textWidth = fontMetrics().horizontalAdvance(name_);
    const int height = std::max(kIconSize, fontMetrics().height()) + 2 * kPaddingY;
    return {2 * kPaddingX + kIconSize + kSpacing + textWidth, height};
}

QSize SoundChip::minimumSizeHint() const {
    // Long names are elided, never widen the pane.
    return {2 * kPaddingX + kIconSize + kSpacing, sizeHint().height()};
}

void SoundChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    const QColor text = palette().color(QPalette::WindowText);
    // A selected chip is filled with the brand colour, and one that is not with a faint wash of
    // the text colour. While pressed, the first gets darker by a factor of 1.1 and the second
    // doubles its opacity.
    QColor fill = selected ? brandOrange() : text;
    if (!selected) fill.setAlphaF(float(kFaintFillOpacity * (isDown() ? 2 : 1)));
    else if (isDown()) fill = fill.darker(110);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(background, fill);

    const QColor foreground = selected ? QColor(Qt::white) : text;
    const QColor iconTint = selected ? QColor(Qt::white) : secondaryTextColor(palette());
    const QRect iconRect(kPaddingX, (height() - kIconSize) / 2, kIconSize, kIconSize);
    SymbolIcon::icon(selected ? "checkmark.circle.fill" : "play.circle", iconTint).paint(&painter, iconRect);

    // QRect::right() is the last pixel inside the rectangle, hence the 1: an icon at x 10 that is
    // 16 wide has right() 25, and the gap starts at 26.
    const int textLeft = iconRect.right() + 1 + kSpacing;
    // In a chip too narrow for any text the width stops at 0 instead of going negative.
    const QRect textRect(textLeft, 0, std::max(0, width() - kPaddingX - textLeft), height());
    painter.setPen(foreground);
    painter.drawText(textRect, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(name_, Qt::ElideRight, textRect.width()));

    if (hasFocus()) {
        // The chip paints itself entirely, so it has to draw its own focus ring. White stands out
        // against the brand fill, the highlight colour against the faint one.
        QPen focus(selected ? QColor(Qt::white) : palette().color(QPalette::Highlight), 1.5);
        painter.setPen(focus);
        painter.setBrush(Qt::NoBrush);
        // The 1.5 px pen on a path inset by 1.5 leaves 0.75 px of fill visible outside the ring.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), kRadius - 1, kRadius - 1);
    }
}

// ----------------------------------------------------------------------------------- SoundsPane

QString SoundsPane::audioNameFilter() {
    // Derived from the importer's own list of extensions, so the chooser offers what the import
    // allows. If that list held wav and mp3, the result would be "Audio files (*.wav *.mp3)".
    QStringList patterns;
    // A string_view need not end in a null character, so its length is passed along.
    for (std::string_view ext : SoundImportChecks::allowedExtensions)
        patterns << QStringLiteral("*.") + QString::fromLatin1(ext.data(), qsizetype(ext.size()));
    return QStringLiteral("Audio files (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// The context must come with a store and a library, as both are used here without a test. The
// cards are added in the order they appear on the page.
SoundsPane::SoundsPane(PaneContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addWidget(makeClickSoundCard());
    layout->addWidget(makeVolumeCard());
    layout->addWidget(makeBehaviourCard());
    layout->addWidget(makeScrollCard());
    layout->addWidget(makeOwnSoundsCard());
    layout->addStretch();

    // Runs for any assignment, so the marked chip also follows a change of sound made outside this
    // pane.
    connect(context_.prefs, &PrefsStore::prefsAssigned, this, [this] { refreshSelection(); });
    connect(context_.library, &SoundLibrary::customSoundsChanged, this, [this] { rebuildCustomRows(); });
    // Comes last because it fills widgets made by makeOwnSoundsCard and then marks the chips
    // collected by makeClickSoundCard as well.
    rebuildCustomRows();
}

// The catalogue is read once, while the pane is being built, and these chips are not rebuilt
// afterwards; only their selection changes.
Card* SoundsPane::makeClickSoundCard() {
    auto* card = new Card(QStringLiteral("Click sound"), this);
    const SoundCatalog& catalog = context_.library->catalog();
    for (const SoundCatalog::Family& family : catalog.families) {
        // Each family gets a widget of its own, so its name, blurb and chips enter the card as one
        // item with their own tighter spacing.
        auto* block = new QWidget(card);
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 6);
        column->setSpacing(6);

        auto* name = new QLabel(QString::fromStdString(family.name), block);
        name->setTextFormat(Qt::PlainText);
        QFont bold = scaledFont(font(), 0.95);
        bold.setBold(true);
        name->setFont(bold);
        column->addWidget(name);

        auto* blurb = new NoteText(QString::fromStdString(family.blurb), block);
        blurb->setFont(scaledFont(font(), 0.85));
        column->addWidget(blurb);

        // Made without a parent because addLayout hands it over to the column.
        auto* grid = new AdaptiveGridLayout(kMinimumChipColumn, kChipSpacing, nullptr);
        column->addLayout(grid);
        for (const SoundCatalog::Sound& sound : catalog.clickSoundsInFamily(family.id)) {
            auto* chip = new SoundChip(QString::fromStdString(sound.name), QString::fromStdString(sound.description), block);
            // The id is copied into the handler, which then does not depend on the catalogue entry
            // the loop variable refers to.
            connect(chip, &QAbstractButton::clicked, this, [this, id = sound.id] { selectSound(id); });
            grid->addWidget(chip);
            // Remembered with its id so that refreshSelection can find the chip to mark.
            catalogChips_.push_back({sound.id, chip});
        }
        card->add(block);
    }
    return card;
}

Card* SoundsPane::makeVolumeCard() {
    auto* card = new Card(QStringLiteral("Volume"), this);
    // Each slider is bound to one preference field, running from 0 to 1 and shown as a percentage,
    // so no slot of this pane takes part in a change.
    PrefsStore& store = *context_.prefs;
    card->add(new SliderRow(QStringLiteral("Press"), bindPrefs(store, &Prefs::pressVolume), 0, 1, std::nullopt,
                            percentText, card));
    card->add(new SliderRow(QStringLiteral("Release"), bindPrefs(store, &Prefs::releaseVolume), 0, 1, std::nullopt,
                            percentText, card));
    card->add(new SliderRow(QStringLiteral("Scroll"), bindPrefs(store, &Prefs::scrollVolume), 0, 1, std::nullopt,
                            percentText, card));
    card->add(new SliderRow(QStringLiteral("Variation"), bindPrefs(store, &Prefs::variation), 0, 1, std::nullopt,
                            percentText, card));
    card->add(new NoteText(
        QStringLiteral("Variation nudges the pitch and level of every click so no two sound exactly alike."), card));
    return card;
}

Card* SoundsPane::makeBehaviourCard() {
    auto* card = new Card(QStringLiteral("Behaviour"), this);
    PrefsStore& store = *context_.prefs;
    card->add(new Toggle(QStringLiteral("Pan sound left and right with the cursor"), bindPrefs(store, &Prefs::stereoPan),
                         card));
    card->add(new Toggle(QStringLiteral("Play sounds for right and middle clicks"),
                         bindPrefs(store, &Prefs::rightClickSound), card));
    card->add(new Toggle(QStringLiteral("Brighter sound on double-click"), bindPrefs(store, &Prefs::doubleClickFlourish),
                         card));
    card->add(new Toggle(QStringLiteral("Soft sound when a press is held"), bindPrefs(store, &Prefs::longPressFlourish),
                         card));

    // "off" is not a sound from the catalogue but the value stored for no drag sound, so it is put
    // in by hand ahead of the catalogue's entries. The others are stored by their sound id.
    std::vector<Choice<std::string>> dragChoices{{QStringLiteral("Off"), "off"}};
    for (const SoundCatalog::Sound& sound : context_.library->catalog().dragSounds())
        dragChoices.push_back({QString::fromStdString(sound.name), sound.id});
    card->add(bindChoices<std::string>(new ChoicePicker(QStringLiteral("Drag sound"), ChoicePicker::Style::popUp, true, card),
                                       std::move(dragChoices), bindPrefs(store, &Prefs::dragSound)));
    return card;
}

Card* SoundsPane::makeScrollCard() {
    auto* card = new Card(QStringLiteral("Scroll ticks"), this);
    PrefsStore& store = *context_.prefs;
    const SoundCatalog& catalog = context_.library->catalog();

    std::vector<Choice<std::string>> styles;
    for (const SoundCatalog::ScrollStyle& style : catalog.scrollStyles) styles.push_back({QString::fromStdString(style.name), style.id});
    card->add(bindChoices<std::string>(new ChoicePicker(QStringLiteral("Style"), ChoicePicker::Style::popUp, true, card),
                                       std::move(styles), bindPrefs(store, &Prefs::scrollStyle),
                                       [this](const std::string& styleID) {
                                           // The preview is optional: without the callback the
                                           // style is still stored through the binding, just not
                                           // played.
                                           if (context_.previewScrollStyle) context_.previewScrollStyle(styleID);
                                       }));

    scrollDescription_ = new NoteText({}, card);
    card->add(scrollDescription_);
    // Looks up the stored style's description. An id the catalogue does not have leaves the text
    // empty, and the label is then hidden so that it takes no room in the card.
    auto describe = [this] {
        const std::string styleID = context_.prefs->prefs().scrollStyle;
        QString text;
        for (const SoundCatalog::ScrollStyle& style : context_.library->catalog().scrollStyles)
            if (style.id == styleID) text = QString::fromStdString(style.description);
        scrollDescription_->setText(text);
        scrollDescription_->setVisible(!text.isEmpty());
    };
    // The label is the connection's context, so the lambda is no longer called once the label is
    // destroyed.
    connect(context_.prefs, &PrefsStore::prefsAssigned, scrollDescription_, describe);
    // No signal arrives until the next assignment, so the first description is filled in directly.
    describe();

    card->add(new SliderRow(QStringLiteral("Trackpad spacing"), bindPrefs(store, &Prefs::scrollPointsPerTick), 12, 96,
                            4.0, ValueTexts::wholePointsText, card));
    card->add(new Toggle(QStringLiteral("Keep ticking while the page coasts"), bindPrefs(store, &Prefs::scrollMomentum),
                         card));
    return card;
}

Card* SoundsPane::makeOwnSoundsCard() {
    // The card is a child of the pane and its queued drop is tied to the card, so the captured
    // pane is still there whenever the callback runs.
    ownSounds_ = new DropCard(QStringLiteral("Your own sounds"), [this](const QList<QUrl>& urls) { importDropped(urls); },
                              this);

    emptyHint_ = new NoteText(emptyHint(), ownSounds_);
    ownSounds_->add(emptyHint_);

    // The rows have a container of their own, so rebuildCustomRows can clear everything in it
    // without touching the hint, the message or the buttons.
    customRows_ = new QWidget(ownSounds_);
    auto* rows = new QVBoxLayout(customRows_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    ownSounds_->add(customRows_);

    message_ = new NoteText({}, ownSounds_, NoteText::Tone::error);
    // A long file name wraps where it can and is cut where it cannot, never widening the pane.
    message_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    // Hidden until showMessage has something to say.
    message_->setVisible(false);
    ownSounds_->add(message_);

    QPushButton* add = makeTextButton(addFilesTitle(), ownSounds_);
    connect(add, &QPushButton::clicked, this, &SoundsPane::chooseFiles);
    QPushButton* show = makeTextButton(showFolderTitle(), ownSounds_);
    connect(show, &QPushButton::clicked, this, &SoundsPane::showFolder);
    ownSounds_->addRow({add, show}, 2);
    return ownSounds_;
}

// The context's callback decides if there is one. Otherwise the stored id counts only while the
// library knows it: if it names a sound that has since disappeared, the catalogue's default is
// reported and its chip is marked.
std::string SoundsPane::currentSoundID() const {
    if (context_.currentSoundID) return context_.currentSoundID();
    const std::string soundID = context_.prefs->prefs().soundID;
    return context_.library->isKnownSound(soundID) ? soundID : context_.library->catalog().defaultSound;
}

// The counterpart of currentSoundID: a callback in the context takes over completely, and the
// preferences are not written here in that case.
void SoundsPane::selectSound(const std::string& soundID) {
    if (context_.selectSound) {
        context_.selectSound(soundID);
        return;
    }
    // The whole set of preferences is copied, changed in one field and assigned back, which leaves
    // the other settings as they are.
    Prefs prefs = context_.prefs->prefs();
    prefs.soundID = soundID;
    context_.prefs->setPrefs(std::move(prefs));
}

// Goes through both lists and sets every chip, so the old mark is removed in the same pass that
// sets the new one. An id that matches no chip leaves none marked.
void SoundsPane::refreshSelection() {
    const std::string current = currentSoundID();
    for (const auto* chips : {&catalogChips_, &customChips_})
        for (const ChipEntry& entry : *chips)
            if (entry.chip) entry.chip->setSelected(entry.soundID == current);
}

void SoundsPane::rebuildCustomRows() {
    // The rows go later: a row's own button may be what asked for this.
    for (QObject* child : customRows_->children()) {
        // The container's children include its layout, which the cast skips. Deleting a row
        // directly would also alter the child list during the walk; deleteLater leaves it as it
        // is.
        if (auto* row = qobject_cast<QWidget*>(child)) {
            row->hide();
            row->deleteLater();
        }
    }
    // Emptied right away, so that refreshSelection below does not reach chips that are waiting to
    // be deleted.
    customChips_.clear();

    const std::vector<CustomSound>& sounds = context_.library->customSounds();
    emptyHint_->setVisible(sounds.empty());
    for (const CustomSound& sound : sounds) {
        auto* row = new QWidget(customRows_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* chip = new SoundChip(QString::fromStdString(sound.name), QStringLiteral("Custom sound"), row);
        connect(chip, &QAbstractButton::clicked, this, [this, id = sound.id] { selectSound(id); });
        line->addWidget(chip, 1);
        auto* remove = new RemoveButton(QString::fromStdString(sound.name), "trash", row);
        // The sound is captured as a copy, because removing it changes the library's list that the
        // loop variable refers to.
        connect(remove, &QToolButton::clicked, this, [this, sound] { removeCustomSound(sound); });
        line->addWidget(remove);
        customRows_->layout()->addWidget(row);
        row->show(); // now, not when the layout gets round to it
        customChips_.push_back({sound.id, chip});
    }
    // The new chips have not been marked yet, so the selection is applied again.
    refreshSelection();
}

// Moves the selection to the default sound first, so the stored id does not name the sound while
// it is being removed. When another sound is selected the preferences are not assigned at all.
void SoundsPane::removeCustomSound(const CustomSound& sound) {
    Prefs prefs = context_.prefs->prefs();
    if (prefs.soundID == sound.id) {
        prefs.soundID = context_.library->catalog().defaultSound;
        context_.prefs->setPrefs(std::move(prefs));
    }
    // A value here is the error text and an empty optional means success, which also clears a
    // message left from an earlier action.
    if (const std::optional<std::string> error = context_.library->removeCustomSound(sound))
        showMessage({QString::fromStdString(*error)});
    else
        showMessage({});
}

// Hands the whole batch to the library in one call. The rows are not touched here; they follow
// from the library's signal. With nothing refused the list is empty and an older message
// disappears.
void SoundsPane::importURLs(const QList<QUrl>& urls) {
    const SoundImportResult result = context_.library->importSoundURLs(urls);
    QStringList lines;
    for (const SoundImportRefusal& refusal : result.refused) lines << QString::fromStdString(refusal.message);
    showMessage(lines);
}

void SoundsPane::importDropped(const QList<QUrl>& urls) {
    // One import per dropped file, each listed as soon as it is in.
    QStringList lines;
    // Refusals are gathered over all the calls and shown once at the end. With three files of
    // which the second is refused, its line is still there after the third has gone in.
    for (const QUrl& url : urls) {
        const SoundImportResult result = context_.library->importSoundURLs({url});
        for (const SoundImportRefusal& refusal : result.refused) lines << QString::fromStdString(refusal.message);
    }
    showMessage(lines);
}

void SoundsPane::chooseFiles() {
    // Starts in the music folder; the location may be empty or name a folder that does not exist,
    // and the home folder is used then.
    QString start = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (start.isEmpty() || !QDir(start).exists()) start = QDir::homePath();
    // On the heap and watched: the window (and this pane) may go while the chooser runs.
    QPointer<SoundsPane> self(this);
    // The dialog belongs to the window and is destroyed along with it, so it needs a guarded
    // pointer just as the pane does.
    QPointer<QFileDialog> dialog = new QFileDialog(window(), QString(), start, audioNameFilter());
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // exec() runs its own event loop, in which anything can happen to the pane, so no member may
    // be touched before the test that follows.
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!self || !dialog) return;
    // The selection is read before the dialog is deleted. The deletion is explicit because the
    // dialog would otherwise stay around as long as its window.
    const QStringList files = dialog->selectedFiles();
    delete dialog;
    if (!accepted) return;
    QList<QUrl> urls;
    // The paths are turned into URLs because importURLs takes the same form that a drop delivers;
    // fromLocalFile also copes with spaces and characters such as #.
    for (const QString& file : files) urls << QUrl::fromLocalFile(file);
    if (!urls.isEmpty()) importURLs(urls);
}

void SoundsPane::showFolder() {
    // The folder is a path in the system's file name encoding, which decodeName turns into a
    // QString, so names outside ASCII survive.
    const QString folder = QFile::decodeName(context_.library->customSoundsFolder().c_str());
    // A context without an opener and an opener that reports failure lead to the same message.
    if (!context_.opener || !context_.opener->openFolder(folder))
        showMessage({QStringLiteral("The file manager could not be asked to open the custom sounds folder.")});
}

// One line of text per entry. An empty list clears and hides the label, which is how callers take
// an old message away.
void SoundsPane::showMessage(const QStringList& lines) {
    const QString text = lines.join(QLatin1Char('\n'));
    message_->setText(text);
    // The label can be cut off when a name does not fit, so the tooltip repeats the full text.
    message_->setToolTip(text);
    message_->setVisible(!text.isEmpty());
}

QString SoundsPane::ownSoundsMessage() const { return message_->text(); }

bool SoundsPane::dropTargeted() const { return ownSounds_->targeted(); }

} // namespace tocka
