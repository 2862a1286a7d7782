#include "app/settings/pet_pane.h"

#include <cmath>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/pet/companion_view.h"
#include "app/pet/pet_window_controller.h"
#include "app/prefs/prefs_store.h"
#include "app/settings/controls/adaptive_grid_layout.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/toggle.h"
#include "core/pet/pet_brain.h"
#include "core/prefs/prefs.h"
#include "platform/ports/screens.h"

namespace tocka {

namespace {

QString petText(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The fixed readout every companion of the pane shows.
CompanionReadout petPreviewReadout() {
    CompanionReadout r;
    r.streakDays = 12;
    r.todayClicks = 1480;
    r.recordingSeconds = 0;
    r.pressVolume = 0.7;
    r.muted = false;
    return r;
}

constexpr PetMood kPetGridMoods[] = {PetMood::bounce, PetMood::wink,      PetMood::excited,
                                     PetMood::surprised, PetMood::love,   PetMood::dizzy,
                                     PetMood::celebrate, PetMood::yawn,   PetMood::dozing};

// One card of "The crew": the companion drawn at 56 in a 64 × 64 frame over its name.
class CompanionCard final : public QAbstractButton {
public:
    CompanionCard(Companion companion, QWidget* parent) : QAbstractButton(parent) {
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->setSpacing(6);
        auto* frame = new QWidget(this);
        frame->setFixedSize(64, 64);
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        view_ = new CompanionView(Clock::system(), frame);
        view_->setGeometry(frame->rect());
        view_->setCompanion(companion);
        view_->setSquareSize(56);
        view_->setReadout(petPreviewReadout());
        view_->setAccessibleName(QString()); // the card names it
        layout->addWidget(frame, 0, Qt::AlignHCenter);
        name_ = new QLabel(petText(CompanionTexts::displayName(companion)), this);
        name_->setTextFormat(Qt::PlainText);
        name_->setAlignment(Qt::AlignCenter);
        name_->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(name_);
        setAccessibleName(petText(CompanionTexts::displayName(companion)) + QStringLiteral(": ") +
                          petText(CompanionTexts::blurb(companion)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setCurrent(bool current) {
        setChecked(current);
        QFont f = name_->font();
        f.setWeight(current ? QFont::DemiBold : QFont::Normal);
        name_->setFont(f);
        update();
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = palette().color(QPalette::Highlight);
        QColor fill = accent;
        fill.setAlphaF(0.15f);
        QColor line = isChecked() ? accent : palette().color(QPalette::PlaceholderText);
        if (!isChecked()) line.setAlphaF(0.25f);
        p.setPen(QPen(line, 1));
        p.setBrush(isChecked() ? QBrush(fill) : QBrush(Qt::NoBrush));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        if (hasFocus()) {
            p.setPen(QPen(accent, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 9, 9);
        }
    }

private:
    CompanionView* view_;
    QLabel* name_;
};

PetWindowController& paneOwnedPet(PaneContext& context) {
    return context.pet ? *context.pet : PetWindowController::shared();
}

} // namespace

PetPreview::PetPreview(PointerMotion* motion, Screens* screens, const Clock& clock, QWidget* parent)
    : QWidget(parent), motion_(motion), screens_(screens) {
    setFixedSize(PetPane::kPreviewFrame, PetPane::kPreviewFrame);
    view_ = new CompanionView(clock, this);
    view_->setGeometry(rect());
    view_->setSquareSize(PetPane::kPreviewSize);
    view_->setBottomRoom(0);
    view_->setReadout(petPreviewReadout());
    if (motion_) {
        connect(motion_, &PointerMotion::moved, this, [this](QPointF pixels) {
            QPointF point = pixels;
            if (screens_)
                for (const ScreenInfo& s : screens_->screens())
                    if (s.pixelFrame().contains(pixels.toPoint())) {
                        point = s.pointFromPixels(pixels);
                        break;
                    }
            lookAt(point);
        });
    }
}

void PetPreview::setCompanion(Companion companion) {
    companion_ = companion;
    view_->setCompanion(companion);
}

void PetPreview::setMood(PetMood mood) { view_->setMood(mood); }

void PetPreview::setFollowCursor(bool follow) {
    follow_ = follow;
    view_->setGaze(follow ? gaze_ : QPointF());
    updateListening();
}

void PetPreview::lookAt(QPointF global) {
    if (!follow_) return;
    // The eye point measured in the preview's own window, whatever window is in front.
    const QRectF square = view_->squareRect();
    const auto anchor = CompanionTexts::eyeAnchor(companion_);
    const QPointF eye = mapToGlobal(square.topLeft() + QPointF(anchor[0] * square.width(), anchor[1] * square.height()));
    const PetVector v = PetGaze::offset({eye.x(), -eye.y()}, {global.x(), -global.y()}, 0.6 * PetPane::kPreviewSize);
    const PetVector look = PetGaze::quantizedFlipped(v);
    const QPointF gaze(look.x, look.y);
    if (gaze == gaze_) return;
    gaze_ = gaze;
    view_->setGaze(gaze);
}

void PetPreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateListening();
}

void PetPreview::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateListening();
}

void PetPreview::updateListening() {
    const bool want = motion_ && follow_ && isVisible();
    if (want == listening_.active()) return;
    if (want) {
        listening_ = motion_->listen();
    } else {
        listening_.reset();
    }
}

PetPane::PetPane(PaneContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    PrefsStore& store = *context_.prefs;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto* mainCard = new Card(std::nullopt, this);
    mainCard->add(new Toggle(QStringLiteral("Keep a companion on my desktop"), bindPrefs(store, &Prefs::petEnabled)));
    mainCard->add(new NoteText(QStringLiteral(
        "A small creature who hops when you click, gets excited by click streaks, dozes off when you step away and "
        "wears a REC badge while you record. Drag it anywhere.")));
    compositorNote_ = new NoteText(QStringLiteral("No compositor: the companion is drawn without soft edges."), mainCard);
    compositorNote_->setAccessibleName(compositorNote_->text());
    mainCard->add(compositorNote_);
    compositorNote_->setVisible(context_.compositorRunning && !context_.compositorRunning());
    layout->addWidget(mainCard);

    auto* crewCard = new Card(QStringLiteral("The crew"), this);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (Companion c : kAllCompanions) {
        auto* card = new CompanionCard(c, crewCard);
        connect(card, &QAbstractButton::clicked, this, [this, c] { selectCompanion(c); });
        row->addWidget(card, 1, Qt::AlignTop);
        cards_ << card;
    }
    crewCard->add(row);
    auto* description = new QVBoxLayout;
    description->setSpacing(4);
    heading_ = new QLabel(crewCard);
    heading_->setTextFormat(Qt::PlainText);
    QFont headline = heading_->font();
    headline.setWeight(QFont::DemiBold);
    heading_->setFont(headline);
    tagline_ = new NoteText(QString(), crewCard);
    detail_ = new NoteText(QString(), crewCard);
    detail_->setWordWrap(true);
    description->addWidget(heading_);
    description->addWidget(tagline_);
    description->addWidget(detail_);
    crewCard->add(description);
    chatty_ = new Toggle(QString(), bindPrefs(store, &Prefs::petChatty), crewCard);
    crewCard->add(chatty_);
    crewCard->add(new NoteText(QStringLiteral(
        "Said in a bubble for a few seconds: a hello, the first recording of the day, every 1,000th click, dozing off, "
        "a long streak. Never a pop-up, never a sound.")));
    layout->addWidget(crewCard);

    settingsCard_ = new Card(QStringLiteral("Zib\u2019s settings"), this);
    auto* size = new ChoicePicker(QStringLiteral("Size"), ChoicePicker::Style::segmented);
    bindChoices<PetSize>(size,
                         std::vector<Choice<PetSize>>{{QStringLiteral("Small"), PetSize::small},
                                                      {QStringLiteral("Medium"), PetSize::medium},
                                                      {QStringLiteral("Large"), PetSize::large}},
                         bindPrefs(store, &Prefs::petSize));
    settingsCard_->add(size);
    settingsCard_->add(new Toggle(QStringLiteral("Eyes follow the cursor"), bindPrefs(store, &Prefs::petEyesFollowCursor)));
    settingsCard_->add(new Toggle(QStringLiteral("React to clicks and scrolling"), bindPrefs(store, &Prefs::petReacts)));
    settingsCard_->add(new NoteText(QStringLiteral(
        "Hops on clicks, looks surprised at right-clicks, gets dizzy on long scrolls, celebrates every 1,000th click, "
        "and loves a pat: rest the cursor on it.")));
    auto* doze = new ChoicePicker(QStringLiteral("Doze off after"), ChoicePicker::Style::popUp);
    bindChoices<std::int64_t>(doze,
                              std::vector<Choice<std::int64_t>>{{QStringLiteral("1 minute"), 1},
                                                                {QStringLiteral("2 minutes"), 2},
                                                                {QStringLiteral("5 minutes"), 5},
                                                                {QStringLiteral("10 minutes"), 10},
                                                                {QStringLiteral("Never"), 0}},
                              bindPrefs(store, &Prefs::petDozeMinutes));
    settingsCard_->add(doze);
    above_ = new Toggle(QString(), bindPrefs(store, &Prefs::petAlwaysOnTop), settingsCard_);
    settingsCard_->add(above_);
    settingsCard_->add(new NoteText(QStringLiteral("Full-screen windows still cover it.")));
    moveBack_ = new QPushButton(settingsCard_);
    connect(moveBack_, &QPushButton::clicked, this, [this] { paneOwnedPet(context_).resetPosition(); });
    settingsCard_->addRow({moveBack_}, 1);
    layout->addWidget(settingsCard_);

    auto* tryCard = new Card(QStringLiteral("Try every expression"), this);
    auto* tryRow = new QHBoxLayout;
    tryRow->setSpacing(24);
    preview_ = new PetPreview(context_.pointerMotion, context_.screens, context_.clock ? *context_.clock : Clock::system(),
                              tryCard);
    tryRow->addWidget(preview_, 0, Qt::AlignTop);
    auto* grid = new QWidget(tryCard);
    auto* gridLayout = new AdaptiveGridLayout(92, 8, grid);
    for (PetMood m : kPetGridMoods) {
        auto* button = new QPushButton(petText(petMoodTitle(m)), grid);
        button->setAccessibleName(button->text());
        connect(button, &QPushButton::clicked, this, [this, m] { playMood(m); });
        gridLayout->addWidget(button);
    }
    tryRow->addWidget(grid, 1, Qt::AlignTop);
    tryCard->add(tryRow);
    layout->addWidget(tryCard);
    layout->addStretch(1);

    connect(&store, &PrefsStore::prefsAssigned, this, &PetPane::refresh);
    refresh();
}

void PetPane::refresh() {
    const Prefs prefs = context_.prefs->prefs();
    const Companion c = prefs.petCompanion;
    const QString name = petText(CompanionTexts::displayName(c));
    for (int i = 0; i < cards_.size(); ++i)
        static_cast<CompanionCard*>(cards_[i])->setCurrent(kAllCompanions[size_t(i)] == c);
    const CompanionSkill skill = CompanionTexts::skill(c);
    heading_->setText(name + QStringLiteral(" \u00B7 ") + petText(skill.title));
    heading_->setAccessibleName(heading_->text());
    tagline_->setText(petText(CompanionTexts::blurb(c)));
    tagline_->setAccessibleName(tagline_->text());
    detail_->setText(petText(skill.detail));
    detail_->setAccessibleName(detail_->text());
    chatty_->setLabel(QStringLiteral("Hints: a short line in ") + name + QStringLiteral("\u2019s voice, a few times a day"));
    settingsCard_->titleLabel()->setText(name + QStringLiteral("\u2019s settings"));
    settingsCard_->titleLabel()->setAccessibleName(settingsCard_->titleLabel()->text());
    above_->setLabel(QStringLiteral("Keep ") + name + QStringLiteral(" above other windows"));
    moveBack_->setText(QStringLiteral("Move ") + name + QStringLiteral(" back to the corner"));
    moveBack_->setAccessibleName(moveBack_->text());
    moveBack_->setEnabled(prefs.petEnabled);
    preview_->setCompanion(c);
    preview_->setFollowCursor(prefs.petEyesFollowCursor);
}

void PetPane::selectCompanion(Companion companion) {
    Prefs prefs = context_.prefs->prefs();
    if (prefs.petCompanion == companion) return;
    prefs.petCompanion = companion;
    context_.prefs->setPrefs(std::move(prefs));
}

void PetPane::setMood(PetMood mood) {
    mood_ = mood;
    preview_->setMood(mood);
}

void PetPane::playMood(PetMood mood) {
    setMood(PetMood::idle);
    QTimer::singleShot(0, this, [this, mood] { setMood(mood); });
    if (mood == PetMood::dozing || mood == PetMood::yawn) return;
    QTimer::singleShot(kMoodReturnMs, this, [this, mood] {
        if (mood_ == mood) setMood(PetMood::idle);
    });
}

} // namespace tocka
