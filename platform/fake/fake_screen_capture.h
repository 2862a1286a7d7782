#pragma once
// ScreenCapture for tests and headless runs: stills come from an image the test sets; a started
// stream stays open until the test pushes frames into it (on the test's thread) or ends it.

#include <memory>
#include <mutex>

#include "platform/ports/screen_capture.h"

namespace tocka {

class FakeScreenCapture final : public ScreenCapture {
public:
    Availability available() const override { return availability_; }

    // Stills may be read on a worker thread (the magnifier's) while the test changes them.
    std::variant<QImage, QString> grab(const QRect& area, bool) override {
        std::lock_guard guard(stillsLock_);
        if (!startError_.isEmpty()) return startError_;
        return desktop_.copy(area);
    }

    std::vector<DesktopWindow> windows() override { return windows_; }

    std::variant<QImage, QString> grabWindow(const DesktopWindow& window) override {
        std::lock_guard guard(stillsLock_);
        for (const DesktopWindow& listed : windows_)
            if (listed.id == window.id)
                return desktop_.copy(QRect(int(listed.frame.x), int(listed.frame.y), int(listed.frame.width),
                                           int(listed.frame.height)));
        return QStringLiteral("That window closed before it could be captured.");
    }

    StartResult start(const CaptureRequest& request, FrameHandler onFrame, EndHandler onEnd) override {
        if (QString error = startError(); !error.isEmpty()) return {nullptr, error};
        std::lock_guard guard(shared_->lock);
        shared_->request = request;
        shared_->onFrame = std::move(onFrame);
        shared_->onEnd = std::move(onEnd);
        shared_->running = true;
        ++starts_;
        return {std::make_unique<Stream>(shared_), {}};
    }

    // Test controls.
    void setAvailability(Availability a) { availability_ = std::move(a); }
    void setDesktop(QImage image) {
        std::lock_guard guard(stillsLock_);
        desktop_ = std::move(image);
    }
    void setWindows(std::vector<DesktopWindow> windows) {
        std::lock_guard guard(stillsLock_);
        windows_ = std::move(windows);
    }
    void setStartError(QString error) {
        std::lock_guard guard(stillsLock_);
        startError_ = std::move(error);
    }
    int starts() const { return starts_; }
    bool running() const {
        std::lock_guard guard(shared_->lock);
        return shared_->running;
    }
    CaptureRequest lastRequest() const {
        std::lock_guard guard(shared_->lock);
        return shared_->request;
    }
    // Hands `image` (converted to RGB32) to the running stream as a frame read at `time`; false
    // when no stream runs.
    bool pushFrame(const QImage& image, double time) {
        const QImage frame = image.convertToFormat(QImage::Format_RGB32);
        std::lock_guard guard(shared_->lock);
        if (!shared_->running || !shared_->onFrame) return false;
        shared_->onFrame(CaptureFrameView{frame.constBits(), frame.width(), frame.height(), int(frame.bytesPerLine()), time});
        return true;
    }
    // The stream stops by itself with `reason`.
    void endStream(const QString& reason) {
        std::lock_guard guard(shared_->lock);
        if (!shared_->running) return;
        shared_->running = false;
        if (shared_->onEnd) shared_->onEnd(reason);
    }

private:
    struct Shared {
        mutable std::mutex lock;
        CaptureRequest request;
        FrameHandler onFrame;
        EndHandler onEnd;
        bool running = false;
    };
    class Stream final : public CaptureStream {
    public:
        explicit Stream(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        ~Stream() override { stop(); }
        void stop() override {
            std::lock_guard guard(shared_->lock);
            shared_->running = false;
            shared_->onFrame = nullptr;
            shared_->onEnd = nullptr;
        }

    private:
        std::shared_ptr<Shared> shared_;
    };

    QString startError() const {
        std::lock_guard guard(stillsLock_);
        return startError_;
    }

    Availability availability_;
    mutable std::mutex stillsLock_; // desktop_, windows_, startError_
    QImage desktop_;
    std::vector<DesktopWindow> windows_;
    QString startError_;
    int starts_ = 0;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

} // namespace tocka
