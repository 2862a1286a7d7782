#pragma once
// PermissionRow: the settings row for one thing a feature needs from the desktop. X11 asks the
// user for no permissions, so the row reports what really gates the feature (XInput 2.2, XTest,
// a microphone, the speech model): while it is there, one green line "<title> available"; while
// it is missing, the title, the reason in plain words and, only where something can be done
// about it from here, an "Allow…" button. It checks when shown and every 2 s while shown, in
// both directions.

#include <functional>
#include <optional>

#include <QString>
#include <QTimer>
#include <QWidget>

#include "platform/ports/availability.h"

class QLabel;
class QPushButton;

namespace tocka {

class NoteText;

class PermissionRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCheckIntervalMs = 2000;

    // `check` must be quick (main thread). `request` may be empty: then no "Allow…" button.
    PermissionRow(const QString& title, const QString& explanation, std::function<Availability()> check,
                  std::function<void()> request = {}, QWidget* parent = nullptr);

    bool isGranted() const { return granted_; }
    // Checks now and shows the answer.
    void check();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString title_;
    QString explanation_;
    std::function<Availability()> check_;
    std::function<void()> request_;
    bool granted_ = false;
    QLabel* icon_ = nullptr;
    QLabel* heading_ = nullptr;
    NoteText* reason_ = nullptr;
    QPushButton* allow_ = nullptr;
    QTimer timer_;
};

} // namespace tocka
