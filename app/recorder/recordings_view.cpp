/*
 * Shows the library's recordings as a grid of cards, or a note when there are none, and carries
 * out what the user picks on a card. The list flows one way: the library emits itemsChanged and
 * rebuild() replaces the cards with new ones made from its items. Clicks flow back through the
 * view's methods, which play, reveal, or open a dialog for renaming or trashing. The dialogs do
 * not block, so the view holds the item concerned until the dialog finishes, and the dialog
 * pointers also keep a second one of the same kind from opening. The library then does the work,
 * and its rescan brings the changed cards.
 */
#include "app/recorder/recordings_view.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/pet/zib_view.h"
#include "app/settings/controls/brand_colors.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/confirmation.h"
#include "app/settings/controls/symbol_icon.h"
#include "platform/ports/desktop_opener.h"
#include "core/foundation/plural.h"

namespace tocka {

namespace {

constexpr int kCardInset = 8;
constexpr int kCardSpacing = 6;
constexpr int kCardRadius = 10;
constexpr double kCardFillOpacity = 0.045;
constexpr int kPictureRadius = 8;
constexpr double kPlaceholderOpacity = 0.08;
constexpr int kIconSpacing = 10;
constexpr int kHeaderInset = 12;

// Replaces the clip button's tooltip when the view was given no showPreview action.
const QString kNoClipHere = QStringLiteral("Clips are made in the recording's preview, which is not available yet.");

// The thumbnail with the duration badge at its bottom-right corner, drawn as one button.
class ThumbnailButton : public QAbstractButton {
public:
    // Copies the picture and the finished duration text, so painting does not depend on the
    // library's list, which a rescan may replace meanwhile.
    ThumbnailButton(const RecordingItem& item, QWidget* parent)
        : QAbstractButton(parent), thumbnail_(item.thumbnail), duration_(item.durationText()) {
        setFixedHeight(RecordingsView::kPictureHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Play %1, %2").arg(RecordingsView::displayName(item.url), duration_));
    }
    QSize sizeHint() const override { return {RecordingsView::kCardMinimumWidth, RecordingsView::kPictureHeight}; }

protected:
    // Paints from back to front: the picture or a placeholder, then the badge, then the focus
    // ring. The rounded clip set first holds for everything up to the ring.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF frame = rect();
        QPainterPath clip;
        clip.addRoundedRect(frame, kPictureRadius, kPictureRadius);
        painter.setClipPath(clip);
        if (!thumbnail_.isNull()) {
            // Fill the frame, keeping the picture's proportions; what overflows is cut off.
            const QSizeF size = QSizeF(thumbnail_.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
            // Centred, so the overflow is equal on both sides. A 480 x 270 picture in a 200 x 150
            // frame is scaled to about 267 x 150 and loses some 33 pixels at the left and at the
            // right.
            const QRectF target(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2,
                                size.width(), size.height());
            painter.drawImage(target, thumbnail_);
        } else {
            // The placeholder takes its tint from the text colour, so it stands out against the
            // background in light and dark palettes alike.
            QColor fill = palette().color(QPalette::WindowText);
            fill.setAlphaF(kPlaceholderOpacity);
            painter.fillRect(frame, fill);
            const int side = 28;
            SymbolIcon::icon("film", palette().color(QPalette::WindowText))
                .paint(&painter, QRect(int(frame.center().x()) - side / 2, int(frame.center().y()) - side / 2, side,
                                       side));
        }
        QFont badgeFont = font();
        badgeFont.setPointSizeF(badgeFont.pointSizeF() * 0.85);
        badgeFont.setBold(true);
        badgeFont.setStyleHint(QFont::Monospace);
        painter.setFont(badgeFont);
        const QFontMetrics metrics(badgeFont);
        // The text's own size plus 6 pixels at each side and 2 above and below. The badge
        // therefore grows with longer durations, and to the left, as its right edge is fixed.
        const QSizeF badge(metrics.horizontalAdvance(duration_) + 12, metrics.height() + 4);
        const QRectF badgeRect(frame.right() - 6 - badge.width(), frame.bottom() - 6 - badge.height(), badge.width(),
                               badge.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(0.7 * 255)));
        // A corner radius of half the height turns the rectangle into a pill.
        painter.drawRoundedRect(badgeRect, badge.height() / 2, badge.height() / 2);
        painter.setPen(Qt::white);
        painter.drawText(badgeRect, Qt::AlignCenter, duration_);
        if (hasFocus()) {
            // The ring is drawn without the clip, whose rounded edge would cut into it. Moving it
            // in by 1 pixel keeps the whole 2 pixel line inside the widget.
            painter.setClipping(false);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), kPictureRadius, kPictureRadius);
        }
    }

private:
    QImage thumbnail_;
    QString duration_;
};

// One line of plain text, shortened in the middle when it does not fit.
class MiddleElidedLabel : public QWidget {
public:
    MiddleElidedLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
        // With Ignored, the width of the full text does not push the card wider: the label takes
        // the width the layout gives it, and the text is shortened to that.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Screen readers get the full name even when the painted one is shortened.
        setAccessibleName(text);
    }
    // Worked out from the current width at each paint, so a resized card needs no further update.
    QString shownText() const { return fontMetrics().elidedText(text_, Qt::ElideMiddle, width()); }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()}; }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
    }

private:
    QString text_;
};

// One recording's card: picture, name, a row of icon buttons and a context menu. It carries out
// nothing itself; each action calls a method of the view, so the view has to outlive its cards.
class RecordingCard : public QFrame {
public:
    RecordingCard(const RecordingItem& item, RecordingsView& view, bool clipsHere, QWidget* parent)
        : QFrame(parent), url_(item.url) {
        setObjectName(QStringLiteral("recordingCard"));
        setAccessibleName(RecordingsView::displayName(item.url));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
        layout->setSpacing(kCardSpacing);

        auto* thumbnail = new ThumbnailButton(item, this);
        // The URL is captured by value because `item` refers to an entry of the library's list,
        // which may be gone by the time of the click. With the view as context object, the
        // connection ends when the view is destroyed.
        QObject::connect(thumbnail, &QAbstractButton::clicked, &view, [&view, url = item.url] { view.play(url); });
        layout->addWidget(thumbnail);
        layout->addWidget(new MiddleElidedLabel(RecordingsView::displayName(item.url), this));

        auto* icons = new QHBoxLayout;
        icons->setSpacing(kIconSpacing);
        // Adds one icon button to the row and returns it, so that the caller can change it
        // afterwards, as the clip button below needs.
        auto addIcon = [&](const char* symbol, const QString& label, std::function<void()> action) {
            auto* button = new QToolButton(this);
            button->setAutoRaise(true);
            button->setIcon(SymbolIcon::icon(symbol, secondaryTextColor(palette())));
            button->setToolTip(label);
            button->setAccessibleName(label);
            QObject::connect(button, &QToolButton::clicked, &view, std::move(action));
            icons->addWidget(button);
            return button;
        };
        // The lambdas below run long after this constructor, when the list that `item` refers into
        // may have been replaced, so each of them keeps its own copy.
        const RecordingItem copy = item;
        addIcon("play.fill", QStringLiteral("Play"), [&view, copy] { view.play(copy.url); });
        addIcon("pencil", QStringLiteral("Rename"), [&view, copy] { view.beginRename(copy); });
        addIcon("folder", QStringLiteral("Show in Files"), [&view, copy] { view.reveal(copy.url); });
        QToolButton* clip =
            addIcon("rectangle.portrait", QStringLiteral("Make a 9:16 clip"), [&view, copy] { view.makeClip(copy.url); });
        // Without a preview makeClip() would do nothing, so the button is disabled and its tooltip
        // says why.
        if (!clipsHere) {
            clip->setEnabled(false);
            clip->setToolTip(kNoClipHere);
        }
        // The stretch takes up the free width and moves the delete button to the far right, away
        // from the others.
        icons->addStretch(1);
        addIcon("trash", QStringLiteral("Delete"), [&view, copy] { view.beginTrash(copy); });
        layout->addLayout(icons);

        setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(this, &QWidget::customContextMenuRequested, this, [this, &view, copy](const QPoint& at) {
            QMenu menu(this);
            menu.addAction(QStringLiteral("Play"), &view, [&view, copy] { view.play(copy.url); });
            menu.addAction(QStringLiteral("Rename…"), &view, [&view, copy] { view.beginRename(copy); });
            menu.addAction(QStringLiteral("Show in Files"), &view, [&view, copy] { view.reveal(copy.url); });
            menu.addSeparator();
            menu.addAction(QStringLiteral("Move to Trash"), &view, [&view, copy] { view.beginTrash(copy); });
            // The signal gives the position in the card's coordinates, while exec() expects screen
            // coordinates. It returns once the menu has closed.
            menu.exec(mapToGlobal(at));
        });
    }

    const QUrl& url() const { return url_; }

protected:
    // Does not call QFrame's own painting, so no frame is drawn, only the faint rounded fill mixed
    // from the text colour.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(kCardFillOpacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
    }

private:
    QUrl url_;
};

} // namespace

// The cards in as many columns of at least the card's minimum width as the width allows.
class RecordingsGrid : public QWidget {
public:
    // Aligned to the top, so that a few cards stay there instead of being spread over the height
    // of the window.
    explicit RecordingsGrid(QWidget* parent) : QWidget(parent) {
        layout_ = new QGridLayout(this);
        layout_->setContentsMargins(RecordingsView::kGridSpacing, RecordingsView::kGridSpacing,
                                    RecordingsView::kGridSpacing, RecordingsView::kGridSpacing);
        layout_->setSpacing(RecordingsView::kGridSpacing);
        layout_->setAlignment(Qt::AlignTop);
    }

    // Takes over the new cards and hands the old ones to the event loop for deletion. Setting
    // columns_ to 0 matters: arrange() returns early when the column count is unchanged, and the
    // new cards would then not be placed at the same width.
    void setCards(QList<QWidget*> cards) {
        for (QWidget* card : cards_) card->deleteLater();
        cards_ = std::move(cards);
        columns_ = 0;
        arrange();
    }
    const QList<QWidget*>& cards() const { return cards_; }

    // n cards of width w with spacing s between them need n * w + (n - 1) * s, which fits while n
    // <= (inner + s) / (w + s); hence the one extra spacing in the dividend. With w = 200 and s =
    // 16, for example, a width of 700 leaves 668 inside, and 684 / 216 gives 3 columns. A width
    // too small for one card still gives 1, which also keeps arrange() from dividing by zero.
    static int columnsFor(int width) {
        const int inner = width - 2 * RecordingsView::kGridSpacing;
        return std::max(1, (inner + RecordingsView::kGridSpacing) /
                               (RecordingsView::kCardMinimumWidth + RecordingsView::kGridSpacing));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        arrange();
    }

private:
    // Places the cards row by row for the current width. While the window is being resized most
    // calls end at the comparison, since the column count changes only at certain widths.
    void arrange() {
        const int columns = columnsFor(width());
        if (columns == columns_) return;
        for (QWidget* card : cards_) layout_->removeWidget(card);
        // Runs over the larger of the old and new counts to reset columns that are no longer used.
        // Going from 4 columns to 2, columns 2 and 3 get stretch 0; otherwise they would go on
        // taking a share of the width while empty.
        for (int c = 0; c < std::max(columns, columns_); ++c) layout_->setColumnStretch(c, c < columns ? 1 : 0);
        columns_ = columns;
        // With 3 columns, the card at index 5 goes to row 1, column 2. The list's order is thus
        // read from left to right and then downwards.
        for (int i = 0; i < cards_.size(); ++i) layout_->addWidget(cards_[i], i / columns, i % columns, Qt::AlignTop);
    }

    QGridLayout* layout_;
    QList<QWidget*> cards_;
    int columns_ = 0;
};

// Builds the header, the scrolling grid and the page for an empty list, then connects to the
// library. The library and the opener are kept as references and must outlive the view.
RecordingsView::RecordingsView(RecordingsLibrary& library, DesktopOpener& opener, Actions actions, QWidget* parent)
    : QWidget(parent), library_(library), opener_(opener), actions_(std::move(actions)) {
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(kHeaderInset, kHeaderInset, kHeaderInset, kHeaderInset);
    header->setSpacing(8); // its own: the window's column has none, and the buttons would touch
    count_ = new QLabel(this);
    count_->setTextFormat(Qt::PlainText);
    QPalette countPalette = count_->palette();
    countPalette.setColor(QPalette::WindowText, secondaryTextColor(palette()));
    count_->setPalette(countPalette);
    header->addWidget(count_);
    header->addStretch(1);
    auto* openFolderButton = new QPushButton(QStringLiteral("Open Folder"), this);
    openFolderButton->setAccessibleName(QStringLiteral("Open Folder"));
    connect(openFolderButton, &QPushButton::clicked, this, &RecordingsView::openFolder);
    header->addWidget(openFolderButton);
    auto* newButton = new QPushButton(QStringLiteral("New Recording…"), this);
    newButton->setAccessibleName(QStringLiteral("New Recording…"));
    newButton->setAutoDefault(false);
    connect(newButton, &QPushButton::clicked, this, [this] {
        // The action is optional; without it the button does nothing.
        if (actions_.newRecording) actions_.newRecording();
    });
    header->addWidget(newButton);
    layout->addLayout(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    stack_ = new QStackedWidget(this);
    scroll_ = new QScrollArea(stack_);
    // Makes the grid follow the width of the scroll area, and it is the resulting resize event
    // that lets the grid choose its column count.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // An always visible bar keeps the usable width independent of the number of rows. A bar that
    // came and went could change the column count, and with it the need for the bar.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setAccessibleName(QStringLiteral("Recordings"));
    grid_ = new RecordingsGrid(scroll_);
    scroll_->setWidget(grid_);
    stack_->addWidget(scroll_);

    empty_ = new QWidget(stack_);
    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->setSpacing(10);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(new ZibView(PetMood::idle, false, 90, {}, empty_), 0, Qt::AlignHCenter);
    auto* emptyTitle = new QLabel(QStringLiteral("No recordings yet"), empty_);
    emptyTitle->setFont(headlineFont(emptyTitle->font()));
    emptyTitle->setAlignment(Qt::AlignHCenter);
    emptyLayout->addWidget(emptyTitle);
    auto* emptyNote =
        new QLabel(QStringLiteral("Record your screen from the tray icon. Clicks and ripples are baked in."), empty_);
    emptyNote->setWordWrap(true);
    emptyNote->setAlignment(Qt::AlignHCenter);
    QPalette notePalette = emptyNote->palette();
    notePalette.setColor(QPalette::WindowText, secondaryTextColor(palette()));
    emptyNote->setPalette(notePalette);
    emptyLayout->addWidget(emptyNote);
    emptyLayout->addStretch(1);
    stack_->addWidget(empty_);
    layout->addWidget(stack_, 1);

    // Later lists arrive through this signal. The direct call after it shows what the library
    // already holds, and it comes last because rebuild() uses the label, the grid and the stack
    // made above.
    connect(&library_, &RecordingsLibrary::itemsChanged, this, &RecordingsView::rebuild);
    rebuild();
}

QString RecordingsView::countText(qsizetype count) {
    // The qualified name is needed: inside the class, plain countText would find this member and
    // not the free function.
    return QString::fromStdString(tocka::countText(count, "recording", "recordings"));
}

// Drops only the last extension: "demo.final.mp4" is shown as "demo.final".
QString RecordingsView::displayName(const QUrl& url) { return QFileInfo(url.fileName()).completeBaseName(); }

QString RecordingsView::refusedRenameText() { return QStringLiteral("That name is taken or not allowed."); }

void RecordingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Only a show made by the program itself starts a rescan.
    if (!event->spontaneous()) library_.reload();
}

// Makes all cards anew instead of comparing old and new items, so nothing kept in a card survives
// a published rescan. The count and the choice between grid and empty page come from the same list
// and therefore agree.
void RecordingsView::rebuild() {
    const QList<RecordingItem>& items = library_.items();
    count_->setText(countText(items.size()));
    count_->setAccessibleName(count_->text());
    QList<QWidget*> cards;
    for (const RecordingItem& item : items)
        cards << new RecordingCard(item, *this, static_cast<bool>(actions_.showPreview), grid_);
    grid_->setCards(cards);
    stack_->setCurrentWidget(items.isEmpty() ? empty_ : static_cast<QWidget*>(scroll_));
}

// Prefers the app's own preview; without that action the movie is handed to the desktop's opener
// as a local path.
void RecordingsView::play(const QUrl& url) {
    if (actions_.showPreview)
        actions_.showPreview(url);
    else
        opener_.openFile(url.toLocalFile());
}

// Opens the same preview as play(), but has no fallback, since a clip cannot be made in another
// program.
void RecordingsView::makeClip(const QUrl& url) {
    if (actions_.showPreview) actions_.showPreview(url);
}

void RecordingsView::reveal(const QUrl& url) { opener_.revealItems({url.toLocalFile()}); }

// Asks for the folder at each click, so a changed setting is followed. Without the action, or when
// the path is not an existing directory, nothing happens.
void RecordingsView::openFolder() {
    if (!actions_.folder) return;
    const QString folder = actions_.folder();
    if (QFileInfo(folder).isDir()) opener_.openFolder(folder);
}

// Opens the rename dialog and returns at once. Typing updates newName_, the Rename button calls
// commitRename(), and closing by any route ends in endRename(). The item is copied into renaming_,
// so a rescan that replaces the cards behind the dialog does not disturb it.
void RecordingsView::beginRename(const RecordingItem& item) {
    if (renameSheet_) return;
    newName_ = displayName(item.url);
    renaming_ = item;

    auto* sheet = new QDialog(this);
    // The dialog deletes itself when closed, and its field and error label go with it, which is
    // why endRename() has to clear the pointers to them.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(QStringLiteral("Rename recording"));
    sheet->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Rename recording"), sheet);
    title->setFont(headlineFont(title->font()));
    layout->addWidget(title);
    nameField_ = new QLineEdit(newName_, sheet);
    nameField_->setPlaceholderText(QStringLiteral("Name"));
    nameField_->setAccessibleName(QStringLiteral("Name"));
    nameField_->setFixedWidth(320);
    // textEdited is emitted for the user's typing and not for text set by code. The error belongs
    // to the name just refused, so it disappears with the first change.
    connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        newName_ = text;
        renameError_->hide();
    });
    layout->addWidget(nameField_);
    // The label is made once and kept hidden; commitRename() shows it when the library refuses the
    // name.
    renameError_ = new QLabel(refusedRenameText(), sheet);
    renameError_->setTextFormat(Qt::PlainText);
    renameError_->setAccessibleName(refusedRenameText());
    QPalette errorPalette = renameError_->palette();
    errorPalette.setColor(QPalette::WindowText, errorRed());
    renameError_->setPalette(errorPalette);
    renameError_->hide();
    layout->addWidget(renameError_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), sheet);
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* rename = new QPushButton(QStringLiteral("Rename"), sheet);
    rename->setAccessibleName(QStringLiteral("Rename"));
    // As the default button it is also pressed by Enter in the name field.
    rename->setDefault(true);
    connect(rename, &QPushButton::clicked, this, &RecordingsView::commitRename);
    buttons->addWidget(rename);
    layout->addLayout(buttons);
    // Escape rejects the dialog; any way of closing it ends the rename.
    connect(sheet, &QDialog::finished, this, &RecordingsView::endRename);
    renameSheet_ = sheet;
    // open() does not wait for an answer, unlike exec(), so the outcome arrives through the
    // signals connected above.
    sheet->open();
    // With the whole old name selected, typing replaces it straight away.
    nameField_->selectAll();
    nameField_->setFocus();
}

// A refused name keeps the dialog open with the error shown, so the user can try another. An
// unchanged name counts as success, because the library then returns the same URL, and the dialog
// simply closes.
void RecordingsView::commitRename() {
    if (!renaming_ || !renameSheet_) return;
    if (!library_.rename(renaming_->url, newName_)) {
        renameError_->show();
        return;
    }
    // accept() emits finished, which runs endRename(); the members cleared there must not be used
    // after this line.
    renameSheet_->accept();
}

// Runs for accepted and cancelled renames alike. Clearing renameSheet_ is what allows the next
// beginRename() to open a dialog.
void RecordingsView::endRename() {
    renaming_.reset();
    renameSheet_ = nullptr;
    nameField_ = nullptr;
    renameError_ = nullptr;
}

// Asks before anything is moved and ignores further requests while the question is open. The item
// is kept in deleting_, as the answer comes only after this method has returned.
void RecordingsView::beginTrash(const RecordingItem& item) {
    if (trashDialog_) return;
    deleting_ = item;
    // Filled in by makeConfirmation() through the pointer passed to it. The lambda below copies
    // the value, so it has to be created after that call.
    QPushButton* trash = nullptr;
    QMessageBox* dialog = makeConfirmation({QStringLiteral("Move to Trash"), QStringLiteral("Move this recording to the Trash?"),
                                            QStringLiteral("You can put it back from the Trash."),
                                            QStringLiteral("Move to Trash")},
                                           this, &trash);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // finished comes for every way of closing, so the clicked button decides whether the recording
    // is moved. confirmTrash() must run before endTrash(), which clears the item it needs.
    connect(dialog, &QDialog::finished, this, [this, dialog, trash] {
        if (dialog->clickedButton() == trash) confirmTrash();
        endTrash();
    });
    trashDialog_ = dialog;
    dialog->open();
}

// Does nothing without a pending item. Clearing it afterwards means that a second call cannot
// trash the same recording again.
void RecordingsView::confirmTrash() {
    if (deleting_) library_.trash(deleting_->url);
    deleting_.reset();
}

// Also covers the cancelled case, where confirmTrash() has not run and the item is still held.
// Once trashDialog_ is null, beginTrash() works again.
void RecordingsView::endTrash() {
    deleting_.reset();
    trashDialog_ = nullptr;
}

} // namespace tocka
