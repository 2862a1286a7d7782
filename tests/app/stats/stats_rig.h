#pragma once
// Statistics for the stats views' tests: a store over a "stats.json" in a temporary folder that
// starts with prepared statistics, a manual clock at 2026-12-15 15:30 UTC, days counted in UTC,
// a fake clipboard and a Pictures folder the save dialog opens in.

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <QByteArray>
#include <QImage>

#include <gtest/gtest.h>

#include "tests/app/scoped_env.h"
#include "tests/unit/foundation/temp_dir.h"

#include "app/stats/stats_store.h"
#include "platform/fake/fake_clipboard.h"

namespace tocka {

class StatsRig {
public:
    static inline const CalendarHelper kUTC{"UTC"};
    static Date at(int year, int month, int day, int hour = 0, int minute = 0) {
        return *kUTC.date(year, month, day, hour, minute);
    }

    StatsRig()
        : pictures(folder / "Pictures"), picturesEnv("XDG_PICTURES_DIR", QByteArray(pictures.c_str())) {
        std::filesystem::create_directories(pictures);
        // Readable by everybody, so a test that checks access as an ordinary user can reach in.
        std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
    }

    // A store that starts with `prepared` (written to its file first).
    StatsStore& open(const StatsData& prepared = {}) {
        store.reset();
        {
            std::ofstream out(file(), std::ios::binary | std::ios::trunc);
            out << *prepared.fileText();
        }
        store = std::make_unique<StatsStore>(file(), clock, kUTC, 3'600'000);
        return *store;
    }
    std::filesystem::path file() const { return folder / "stats.json"; }
    // What the file holds now; none when it cannot be read.
    std::optional<StatsData> onDisk() const {
        std::ifstream in(file(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return StatsData::fromFileText(text);
    }

    // The image the clipboard holds as its only format; a null image (and a test failure)
    // otherwise.
    QImage clipboardImage() const {
        const ClipboardFormats& formats = clipboard.formats();
        EXPECT_EQ(formats.keys(), QStringList{QStringLiteral("image/png")});
        if (formats.size() != 1 || !formats.contains(QStringLiteral("image/png"))) return {};
        return QImage::fromData(formats.value(QStringLiteral("image/png")), "PNG");
    }

    testing::TempDir folder;
    const std::filesystem::path pictures;
    ScopedEnv picturesEnv;
    ManualClock clock{1000, at(2026, 12, 15, 15, 30)};
    FakeClipboard clipboard;
    std::unique_ptr<StatsStore> store;
};

} // namespace tocka
