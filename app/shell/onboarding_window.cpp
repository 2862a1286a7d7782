/*
 * Shows whether tocka can hear clicks and switches between a welcome page and a waiting page to
 * match. The timer and the Check Again button both lead to poll(), which tries to start the event
 * tap, stores its state in tapRunning_ and calls showState() to bring mood, title, reason and page
 * into line. showState() relies on tapRunning_ instead of asking whether the tap runs, so the
 * field must be set before each call. The welcome button ends in finish(), which stores the done
 * flag and closes the window.
 */
#include "app/shell/onboarding_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/prefs/prefs_store.h"
#include "app/settings/controls/brand_colors.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/text_button.h"
#include "app/pet/zib_view.h"
#include "app/shell/window_registry.h"
#include "core/prefs/prefs.h"
#include "platform/ports/pointer_events.h"

namespace tocka {

namespace {

constexpr int kPadding = 28;
constexpr int kSpacing = 18;
// Spacing inside a page; kSpacing separates the companion, the title and the stack of pages.
constexpr int kPageSpacing = 14;
constexpr int kCompanionSize = 110;
constexpr int kTitlePixels = 24;
constexpr int kButtonHeight = 34;

// The view's own texts mark bold parts with double asterisks.
const char* const kWelcomeText =
    "Click anywhere. That sound is tocka. The tray icon holds every sound, the ripple settings and the screen "
    "recorder.";
const char* const kWelcomeSteps[] = {
    "Pick a sound from the tray icon › **Sound**.",
    "Tune the ripple in **Settings › Ripple**.",
    "Record your screen with clicks baked in: **Record Screen…**",
};
const char* const kListenText =
    "tocka listens for mouse buttons and scrolling only. It never reads your keyboard, and what or where you "
    "click never leaves this computer.";
// Shown when the tap is available but not running, a case in which the availability carries no
// reason to show.
const char* const kTapStuckReason =
    "The desktop offers what tocka needs, but tocka could not start listening yet.";
const char* const kRetryNote = "tocka checks again every second and starts as soon as it can.";

// One of the constant texts above as rich text: escaped first, then "**x**" made bold. Only
// for the view's own constants; outside text never goes through here.
QString boldMarked(const char* constant) {
    // Splitting at the marks puts the bold parts at odd indexes: "the **Sound** tab" gives "the ",
    // "Sound" and " tab". A text that starts with a mark yields an empty first part, so the count
    // still holds. Marks must come in pairs, or the rest of the text turns bold.
    const QStringList parts = QString::fromUtf8(constant).toHtmlEscaped().split(QStringLiteral("**"));
    QString html;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        html += (i % 2 == 1) ? QStringLiteral("<b>") + parts[i] + QStringLiteral("</b>") : parts[i];
    }
    return html;
}

// Gives the plain wording for accessible names, so a screen reader meets neither asterisks nor
// tags.
QString withoutMarks(const char* constant) { return QString::fromUtf8(constant).remove(QStringLiteral("**")); }

QLabel* wrappedText(const char* constant, Qt::Alignment alignment, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Set explicitly because boldMarked() escapes every text, even one without bold parts, and the
    // result must be read as HTML.
    label->setTextFormat(Qt::RichText);
    label->setText(boldMarked(constant));
    label->setAccessibleName(withoutMarks(constant));
    label->setWordWrap(true);
    label->setAlignment(alignment);
    return label;
}

QPushButton* wideButton(const QString& text, QWidget* parent) {
    QPushButton* button = makeTextButton(text, parent);
    button->setMinimumHeight(kButtonHeight);
    // The button fills the page's width, while its height stays fixed by the size hint and the
    // minimum above.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// The step number: white, bold, in a 20 px circle of the brand orange.
class StepNumber final : public QWidget {
public:
    // The fixed size keeps the circle round whatever room the layout has. StepBox counts on the
    // same 20 px when it lines the number up with its text.
    StepNumber(int number, QWidget* parent) : QWidget(parent), number_(number) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(brandOrange());
        painter.drawEllipse(QRectF(rect()));
        QFont digits = font();
        digits.setBold(true);
        digits.setPixelSize(11);
        painter.setFont(digits);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, QString::number(number_));
    }

private:
    int number_;
};

// Numbered steps over a faint rounded box.
class StepBox final : public QWidget {
public:
    // Builds one row per step, numbered from 1 in the order given. The layouts and child widgets
    // belong to the box through Qt's parent ownership.
    StepBox(std::initializer_list<const char*> steps, QWidget* parent) : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(8);
        int number = 0;
        for (const char* step : steps) {
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            QLabel* text = wrappedText(step, Qt::AlignLeft | Qt::AlignVCenter, this);
            auto* numberColumn = new QVBoxLayout;
            // Centres the circle on the first line of text: a line height of 26 gives a top margin
            // of 3. A line lower than the circle, say 18, would give -1, so the margin stops at 0.
            numberColumn->setContentsMargins(0, std::max(0, (text->fontMetrics().height() - 20) / 2), 0, 0);
            // The stretch below the circle keeps it at the top when the step's text wraps onto
            // more lines.
            numberColumn->addWidget(new StepNumber(++number, this));
            numberColumn->addStretch(1);
            row->addLayout(numberColumn);
            row->addWidget(text, 1);
            column->addLayout(row);
        }
        // The height may not grow past the size hint, so spare room goes to the page's closing
        // stretch and not into the box.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Starting from the text colour at 5 percent opacity gives a faint contrast on light and
        // dark palettes alike.
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.05f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, fill);
    }
};

QVBoxLayout* pageLayout(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    // No margins here, since the view's outer column already pads every side by kPadding.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kPageSpacing);
    return layout;
}

} // namespace

// Builds both pages once and later only switches between them. The services are moved into
// services_ at the start, so the body must use the member and not the parameter.
OnboardingView::OnboardingView(Services services, QWidget* parent) : QWidget(parent), services_(std::move(services)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kSpacing);
    // This stretch and its twin at the end of the column share the spare height, which keeps the
    // content centred vertically.
    column->addStretch(1);
    // The mood given here is provisional: showState() sets the real one before the constructor
    // ends.
    companion_ = new ZibView(PetMood::idle, false, kCompanionSize, {}, this);
    column->addWidget(companion_, 0, Qt::AlignHCenter);

    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    QFont big = title_->font();
    big.setPixelSize(kTitlePixels);
    big.setBold(true);
    // Qt tries the families in order, and the label's own family comes last for systems without
    // the rounded ones.
    big.setFamilies({QStringLiteral("Nunito"), QStringLiteral("Quicksand"), QStringLiteral("Varela Round"),
                     QStringLiteral("M PLUS Rounded 1c"), big.family()});
    title_->setFont(big);
    column->addWidget(title_);

    // The welcome page.
    welcome_ = new QWidget(this);
    QVBoxLayout* welcome = pageLayout(welcome_);
    welcome->addWidget(wrappedText(kWelcomeText, Qt::AlignCenter, welcome_));
    // The entries are passed one by one, so a step added to kWelcomeSteps does not appear until it
    // is listed here too.
    welcome->addWidget(new StepBox({kWelcomeSteps[0], kWelcomeSteps[1], kWelcomeSteps[2]}, welcome_));
    startClicking_ = wideButton(QStringLiteral("Start clicking"), welcome_);
    startClicking_->setDefault(true);
    welcome->addWidget(startClicking_);
    welcome->addStretch(1);

    // The page while tocka cannot hear clicks.
    notListening_ = new QWidget(this);
    QVBoxLayout* waiting = pageLayout(notListening_);
    waiting->addWidget(wrappedText(kListenText, Qt::AlignCenter, notListening_));
    // Starts empty; showState() fills it in whenever the tap is not running.
    reason_ = new NoteText({}, notListening_, NoteText::Tone::warning);
    reason_->setObjectName(QStringLiteral("reason"));
    reason_->setAlignment(Qt::AlignCenter);
    waiting->addWidget(reason_);
    checkAgain_ = wideButton(QStringLiteral("Check Again"), notListening_);
    checkAgain_->setDefault(true);
    waiting->addWidget(checkAgain_);
    QPushButton* reopen = wideButton(QStringLiteral("Quit & Reopen tocka"), notListening_);
    waiting->addWidget(reopen);
    relaunchError_ = new NoteText({}, notListening_, NoteText::Tone::error);
    relaunchError_->setObjectName(QStringLiteral("relaunchError"));
    relaunchError_->setAlignment(Qt::AlignCenter);
    relaunchError_->hide();
    waiting->addWidget(relaunchError_);
    auto* note = new NoteText(QString::fromUtf8(kRetryNote), notListening_);
    note->setAlignment(Qt::AlignCenter);
    note->setAccessibleName(note->text());
    waiting->addWidget(note);
    waiting->addStretch(1);

    // The stack asks for enough room for the larger page, so switching pages does not change the
    // size it needs.
    pages_ = new QStackedWidget(this);
    pages_->addWidget(welcome_);
    pages_->addWidget(notListening_);
    column->addWidget(pages_);
    column->addStretch(1);

    connect(startClicking_, &QPushButton::clicked, this, &OnboardingView::finish);
    connect(checkAgain_, &QPushButton::clicked, this, &OnboardingView::poll);
    connect(reopen, &QPushButton::clicked, this, [this] {
        // No value means the relaunch was accepted, and a string is the reason it failed. Without
        // a relaunch service the click reports a fixed message. A later attempt that succeeds
        // clears and hides the earlier error.
        const std::optional<QString> failure =
            services_.relaunch ? services_.relaunch() : std::optional<QString>(QStringLiteral("tocka cannot reopen itself here."));
        relaunchError_->setText(failure.value_or(QString()));
        relaunchError_->setAccessibleName(relaunchError_->text());
        relaunchError_->setVisible(failure.has_value());
    });
    // Return presses the page's main button.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Qt treats the main Return key and the keypad's Enter as different keys, so each needs
        // its own shortcut.
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            (page() == Page::welcome ? startClicking_ : checkAgain_)->click();
        });
    }

    timer_.setInterval(kPollIntervalMs);
    // Qt's default coarse timer may be off by about 5 percent; a precise one keeps to the
    // millisecond where it can.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &OnboardingView::poll);
    timer_.start();

    // The first page shows the state at opening; the timer's first tick starts what it can.
    tapRunning_ = services_.eventTap.running();
    showState();
}

void OnboardingView::poll() {
    // Availability is asked only while the tap is not running, and a start is tried only when the
    // tap is available and a start function was given.
    if (!services_.eventTap.running() && services_.eventTap.available() && services_.startTap) services_.startTap();
    // Read again after the attempt, since startTap() may leave the tap stopped. A tap that starts
    // later is noticed on a following tick, and one that stops brings the waiting page back.
    tapRunning_ = services_.eventTap.running();
    showState();
}

void OnboardingView::finish() {
    // The whole set is copied, one flag changed and the set written back, so the other preferences
    // keep their values.
    Prefs prefs = services_.prefs.prefs();
    prefs.onboardingDone = true;
    services_.prefs.setPrefs(std::move(prefs));
    // Closing comes last, after the flag is stored, so nothing here needs the view or its services
    // once the window is closed.
    services_.windows.close(QString::fromLatin1(kWindowID));
}

QString OnboardingView::titleText() const {
    return tapRunning_ ? QStringLiteral("You're all set") : QStringLiteral("tocka cannot hear clicks yet");
}

void OnboardingView::showState() {
    companion_->setMood(tapRunning_ ? PetMood::excited : PetMood::idle);
    title_->setText(titleText());
    title_->setAccessibleName(title_->text());
    // The reason is asked for again on every call while tocka waits, so the text follows a change
    // on the desktop. When the tap runs, the label keeps its old text on the page that is not
    // shown.
    if (!tapRunning_) {
        const Availability availability = services_.eventTap.available();
        const QString reason = availability ? QString::fromUtf8(kTapStuckReason) : availability.reason;
        reason_->setText(reason);
        reason_->setAccessibleName(reason);
    }
    // Switched last, when title and reason already hold the new state.
    pages_->setCurrentWidget(tapRunning_ ? welcome_ : notListening_);
}

} // namespace tocka
