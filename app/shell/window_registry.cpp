#include "app/shell/window_registry.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tocka {

namespace {

// A registered window: tells the registry when it has closed, whether by its close button, by
// WindowManager::close or by the desktop.
class RegisteredWindow final : public QWidget {
public:
    using Closed = std::function<void()>;
    explicit RegisteredWindow(Qt::WindowFlags flags) : QWidget(nullptr, flags) {}
    void onClosed(Closed closed) { closed_ = std::move(closed); }

protected:
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (event->isAccepted() && closed_) {
            Closed closed = std::move(closed_);
            closed_ = nullptr;
            closed();
        }
    }

    // Escape closes the window when nothing inside took the key (a field clearing its text, a
    // recorder cancelling, a list leaving its selection), as it closes a dialog.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            event->accept();
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    Closed closed_;
};

} // namespace

WindowManager::WindowManager(QObject* parent) : QObject(parent) {}

WindowManager::~WindowManager() {
    auto open = std::move(windows_);
    windows_.clear();
    for (auto& [identifier, window] : open) delete window.data();
}

WindowManager& WindowManager::shared() {
    // Lives as long as the process; its windows go with the application.
    static WindowManager* registry = new WindowManager();
    return *registry;
}

QWidget* WindowManager::show(const QString& identifier, const QString& title, QSize contentSize, bool resizable,
                             const ContentFactory& makeContent) {
    QWidget* window = this->window(identifier);
    if (!window) {
        Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint;
        if (resizable) flags |= Qt::WindowMaximizeButtonHint;
        auto* made = new RegisteredWindow(flags);
        made->onClosed([this, identifier, made] { forget(identifier, made); });
        window = made;
        window->setObjectName(identifier);
        window->setWindowTitle(title);
        window->setAttribute(Qt::WA_DeleteOnClose);
        for (const QPointer<QAction>& action : windowActions_)
            if (action) window->addAction(action);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Never larger than the screen's available area: a window made smaller than asked
        // scrolls whatever of its content cannot shrink with it.
        const QSize size = fittedContentSize(contentSize);
        if (QWidget* content = makeContent ? makeContent() : nullptr) {
            if (size.width() < contentSize.width() || size.height() < contentSize.height()) {
                auto* scroll = new QScrollArea(window);
                scroll->setFrameShape(QFrame::NoFrame);
                scroll->setWidgetResizable(true);
                scroll->setWidget(content);
                layout->addWidget(scroll);
            } else {
                layout->addWidget(content);
            }
        }
        if (resizable) window->resize(size);
        else window->setFixedSize(size);
        // Centred with its frame, title bar included, inside the available area.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(0, 0), size + kFrameAllowance);
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
        // Forgotten also when deleted without closing (the application going away).
        connect(window, &QObject::destroyed, this, [this, identifier, window] { forget(identifier, window); });
        windows_[identifier] = window;
    }
    if (window->isMinimized()) window->showNormal();
    else window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QSize WindowManager::fittedContentSize(QSize contentSize, QSize available) {
    return contentSize.boundedTo((available - kFrameAllowance).expandedTo(QSize(1, 1)));
}

QSize WindowManager::fittedContentSize(QSize contentSize) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? fittedContentSize(contentSize, screen->availableGeometry().size()) : contentSize;
}

void WindowManager::close(const QString& identifier) {
    if (QWidget* window = this->window(identifier)) window->close();
}

void WindowManager::addWindowAction(QAction* action) {
    if (!action) return;
    windowActions_.emplace_back(action);
    for (const auto& [identifier, window] : windows_)
        if (window) window->addAction(action);
}

QWidget* WindowManager::window(const QString& identifier) const {
    const auto it = windows_.find(identifier);
    return it == windows_.end() ? nullptr : it->second.data();
}

QStringList WindowManager::identifiers() const {
    QStringList out;
    for (const auto& [identifier, window] : windows_)
        if (window) out.append(identifier);
    return out;
}

bool WindowManager::rename(const QString& identifier, const QString& newIdentifier, const QString& title) {
    QWidget* window = this->window(identifier);
    if (!window || (identifier != newIdentifier && this->window(newIdentifier))) return false;
    windows_.erase(identifier);
    windows_[newIdentifier] = window;
    window->setObjectName(newIdentifier);
    window->setWindowTitle(title);
    return true;
}

void WindowManager::forget(const QString& identifier, const QWidget* window) {
    (void)identifier; // the window may have been renamed since: found by itself
    for (auto it = windows_.begin(); it != windows_.end();) {
        if (it->second.data() == window || it->second.isNull()) it = windows_.erase(it);
        else ++it;
    }
}

} // namespace tocka
