/*
 * Builds the whole content once, in the constructor: a header, a scrolling list with one block per
 * release, and a bottom bar with the button. The view does not close its window itself but asks
 * the WindowManager by identifier. Reading the changelog is separate from the widgets: the static
 * functions return entries, and the caller passes the ones to show to the constructor.
 */
#include "app/shell/whats_new_window.h"

#include "app/pet/zib_view.h"

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/settings/controls/card.h"
#include "app/shell/window_registry.h"
#include "core/click/ripple_look.h"
#include "platform/common/qt_text.h"
#include "platform/common/resource_paths.h"

namespace tocka {

namespace {

// The text is passed with its length, so it needs no terminating zero. If QColor cannot parse it,
// the fallback is about (255, 89, 31).
QColor brandOrange() {
    const QColor parsed(QString::fromUtf8(Brand::orange.data(), static_cast<qsizetype>(Brand::orange.size())));
    return parsed.isValid() ? parsed : QColor::fromRgbF(1.0f, 0.35f, 0.12f, 1.0f);
}


// The 6 x 6 square before each note.
class NoteMark final : public QWidget {
public:
    // The margin that centres the mark in entryView() counts on this height of 6, so change both
    // together.
    explicit NoteMark(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(6, 6); }

protected:
    // The temporary painter ends with the statement, so painting is finished before the handler
    // returns.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), brandOrange()); }
};

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    QLabel* label = makePlainLabel(text, parent);
    QPalette palette = label->palette();
    // QLabel draws its text with WindowText, so the palette's dimmer placeholder colour is copied
    // into that role. It is read once, when the label is made.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

QWidget* entryView(const ChangelogEntry& entry, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    QLabel* title = makePlainLabel(toQString(entry.title), box);
    title->setObjectName(QStringLiteral("entryTitle"));
    title->setWordWrap(true);
    QFont headline = title->font();
    headline.setBold(true);
    // Sizes are relative to the label's own font and so follow the user's setting: a 10 pt font
    // gives an 11 pt title and an 8.5 pt stamp.
    headline.setPointSizeF(headline.pointSizeF() * 1.1);
    title->setFont(headline);
    QLabel* stamp = secondaryLabel(toQString(entry.version) + QStringLiteral(" · ") + toQString(entry.date), box);
    stamp->setObjectName(QStringLiteral("entryStamp"));
    QFont caption = stamp->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    stamp->setFont(caption);
    // The title takes the spare width and wraps inside it, while the stamp keeps its natural width
    // at the right.
    titleRow->addWidget(title, 1, Qt::AlignVCenter);
    titleRow->addWidget(stamp, 0, Qt::AlignVCenter | Qt::AlignRight);
    column->addLayout(titleRow);

    for (const std::string& note : entry.notes) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        QLabel* text = makePlainLabel(toQString(note), box);
        text->setObjectName(QStringLiteral("entryNote"));
        text->setWordWrap(true);
        // Centre the square on the first line of the note.
        auto* markBox = new QVBoxLayout();
        // With a line height of 18 the top margin is (18 - 6) / 2 = 6 pixels. The stretch below
        // the mark holds it at the first line when the note wraps onto more.
        markBox->setContentsMargins(0, (text->fontMetrics().height() - 6) / 2, 0, 0);
        markBox->addWidget(new NoteMark(box));
        markBox->addStretch(1);
        row->addLayout(markBox);
        row->addWidget(text, 1);
        column->addLayout(row);
    }
    return box;
}

} // namespace

WhatsNewView::WhatsNewView(std::vector<ChangelogEntry> entries, WindowManager& windows, const std::string& versionText,
                           QWidget* parent)
    : QWidget(parent), entries_(std::move(entries)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout();
    header->setContentsMargins(20, 20, 20, 20);
    header->setSpacing(14);
    header->addWidget(new ZibView(PetMood::excited, false, 64, {}, this), 0, Qt::AlignVCenter);
    auto* heading = new QVBoxLayout();
    heading->setSpacing(2);
    QLabel* title = makePlainLabel(QStringLiteral("What's new"), this);
    QFont big = title->font();
    big.setPointSize(24);
    big.setBold(true);
    title->setFont(big);
    heading->addWidget(title);
    QLabel* version = secondaryLabel(QStringLiteral("You are on tocka ") + toQString(versionText) + QStringLiteral("."), this);
    version->setObjectName(QStringLiteral("versionLine"));
    heading->addWidget(version);
    header->addLayout(heading);
    header->addStretch(1);
    column->addLayout(header);

    column->addWidget(makeDivider(this));

    // The releases.
    auto* scroll = new QScrollArea(this);
    // The list is given the viewport's width, so long titles and notes wrap instead of running off
    // to the side, where there is no scroll bar to reach them.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(20, 20, 20, 20);
    listColumn->setSpacing(18);
    // Reads the member, because the `entries` parameter has already been moved from.
    for (const ChangelogEntry& entry : entries_) listColumn->addWidget(entryView(entry, list));
    // Takes up spare height, so a short list stays at the top instead of spreading out.
    listColumn->addStretch(1);
    scroll->setWidget(list);
    // The list gets the height left over by the header and the bottom bar, which therefore stay in
    // view while it scrolls.
    column->addWidget(scroll, 1);

    column->addWidget(makeDivider(this));

    // Bottom bar.
    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(14, 14, 14, 14);
    bottom->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setDefault(true);
    bottom->addWidget(done);
    column->addLayout(bottom);

    // The manager is captured by reference and must outlive this view. It looks the window up by
    // identifier, so the button works only when this content is shown under kWindowID.
    connect(done, &QPushButton::clicked, this, [&windows] { windows.close(QString::fromLatin1(kWindowID)); });
    // A default button answers the keyboard by itself only in a QDialog, and this is a plain
    // widget, so shortcuts click it. Key_Return is the main key, Key_Enter the one on the keypad.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, done, &QPushButton::click);
    }
}

const std::vector<ChangelogEntry>& WhatsNewView::changelog() {
    // A failed read is kept too: the list then stays empty until the process ends, even if the
    // file appears later.
    static const std::vector<ChangelogEntry> entries = readChangelog(resourcePath(QStringLiteral("Changelog.json")));
    return entries;
}

std::vector<ChangelogEntry> WhatsNewView::readChangelog(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    // readAll() has no error result of its own and may return just part of the file, so the file's
    // error state is tested before decoding.
    if (file.error() != QFileDevice::NoError) return {};
    // The view points into `bytes`, which stays alive until decoding has returned.
    auto entries = ChangelogEntry::decodeList(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    return entries ? std::move(*entries) : std::vector<ChangelogEntry>{};
}

} // namespace tocka
