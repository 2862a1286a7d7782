#pragma once
// The colour picker tool over fakes: a scratch user-defaults file, the fake sampler (whose
// desktop the test paints), clipboard, screens and hot-key grabber under a real hot-key centre,
// and a pointer the test places.

#include <memory>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/shell/hot_key_center.h"
#include "app/tools/color_picker/color_picker_tool.h"
#include "core/foundation/defaults_store.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_color_sampler.h"
#include "platform/fake/fake_hot_key_grabber.h"
#include "platform/fake/fake_screens.h"
#include "tests/app/event_loop.h"

namespace tocka::testing {

inline constexpr int kDeadlineMs = 20'000;

class ColorPickerRig : public ::testing::Test {
protected:
    ColorPickerRig() : defaults(std::make_shared<DefaultsStore>(dir.filePath("defaults.json").toStdString())) {
        QImage desktop(1440, 900, QImage::Format_RGB32);
        desktop.fill(Qt::white);
        sampler.setDesktop(desktop);
    }

    ColorPickerTool& makeTool(const ColorPickerSettings& stored = {}) {
        if (!(stored == ColorPickerSettings{})) defaults->setData("tool.color-picker", *encodeToolSettings(stored));
        tool = std::make_unique<ColorPickerTool>(
            ColorPickerTool::Services{[this]() -> ColorSampler& { return sampler; },
                                      [this]() -> Clipboard& { return clipboard; },
                                      [this]() -> Screens& { return screens; },
                                      [this]() -> HotKeyCenter& { return hotKeys; }, [this] { return pointer; }},
            defaults);
        return *tool;
    }

    // Paints one pixel of the fake desktop.
    void paint(QPoint at, QRgb rgb) {
        QImage desktop = sampler.read(QRect(0, 0, 1440, 900));
        desktop.setPixel(at, rgb);
        sampler.setDesktop(desktop);
    }

    // A full pick by the user: start, move, click on `at` (painted `rgb` first).
    void pickPixel(QPoint at, QRgb rgb) {
        paint(at, rgb);
        tool->pick();
        ASSERT_TRUE(sampler.active());
        sampler.movePointer(at);
        ASSERT_TRUE(sampler.click(at));
    }

    // The plain text the clipboard holds now, checked to be offered the same in both text formats.
    std::string clipboardText() {
        const ClipboardFormats& f = clipboard.formats();
        EXPECT_EQ(f.value(QStringLiteral("text/plain;charset=utf-8")), f.value(QStringLiteral("UTF8_STRING")));
        return f.value(QStringLiteral("text/plain;charset=utf-8")).toStdString();
    }

    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> defaults;
    FakeColorSampler sampler;
    FakeClipboard clipboard;
    FakeScreens screens;
    FakeHotKeyGrabber grabber;
    HotKeyCenter hotKeys{grabber};
    QPoint pointer{300, 200};
    std::unique_ptr<ColorPickerTool> tool;
};

} // namespace tocka::testing
