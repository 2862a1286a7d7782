#pragma once
// The clipboard history tool over fakes: a scratch folder for "clipboard.json" and its images, a
// scratch user-defaults file, the fake clipboard, a fake hot-key grabber behind a real hot-key
// centre, a window manager of its own and switches for secure input and key pressing. Log lines
// are captured.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/shell/hot_key_center.h"
#include "app/shell/window_registry.h"
#include "app/tools/clipboard_history/clipboard_history_tool.h"
#include "core/foundation/defaults_store.h"
#include "core/foundation/log.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_hot_key_grabber.h"
#include "tests/app/event_loop.h"

namespace tocka::testing {

// Reads and image work run on the tool's threads; a busy machine gets plenty of time.
inline constexpr int kClipDeadlineMs = 30'000;

class ClipboardHistoryRig : public ::testing::Test {
protected:
    ClipboardHistoryRig() {
        setLogSinkForTesting([this](std::string_view line) {
            std::lock_guard guard(lock_);
            logged_.emplace_back(line);
        });
        defaults = std::make_shared<DefaultsStore>(root() / "defaults.json", 3600);
        hotKeys = std::make_unique<HotKeyCenter>(grabber);
        windows = std::make_unique<WindowManager>();
    }
    ~ClipboardHistoryRig() override {
        tool.reset();
        windows.reset();
        setLogSinkForTesting({});
    }

    std::filesystem::path root() const { return std::filesystem::path(dir_.path().toStdString()); }
    std::filesystem::path folder() const { return root() / "Tocka"; }
    std::filesystem::path images() const { return folder() / "ClipboardImages"; }

    void makeTool() {
        ClipboardHistoryTool::Services services{
            [this]() -> Clipboard& { return clipboard; },
            [this]() -> HotKeyCenter& { return *hotKeys; },
            [this]() -> WindowManager& { return *windows; },
            [this]() -> std::optional<std::string> { return frontApp; },
            [this] { return secureInput; },
            [this](bool watch) { watching = watch; },
            [this] { return canPressKeys ? Availability::yes() : Availability::no(QStringLiteral("no XTEST")); },
            [this](const QString& text) {
                pasted.push_back(text);
                return true;
            },
            [this] { ++beeps; },
            folder(),
            nullptr,
            firstLoadDelayMs};
        tool = std::make_unique<ClipboardHistoryTool>(std::move(services), defaults);
    }

    // A tool that records from now on, its history loaded.
    void startRecording() {
        if (!tool) makeTool();
        tool->start();
        tool->settings.update([](ClipboardHistorySettings& s) { s.enabled = true; });
        ASSERT_TRUE(processEventsUntil([this] { return tool->recording() && tool->store().ready(); }, kClipDeadlineMs));
    }

    // Another program copies; waits until the tool's poll read it.
    void copy(const ClipboardFormats& formats) {
        clipboard.copyFromElsewhere(formats);
        pollNow();
    }
    void copyText(const std::string& text) {
        copy({{QStringLiteral("text/plain;charset=utf-8"), QByteArray::fromStdString(text)}});
    }
    // Polls once (the timer would too) and waits for the read to come back.
    void pollNow() {
        bool finished = false;
        auto connection = QObject::connect(tool.get(), &ClipboardHistoryTool::pollFinished, [&] { finished = true; });
        tool->poll();
        const bool started = tool->reading();
        if (started) processEventsUntil([&] { return finished; }, kClipDeadlineMs);
        QObject::disconnect(connection);
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const ClipItem& item : tool->store().history().items) out.push_back(item.text.value_or("<image>"));
        return out;
    }

    static QByteArray png(int width, int height, QColor color) {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    std::vector<std::filesystem::path> imageFiles() const {
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(images(), ec)) files.push_back(entry.path());
        return files;
    }

    std::vector<std::string> logged() const {
        std::lock_guard guard(lock_);
        return logged_;
    }

    FakeClipboard clipboard;
    FakeHotKeyGrabber grabber;
    std::shared_ptr<DefaultsStore> defaults;
    std::unique_ptr<HotKeyCenter> hotKeys;
    std::unique_ptr<WindowManager> windows;
    std::unique_ptr<ClipboardHistoryTool> tool;
    std::optional<std::string> frontApp = std::string("Text Editor");
    bool secureInput = false;
    bool watching = false;
    bool canPressKeys = true;
    // The history is read this long after recording starts.
    int firstLoadDelayMs = 0;
    std::vector<QString> pasted;
    int beeps = 0;

private:
    QTemporaryDir dir_;
    mutable std::mutex lock_;
    std::vector<std::string> logged_;
};

} // namespace tocka::testing
