#pragma once
// The first-run window "Welcome to tocka". While the pointer tap runs it is a short welcome with
// three first steps and "Start clicking", which ends onboarding for good. While it does not run
// it says plainly why tocka cannot hear clicks (the pointer port's own reason), offers "Check
// Again" and "Quit & Reopen tocka". X11 grants no permissions, so there is nothing to switch on
// in a settings panel: the view only checks every second, starts the tap through the app
// controller once the desktop can deliver clicks, and turns to the welcome page when the tap
// runs, wherever it was started.
//
// Main thread only; the view's state lives as long as the window's content.

#include <functional>
#include <optional>

#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tocka {

class ZibView;

class PointerEvents;
class PrefsStore;
class WindowManager;

class OnboardingView : public QWidget {
    Q_OBJECT
public:
    // The window's identifier, title and content size (not resizable).
    static constexpr const char* kWindowID = "onboarding";
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 560;
    static QString windowTitle() { return QStringLiteral("Welcome to tocka"); }
    // How often the view looks at the pointer tap.
    static constexpr int kPollIntervalMs = 1000;

    enum class Page { welcome, notListening };

    // What the view reaches. Each reference must outlive the view.
    struct Services {
        PrefsStore& prefs;
        WindowManager& windows;
        PointerEvents& eventTap; // its availability and whether it runs
        // Starts the app controller's pointer tap (nothing when it runs) and redraws the tray
        // icon.
        std::function<void()> startTap;
        // Quits tocka and starts it again; none when the new tocka started, else why not (this
        // one keeps running).
        std::function<std::optional<QString>()> relaunch;
    };

    explicit OnboardingView(Services services, QWidget* parent = nullptr);

    // One look at the tap: when the desktop can deliver clicks and the tap is not running yet,
    // starts it; then shows the page that fits. Runs every kPollIntervalMs and on "Check Again".
    void poll();
    // "Start clicking": stores onboardingDone (nothing else changes) and closes the window.
    void finish();

    Page page() const { return tapRunning_ ? Page::welcome : Page::notListening; }
    QString titleText() const;

private:
    void showState();

    Services services_;
    bool tapRunning_ = false;
    QLabel* title_ = nullptr;
    ZibView* companion_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* welcome_ = nullptr;
    QWidget* notListening_ = nullptr;
    QLabel* reason_ = nullptr;
    QLabel* relaunchError_ = nullptr;
    QPushButton* startClicking_ = nullptr;
    QPushButton* checkAgain_ = nullptr;
    QTimer timer_;
};

} // namespace tocka
