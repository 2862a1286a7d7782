#pragma once
// The "Clipboard History" panel: a search field, the off notice with "Turn On" while recording is
// off, one row per entry (click to copy it back, pin, remove), and a footer with the count of what
// the search shows and the clear button. ClearHistoryButton is shared with the settings pane.
//
// Searching: a query with more than whitespace is searched on the searcher's thread, the newest
// query winning; the rows shown stay until its result is in. The empty query lists the history in
// display order at once.
//
// Keys: Down from the search field moves the keyboard focus (drawn as a highlight) to the first
// row, Up and Down move it between rows (back to the field above the first), Return or Space copies
// the row, letters typed on a row go to the search. Escape clears the search, and closes the
// window when there is none.
//
// Pictures: rows show row-sized thumbnails from one process-wide cache with a cost limit, each
// file decoded once (scaled while reading). A picture whose file is gone or unreadable is not
// cached, and its row says the picture is missing.

#include <map>
#include <optional>
#include <string>

#include <QAbstractButton>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "app/tools/clipboard_history/clipboard_searcher.h"
#include "core/clipboard/clip_item.h"

class QLabel;
class QLineEdit;
class QMessageBox;
class QToolButton;
class QVBoxLayout;

namespace tocka {

class ClipboardHistoryStore;
class ClipboardHistoryTool;

// "Clear History…", disabled while the history is empty; asks before clearing.
class ClearHistoryButton : public QPushButton {
    Q_OBJECT
public:
    explicit ClearHistoryButton(ClipboardHistoryStore& store, QWidget* parent = nullptr);
    // The confirmation while it shows, else null.
    QMessageBox* dialog() const { return dialog_; }

private:
    void refresh();
    void confirm();

    ClipboardHistoryStore& store_;
    QMessageBox* dialog_ = nullptr;
};

// The rows' shared picture cache.
struct ClipPictureCache {
    static constexpr int kMaxWidth = 220;
    static constexpr int kMaxHeight = 90;
    // Bytes of thumbnails kept.
    static constexpr qint64 kCostLimitBytes = qint64{48} << 20;
    // The thumbnail of a file, at most kMaxWidth × kMaxHeight device-independent pixels; none
    // when it cannot be read (nothing cached then).
    static std::optional<QPixmap> thumbnail(const QString& file, qreal devicePixelRatio);
    static int cachedCount();
};

// The part of a row that copies the entry: picture, title and caption.
class ClipCopyButton : public QAbstractButton {
    Q_OBJECT
public:
    using QAbstractButton::QAbstractButton;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ClipRow : public QWidget {
    Q_OBJECT
public:
    ClipRow(QWidget* parent = nullptr);
    // Shows the entry; `picture` is its image file, when it has one.
    void display(const ClipItem& item, const std::optional<QString>& picture, bool copied);
    void refreshCaption();

    const ClipItem& item() const { return item_; }
    ClipCopyButton* copyButton() const { return copy_; }
    QToolButton* pinButton() const { return pin_; }
    QToolButton* removeButton() const { return remove_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* captionLabel() const { return caption_; }
    bool pictureShown() const;
    bool pictureMissing() const { return pictureMissing_; }

    // "just now", "5 min ago", "3 hr ago", "2 days ago".
    static QString relativeTime(Date date, Date now);

signals:
    void copyRequested();
    void pinRequested();
    void removeRequested();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refreshOpacity();

    ClipItem item_;
    bool copied_ = false;
    bool hovering_ = false;
    bool pictureMissing_ = false;
    ClipCopyButton* copy_ = nullptr;
    QLabel* picture_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* caption_ = nullptr;
    QToolButton* pin_ = nullptr;
    QToolButton* remove_ = nullptr;
};

class ClipboardHistoryView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 380;
    static constexpr int kMinimumHeight = 360;
    // Rows are made a batch at a time: the first batch when the list is built, the next when it is
    // scrolled near its end. A long history then opens as fast as a short one, and rows nobody
    // scrolled to take no memory.
    static constexpr std::size_t kRowBatch = 50;

    explicit ClipboardHistoryView(ClipboardHistoryTool& tool, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search_; }
    QWidget* offNotice() const { return offNotice_; }
    QPushButton* turnOnButton() const { return turnOn_; }
    QLabel* emptyText() const { return empty_; }
    QLabel* countLabel() const { return count_; }
    // Says why the last copy did not happen; hidden after one that did.
    QLabel* copyProblem() const { return copyProblem_; }
    // A search's result is still on its way.
    bool searching() const { return searcher_.busy(); }
    ClearHistoryButton* clearButton() const { return clear_; }
    // The rows shown, in order (at most the batches made so far).
    std::vector<ClipRow*> visibleRows() const;
    // Makes the next batch of rows, when there are more entries to show.
    void showMoreRows();

    // Rebuilds the list from the store and the search text (a search: when its result is in).
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshNotice();
    // Shows the entries at these positions of the store's history, in this order.
    void showPositions(const std::vector<std::size_t>& positions);
    void copyRow(ClipRow* row);
    // Moves the keyboard focus to the shown row at `index`; below zero, to the search field.
    void focusRow(int index);
    // Escape: clears the search, or closes the window when there is none.
    void escape();

    ClipboardHistoryTool& tool_;
    ClipboardHistoryStore& store_;
    std::optional<std::string> copiedID_;
    QLineEdit* search_ = nullptr;
    QWidget* offNotice_ = nullptr;
    QPushButton* turnOn_ = nullptr;
    QWidget* listHost_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QWidget* scroll_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* copyProblem_ = nullptr;
    ClearHistoryButton* clear_ = nullptr;
    ClipboardSearcher searcher_;
    std::vector<std::size_t> positions_;
    std::map<std::string, ClipRow*> rows_;
    std::vector<ClipRow*> shown_;
    std::size_t rowLimit_ = kRowBatch;
    std::size_t resultCount_ = 0;
    QTimer captionTimer_;
};

} // namespace tocka
