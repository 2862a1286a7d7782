#pragma once
// The colour picker's settings pane: the pick hot key and a "Pick Colour Now" button with the last
// pick, the copy format with a sample, the pick history as a grid of swatches (click to copy,
// right-click for other formats or to add to a palette) and the user's palettes, each edited by a
// PaletteEditor (name, colours and their names, export as JSON or CSS custom properties to the
// clipboard or a file).
//
// The pane keeps no data: every edit is one write of the tool's settings, and the pane redraws
// from the settings after every assignment, from anywhere. Palette rows and name fields are kept
// (not rebuilt) while only texts change, so typing in a name field keeps its focus.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include "core/color_picker/color_format.h"
#include "core/color_picker/color_palette.h"
#include "core/color_picker/picked_color.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tocka {

class ChoicePicker;
class ColorPickerTool;
class HotKeyRecorder;
class NoteText;

// One colour as a small rounded square (its alpha included), clickable.
class Swatch final : public QAbstractButton {
    Q_OBJECT
public:
    Swatch(const PickedColor& color, int size, QWidget* parent = nullptr);
    void setColor(const PickedColor& color);
    const PickedColor& color() const { return color_; }
    QSize sizeHint() const override { return QSize(size_, size_); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PickedColor color_;
    int size_;
};

class PaletteEditor final : public QWidget {
    Q_OBJECT
public:
    // Where a save goes: a file chooser given the proposed file name and a name filter, giving
    // the chosen path or empty when cancelled; and how a failed write is told. Tests replace them.
    using ChooseFile = std::function<QString(QWidget* parent, const QString& proposedName, const QString& filter)>;
    using ShowError = std::function<void(QWidget* parent, const QString& message)>;
    static ChooseFile chooseSaveFile;
    static ShowError showSaveError;

    PaletteEditor(ColorPickerTool& tool, std::string paletteID, QWidget* parent = nullptr);

    const std::string& paletteID() const { return id_; }
    // The palette as stored now; none once it is gone.
    std::optional<ColorPalette> palette() const;
    // Shows the stored palette and `last` again.
    void refresh(const std::optional<PickedColor>& last);

    void addLastPick();
    void removeColor(int index);
    std::string colorName(int index) const;
    void setColorName(int index, const std::string& name);
    void copyExport(std::string (*exporter)(const ColorPalette&));
    void saveJSON();
    void saveCSS();

    QLineEdit* nameField() const { return nameField_; }
    QPushButton* exportButton() const { return exportButton_; }
    QMenu* exportMenu() const { return exportMenu_; }
    QToolButton* deleteButton() const { return deleteButton_; }
    QPushButton* addLastPickButton() const { return addLast_; }
    int rowCount() const { return int(rows_.size()); }
    QLineEdit* colorNameField(int index) const;
    Swatch* colorSwatch(int index) const;
    QToolButton* removeButton(int index) const;

signals:
    void copyRequested(const PickedColor& color);
    void deleteRequested(const std::string& paletteID);

private:
    struct Row {
        QWidget* widget = nullptr;
        Swatch* swatch = nullptr;
        QLabel* hex = nullptr;
        QLineEdit* name = nullptr;
        QToolButton* remove = nullptr;
    };
    void edit(const std::function<void(ColorPalette&)>& change);
    void rebuildRows(const ColorPalette& shown);
    void save(const std::string& text, const QString& filter, const std::string& extension);

    ColorPickerTool& tool_;
    const std::string id_;
    std::optional<PickedColor> last_;
    QLineEdit* nameField_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QMenu* exportMenu_ = nullptr;
    QToolButton* deleteButton_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<Row> rows_;
    QPushButton* addLast_ = nullptr;
};

class ColorPickerPane final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelWidth = 130;
    static constexpr int kLastPickSwatch = 22;
    static constexpr int kHistorySwatch = 30;
    static constexpr int kHistoryColumn = 34;
    static constexpr int kGridSpacing = 8;
    static constexpr int kFormatMaxWidth = 320;

    explicit ColorPickerPane(ColorPickerTool& tool, QWidget* parent = nullptr);

    // The first history entry, or none.
    std::optional<PickedColor> lastPick() const;
    ColorFormat currentFormat() const;

    void copy(const PickedColor& color);
    void copyAs(ColorFormat format, const PickedColor& color);
    void clearHistory();
    void newPalette();
    void addToNewPalette(const PickedColor& color);
    void addToPalette(const std::string& paletteID, const PickedColor& color);
    void deletePalette(const std::string& paletteID);

    // The context menu of the history entry at `index` (the caller owns it); null outside the list.
    QMenu* historyMenu(int index, QWidget* parent = nullptr);
    // Redraws from the stored settings.
    void refresh();

    // For tests and assistive checks.
    HotKeyRecorder* recorder() const { return recorder_; }
    QPushButton* pickButton() const { return pickButton_; }
    QPushButton* copyAgainButton() const { return copyAgain_; }
    QLabel* lastHex() const { return lastHex_; }
    NoteText* explanation() const { return explanation_; }
    NoteText* pickError() const { return pickError_; }
    ChoicePicker* formatPicker() const { return formatPicker_; }
    QLabel* sample() const { return sample_; }
    NoteText* historyEmptyText() const { return historyEmpty_; }
    QList<Swatch*> historySwatches() const { return historySwatches_; }
    QPushButton* clearHistoryButton() const { return clearHistory_; }
    QPushButton* newPaletteButton() const { return newPalette_; }
    QList<PaletteEditor*> paletteEditors() const;

private:
    void refreshHistory(const std::vector<PickedColor>& history, ColorFormat format);
    void refreshPalettes(const std::vector<ColorPalette>& palettes, const std::optional<PickedColor>& last);
    std::string newPaletteName() const;

    ColorPickerTool& tool_;
    HotKeyRecorder* recorder_ = nullptr;
    QPushButton* pickButton_ = nullptr;
    Swatch* lastSwatch_ = nullptr;
    QLabel* lastHex_ = nullptr;
    QPushButton* copyAgain_ = nullptr;
    NoteText* explanation_ = nullptr;
    NoteText* pickError_ = nullptr;
    ChoicePicker* formatPicker_ = nullptr;
    QLabel* sample_ = nullptr;
    NoteText* historyEmpty_ = nullptr;
    QWidget* historyGrid_ = nullptr;
    QWidget* historyFooter_ = nullptr;
    QList<Swatch*> historySwatches_;
    std::vector<PickedColor> shownHistory_;
    std::optional<ColorFormat> shownFormat_;
    QPushButton* clearHistory_ = nullptr;
    QVBoxLayout* palettesLayout_ = nullptr;
    std::vector<std::pair<PaletteEditor*, QWidget*>> editors_; // editor and the divider after it
    QPushButton* newPalette_ = nullptr;
};

} // namespace tocka
