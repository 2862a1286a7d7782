#pragma once
// The Sounds page of the settings window: the click sound (catalog sounds in a grid of chips,
// family by family), the volumes, the per-gesture sounds, the scroll ticks, and the user's own
// sound files ("Your own sounds": import by "Add files…" or by dropping files on the card,
// remove to the Trash, open the folder). Every control writes straight into the preferences;
// choosing a click sound or a scroll style also plays a short preview of it (through the app
// controller's operations in PaneContext).
//
// Files the import refuses, and a custom sound that could not be removed, are reported in the
// "Your own sounds" card with a message naming the file.

#include <string>
#include <vector>

#include <QAbstractButton>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "app/settings/pane_context.h"

class QPushButton;
class QUrl;
class QVBoxLayout;

namespace tocka {

class Card;
class DropCard;
class NoteText;
struct CustomSound;
struct SoundImportResult;

// A selectable sound: a rounded button with a symbol and the sound's name, filled with the
// brand colour and checked while it is the click sound in use. Clicking runs its action; it
// never checks or unchecks itself: the pane shows what the preferences say. Assistive tools read
// "<name>, <help>" and its checked state.
class SoundChip : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kPaddingX = 10;
    static constexpr int kPaddingY = 7;
    static constexpr int kSpacing = 6;
    static constexpr int kRadius = 8;
    static constexpr int kIconSize = 16;
    static constexpr double kFaintFillOpacity = 0.07;

    SoundChip(const QString& name, const QString& help, QWidget* parent = nullptr);

    QString name() const { return name_; }
    QString help() const { return help_; }
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected) { setChecked(selected); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The pane decides what is checked.
    void nextCheckState() override {}

private:
    QString name_;
    QString help_;
};

class SoundsPane : public QWidget {
    Q_OBJECT
public:
    // Columns of the chip grids are at least this wide, 8 px apart.
    static constexpr int kMinimumChipColumn = 150;
    static constexpr int kChipSpacing = 8;

    static QString addFilesTitle() { return QStringLiteral("Add files\u2026"); }
    static QString showFolderTitle() { return QStringLiteral("Show folder"); }
    static QString emptyHint() {
        return QStringLiteral("Drop WAV, AIFF, MP3 or M4A files here to use them as click sounds.");
    }
    // The name filter of the file chooser; Qt's own chooser matches it in any case (Click.WAV).
    static QString audioNameFilter();

    explicit SoundsPane(PaneContext& context, QWidget* parent = nullptr);

    // Imports the chosen URLs through the library in one go and shows what it refused.
    void importURLs(const QList<QUrl>& urls);
    // Imports dropped URLs one by one, in order, and shows what was refused.
    void importDropped(const QList<QUrl>& urls);
    // The message the "Your own sounds" card shows now (refused files, a failed removal); empty
    // when none.
    QString ownSoundsMessage() const;
    // Whether a drag with files hovers over the "Your own sounds" card.
    bool dropTargeted() const;

private:
    Card* makeClickSoundCard();
    Card* makeVolumeCard();
    Card* makeBehaviourCard();
    Card* makeScrollCard();
    Card* makeOwnSoundsCard();

    std::string currentSoundID() const;
    void selectSound(const std::string& soundID);
    void refreshSelection();
    void rebuildCustomRows();
    void removeCustomSound(const CustomSound& sound);
    void chooseFiles();
    void showFolder();
    void showMessage(const QStringList& lines);

    PaneContext& context_;
    struct ChipEntry {
        std::string soundID;
        QPointer<SoundChip> chip;
    };
    std::vector<ChipEntry> catalogChips_;
    std::vector<ChipEntry> customChips_;
    DropCard* ownSounds_ = nullptr;
    NoteText* emptyHint_ = nullptr;
    QWidget* customRows_ = nullptr;
    NoteText* message_ = nullptr;
    NoteText* scrollDescription_ = nullptr;
};

} // namespace tocka
