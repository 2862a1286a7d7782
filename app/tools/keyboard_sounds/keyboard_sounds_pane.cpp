/*
 * Builds the settings page and paints its keyboard tiles. Controls write to the tool's settings
 * record, and the subscription to that record calls refresh(), which sets the tiles' checks and
 * the visibility of the Input Monitoring row. A click on a tile therefore takes a round trip:
 * choose() updates the record, refresh() moves the check, and the tool plays a preview. Failures
 * to prepare sounds come by a separate signal from the tool.
 */
#include "app/tools/keyboard_sounds/keyboard_sounds_pane.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include "app/settings/controls/adaptive_grid_layout.h"
#include "app/settings/controls/binding.h"
#include "app/settings/controls/brand_colors.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/keyboard_privacy_note.h"
#include "app/settings/controls/slider_row.h"
#include "app/settings/controls/toggle.h"
#include "app/tools/keyboard_sounds/keyboard_sounds_tool.h"
#include "core/keyboard_sounds/keyboard_profile.h"
#include "core/settings/value_texts.h"

namespace tocka {

namespace {


// Shared by measuring and painting: heightForWidth() is right only while both wrap the text in the
// same way.
constexpr int kTextFlags = Qt::AlignLeading | Qt::AlignTop | Qt::TextWordWrap;

} // namespace

// ------------------------------------------------------------------------------- KeyboardTile

KeyboardTile::KeyboardTile(const KeyboardProfile& profile, QWidget* parent)
    : QAbstractButton(parent), name_(QString::fromStdString(profile.name)), blurb_(QString::fromStdString(profile.blurb)) {
    setCheckable(true);
    setText(name_);
    setToolTip(QStringLiteral("Click to use and hear it."));
    setAccessibleName(name_);
    setAccessibleDescription(blurb_);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth() only when the size policy says so; without it a wrapped
    // blurb could be cut off in a narrow column.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QAbstractButton::toggled, this, [this] { update(); });
}

QFont KeyboardTile::nameFont() const {
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont KeyboardTile::blurbFont() const {
    QFont f = font();
    // A font sized in pixels reports a point size of -1, so it is scaled by pixels instead. The
    // pixel branch rounds down and stops at 8: 12 becomes 10, and 9 becomes 8 rather than 7.
    if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * 0.85);
    else f.setPixelSize(std::max(8, int(f.pixelSize() * 0.85)));
    return f;
}

// Measures both texts wrapped to the width inside the padding, in a rectangle tall enough not to
// limit them. At width 170 the text gets 150; a name 17 high and a blurb 30 high give 20 + 17 + 3
// + 30 = 70, while shorter texts stop at the minimum of 64. The text width is kept at 1 or more
// for widths smaller than the padding.
int KeyboardTile::heightForWidth(int width) const {
    const int textWidth = std::max(1, width - 2 * kPadding);
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics blurbMetrics(blurbFont());
    const int nameHeight = nameMetrics.boundingRect(QRect(0, 0, textWidth, 100000), kTextFlags, name_).height();
    const int blurbHeight = blurbMetrics.boundingRect(QRect(0, 0, textWidth, 100000), kTextFlags, blurb_).height();
    return std::max(kMinimumHeight, 2 * kPadding + nameHeight + kLineSpacing + blurbHeight);
}

QSize KeyboardTile::sizeHint() const {
    return {KeyboardSoundsPane::kMinimumTileWidth, heightForWidth(KeyboardSoundsPane::kMinimumTileWidth)};
}

// The width here is just the padding, far below the grid's column width, so a tile by itself does
// not force the page wide.
QSize KeyboardTile::minimumSizeHint() const { return {2 * kPadding, kMinimumHeight}; }

// Paints fill, outline, texts and focus ring in that order. The text positions must stay in step
// with heightForWidth(), which reserves the room for them.
void KeyboardTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    const QColor text = palette().color(QPalette::WindowText);

    QColor fill = selected ? brandOrange() : text;
    // The opacity is 0.18 when selected, 0.05 otherwise and 0.10 while an unselected tile is
    // pressed; pressing the selected tile does not change its fill.
    fill.setAlphaF(float(selected ? kSelectedFillOpacity : kFillOpacity * (isDown() ? 2 : 1)));
    // The pen is centred on the path, so moving the box in by half its width, 0.75, keeps the
    // whole outline inside the widget.
    const double inset = kOutlineWidth / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);
    painter.fillPath(path, fill);
    if (selected) {
        painter.setPen(QPen(brandOrange(), kOutlineWidth));
        painter.drawPath(path);
    }

    const QRect textRect = rect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    painter.setFont(nameFont());
    painter.setPen(text);
    QRect nameRect;
    // The rectangle drawText() hands back holds the height the name really took, one line or
    // several, and the blurb starts that far down plus the line spacing.
    painter.drawText(textRect, kTextFlags, name_, &nameRect);
    painter.setFont(blurbFont());
    painter.setPen(secondaryTextColor(palette()));
    painter.drawText(textRect.adjusted(0, nameRect.height() + kLineSpacing, 0, 0), kTextFlags, blurb_);

    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The ring sits 1.5 inside the outline with a slightly smaller radius, so a tile that is
        // both selected and focused shows both.
        painter.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), kRadius - 1, kRadius - 1);
    }
}

// ------------------------------------------------------------------------- KeyboardSoundsPane

QString KeyboardSoundsPane::toggleText() { return QStringLiteral("Play a sound when I type"); }

QString KeyboardSoundsPane::privacyText() {
    return QStringLiteral(
        "tocka only notices that a key was pressed (and whether it was Space, Return or Delete) to pick a sound. "
        "It never reads or keeps what you type, stays silent in password fields, and follows tocka's on/off "
        "switch, Quiet In These Apps and Quiet On Calls. Password fields are recognised only when their app "
        "reports them to the accessibility bus (GTK apps always, most others only while the desktop's "
        "accessibility is on) or while a prompt grabs the keyboard; tocka does not switch accessibility on.");
}

QString KeyboardSoundsPane::prepareErrorText(const std::string& error) {
    return QStringLiteral("tocka could not prepare the keyboard sounds: ") + QString::fromStdString(error);
}

KeyboardSoundsPane::KeyboardSoundsPane(KeyboardSoundsTool& tool, QWidget* parent)
    : KeyboardSoundsPane(tool, InputMonitoringRow::desktopChecks(), parent) {}

// Builds the cards first and subscribes last. The subscription calls refresh() at once, and that
// needs main_ and tiles_ to be filled already.
KeyboardSoundsPane::KeyboardSoundsPane(KeyboardSoundsTool& tool, InputMonitoringRow::Checks inputMonitoringChecks,
                                       QWidget* parent)
    : QWidget(parent), tool_(tool), inputMonitoringChecks_(std::move(inputMonitoringChecks)) {
    ToolSettings<KeyboardSoundsSettings>& settings = tool_.settings;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    // The switch, why it could not prepare the sounds, what it notices and what it needs.
    auto* main = new Card(std::nullopt, this);
    main->add(new Toggle(toggleText(), bindTool(settings, &KeyboardSoundsSettings::enabled), main));
    prepareError_ = new NoteText(QString(), main, NoteText::Tone::error);
    main->add(prepareError_);
    main->add(new KeyboardPrivacyNote(privacyText(), main));
    main_ = main;
    layout->addWidget(main);

    auto* keyboards = new Card(QStringLiteral("Keyboard"), this);
    auto* grid = new AdaptiveGridLayout(kMinimumTileWidth, kTileSpacing);
    for (const KeyboardProfile& profile : KeyboardProfiles::all()) {
        auto* tile = new KeyboardTile(profile, keyboards);
        // Listens to clicked, not toggled: refresh() calls setChecked() on the tiles, and with
        // toggled that would store the profile again and play a preview whenever the record
        // changed. The id is captured by value.
        connect(tile, &QAbstractButton::clicked, this, [this, id = profile.id] { choose(id); });
        grid->addWidget(tile);
        tiles_.emplace_back(profile.id, tile);
    }
    keyboards->add(grid);
    layout->addWidget(keyboards);

    auto* sound = new Card(QStringLiteral("Sound"), this);
    sound->add(new SliderRow(QStringLiteral("Volume"), bindTool(settings, &KeyboardSoundsSettings::volume), 0, 1,
                             std::nullopt, percentText, sound));
    sound->add(new Toggle(QStringLiteral("Distinct Space, Return and Delete sounds"),
                          bindTool(settings, &KeyboardSoundsSettings::distinctKeys), sound));
    sound->add(new SliderRow(QStringLiteral("Per-key variation"), bindTool(settings, &KeyboardSoundsSettings::variation),
                             0, 1, std::nullopt, percentText, sound));
    sound->add(new NoteText(
        QStringLiteral("Variation picks a slightly different take for each press so fast typing sounds natural."),
        sound));
    layout->addWidget(sound);
    layout->addStretch();

    // Shows the current record at once, then every record assigned.
    settings.subscribe(this, [this](const KeyboardSoundsSettings& record) { refresh(record); });
    // The signal reports changes only, so an error from a render before the page opened is fetched
    // by the direct call that follows.
    connect(&tool_, &KeyboardSoundsTool::prepareErrorChanged, this, [this] { refreshPrepareError(); });
    refreshPrepareError();
}

// Runs for each record the subscription delivers, including changes made outside this page, so it
// must be harmless to repeat. The Input Monitoring row, once made, is hidden and shown again
// rather than rebuilt.
void KeyboardSoundsPane::refresh(const KeyboardSoundsSettings& current) {
    // The row checks the desktop as soon as it exists: it is made the first time it shows.
    if (current.enabled && !inputMonitoring_) {
        inputMonitoring_ = new InputMonitoringRow(inputMonitoringChecks_, main_);
        main_->add(inputMonitoring_);
    }
    if (inputMonitoring_) inputMonitoring_->setVisible(current.enabled);
    // Compares with the id of the profile the lookup returns, not with the stored text, so the
    // checked tile is the keyboard the tool really uses.
    const std::string& chosen = KeyboardProfiles::profile(current.profile).id;
    for (const auto& [id, tile] : tiles_) tile->setChecked(id == chosen);
}

// The line is hidden when there is no error, so it takes no room in the card; the accessible name
// is set along with the text to keep the two alike.
void KeyboardSoundsPane::refreshPrepareError() {
    const std::string& error = tool_.prepareError();
    prepareError_->setText(error.empty() ? QString() : prepareErrorText(error));
    prepareError_->setAccessibleName(prepareError_->text());
    prepareError_->setVisible(!error.empty());
}

// Stores the choice before asking for the preview. The preview gets the id directly and does not
// depend on when the settings' subscribers run. Clicking the tile already chosen plays its phrase
// again.
void KeyboardSoundsPane::choose(const std::string& profileID) {
    tool_.settings.update([&](KeyboardSoundsSettings& s) { s.profile = profileID; });
    tool_.preview(profileID);
}

} // namespace tocka
