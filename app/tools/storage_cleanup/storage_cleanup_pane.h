#pragma once
// The storage cleanup tool's settings pane: a scan of the cleanable places with a card per
// category, the Trash's size, and the large-file search. The user ticks items and moves them to
// the Trash after a confirmation (a row's own button moves at once). Everything shown comes
// from the tool's scanner; the pane keeps only its selections.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

#include "app/settings/controls/coalesced_refresh.h"
#include "core/cleanup/cleanup_rules.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace tocka {

class Card;
class ChoicePicker;
class ElidedLabel;
class NoteText;
class StorageCleanupTool;

class StorageCleanupPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThresholdChoices[] = {100, 250, 500, 1000, 2000, 5000};
    static constexpr const char* kIntro =
        "tocka looks in your app caches, package caches, thumbnails and Downloads, and shows what could go. "
        "Nothing is deleted: everything you pick moves to the Trash, so you can put it back until you empty the "
        "Trash.";
    static constexpr const char* kLargeIntro =
        "Files in your home folder bigger than the size below. Hidden folders, the Applications folder and "
        "other disks are skipped.";

    explicit StorageCleanupPane(StorageCleanupTool& tool, QWidget* parent = nullptr);

    const std::set<std::string>& selected() const { return selected_; }
    const std::set<std::string>& selectedLarge() const { return selectedLarge_; }

private:
    void build();
    void refresh();
    void startScan();
    void startLargeSearch();
    void requestConfirmation(std::vector<CleanupItem> items);
    QWidget* itemRow(const CleanupItem& item, std::set<std::string>& selection, QWidget* parent);
    QWidget* categoryCard(CleanupCategory category, QWidget* parent);
    QWidget* selectionBar(QWidget* parent, bool large);
    void clearLayout(QVBoxLayout* layout);
    void showMessage(const QString& text);

    StorageCleanupTool& tool_;
    std::set<std::string> selected_;
    std::set<std::string> selectedLarge_;
    bool confirming_ = false;
    CoalescedRefresh refreshLater_{this, [this] { refresh(); }};

    QProgressBar* progress_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* scanButton_ = nullptr;
    QLabel* freed_ = nullptr;
    QLabel* message_ = nullptr;
    NoteText* notes_ = nullptr;
    Card* trashCard_ = nullptr;
    QLabel* trashText_ = nullptr;
    QWidget* results_ = nullptr;
    QVBoxLayout* resultsLayout_ = nullptr;
    ChoicePicker* threshold_ = nullptr;
    QWidget* largeSpinner_ = nullptr;
    QLabel* largeStatus_ = nullptr;
    QPushButton* largeStop_ = nullptr;
    QPushButton* largeFind_ = nullptr;
    QWidget* largeResults_ = nullptr;
    QVBoxLayout* largeResultsLayout_ = nullptr;
};

} // namespace tocka
