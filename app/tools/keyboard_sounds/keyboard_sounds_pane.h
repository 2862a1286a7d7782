#pragma once
// The keyboard sounds tool's settings page: the on/off toggle with a privacy note (and, while on,
// the Input Monitoring row), a grid of the six keyboards that selects and previews one, and the
// volume, distinct-keys and variation controls. Every control writes straight into the tool's
// settings record; the page follows the record and the tool's render outcome while it is open.
//
// When the last render could not prepare the takes, a line under the toggle says why.

#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include "app/settings/controls/input_monitoring_row.h"

namespace tocka {

class Card;
class KeyboardSoundsTool;
class NoteText;
struct KeyboardProfile;
struct KeyboardSoundsSettings;

// One keyboard of the grid: its name in semibold over its blurb, on a rounded tile that is tinted
// and outlined in the accent colour while the keyboard is the chosen one. The whole tile takes
// the click. Checked means chosen; clicking does not change that by itself (the settings do).
class KeyboardTile : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kPadding = 10;
    static constexpr int kLineSpacing = 3;
    static constexpr int kMinimumHeight = 64;
    static constexpr double kRadius = 8;
    static constexpr double kSelectedFillOpacity = 0.18;
    static constexpr double kFillOpacity = 0.05;
    static constexpr double kOutlineWidth = 1.5;

    KeyboardTile(const KeyboardProfile& profile, QWidget* parent = nullptr);

    const QString& name() const { return name_; }
    const QString& blurb() const { return blurb_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    QFont nameFont() const;
    QFont blurbFont() const;

    QString name_;
    QString blurb_;
};

class KeyboardSoundsPane : public QWidget {
    Q_OBJECT
public:
    // The grid's columns are at least this wide, with this much space between columns and rows.
    static constexpr int kMinimumTileWidth = 170;
    static constexpr int kTileSpacing = 8;

    static QString toggleText();
    static QString privacyText();
    // The line under the toggle when the takes could not be prepared.
    static QString prepareErrorText(const std::string& error);

    // The Input Monitoring row checks the running desktop.
    explicit KeyboardSoundsPane(KeyboardSoundsTool& tool, QWidget* parent = nullptr);
    KeyboardSoundsPane(KeyboardSoundsTool& tool, InputMonitoringRow::Checks inputMonitoringChecks,
                       QWidget* parent = nullptr);

    // Shown only while the tool is on; none until the tool was first on while the page showed.
    InputMonitoringRow* inputMonitoringRow() const { return inputMonitoring_; }
    NoteText* prepareErrorLine() const { return prepareError_; }

private:
    // Shows the record: the chosen keyboard and the rows that depend on the switch.
    void refresh(const KeyboardSoundsSettings& record);
    void refreshPrepareError();
    void choose(const std::string& profileID);

    KeyboardSoundsTool& tool_;
    const InputMonitoringRow::Checks inputMonitoringChecks_;
    Card* main_ = nullptr;
    NoteText* prepareError_ = nullptr;
    InputMonitoringRow* inputMonitoring_ = nullptr;
    std::vector<std::pair<std::string, KeyboardTile*>> tiles_;
};

} // namespace tocka
