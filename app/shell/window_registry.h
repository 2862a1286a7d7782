#pragma once
// The app's auxiliary windows by identifier ("settings", "onboarding", "whatsnew",
// "preview-<path>", ...): asking for a window that is already open brings that one to the
// front instead of making a second, and a closed window is forgotten and its content released,
// so the next request builds a fresh one. Main thread only.

#include <functional>
#include <map>
#include <vector>

#include <QAction>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace tocka {

class WindowManager : public QObject {
    Q_OBJECT
public:
    // Builds a window's content; called only when the window is made.
    using ContentFactory = std::function<QWidget*()>;

    explicit WindowManager(QObject* parent = nullptr);
    // Closes the windows still open.
    ~WindowManager() override;

    // The one registry of the process, created on first use.
    static WindowManager& shared();

    // Opens the window of `identifier`, or brings the open one to the front unchanged (its
    // content stays; `makeContent` is not called). A new window has the title, a content area
    // of `contentSize` (made smaller to fit the screen's available area with its frame, the
    // content then scrolling what cannot shrink), a close and a minimise button, is resizable
    // only when asked, and starts centred on the screen, frame and all. Returns the window.
    QWidget* show(const QString& identifier, const QString& title, QSize contentSize, bool resizable,
                  const ContentFactory& makeContent);
    // Room kept for the window manager's title bar and borders around a window's content.
    static constexpr QSize kFrameAllowance{16, 48};
    // `contentSize` made no larger than what fits, with kFrameAllowance, in `available` (a
    // screen's available area); unchanged when it fits. Never below 1 x 1.
    static QSize fittedContentSize(QSize contentSize, QSize available);
    // The same in the available area of the screen new windows open on (the primary screen);
    // unchanged when there is no screen. Windows that may be larger than a small or highly scaled
    // screen ask for this size and let their content shrink to it.
    static QSize fittedContentSize(QSize contentSize);
    // The open window of `identifier` is known as `newIdentifier` from now on, titled `title` (the
    // thing it shows was renamed). False when none is open under `identifier` or another window
    // holds `newIdentifier`.
    bool rename(const QString& identifier, const QString& newIdentifier, const QString& title);
    // Closes the window of `identifier`; nothing when none is open.
    void close(const QString& identifier);

    // Adds `action` to every window, open or made later, so its key works while one of them is
    // the active window (the tray menu's "Settings…" and "Quit tocka"). The registry does not
    // own it; a deleted action leaves the windows by itself.
    void addWindowAction(QAction* action);

    // The open window of `identifier`, or null.
    QWidget* window(const QString& identifier) const;
    // The identifiers of the open windows, sorted.
    QStringList identifiers() const;

private:
    void forget(const QString& identifier, const QWidget* window);

    std::map<QString, QPointer<QWidget>> windows_;
    std::vector<QPointer<QAction>> windowActions_;
};

} // namespace tocka
