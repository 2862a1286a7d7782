#include "app/tools/tool_settings.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/foundation/log.h"
#include "tests/unit/tools/sample_tool_settings.h"

namespace fs = std::filesystem;

namespace tocka {
namespace {

using testing::SampleToolSettings;
using Box = ToolSettings<SampleToolSettings>;

constexpr const char* kKey = "tool.sample";

// A user-defaults file in a scratch folder; restart() writes it and opens it afresh, as the next
// launch would. Log lines are captured.
class ToolSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        store_ = open();
        setLogSinkForTesting([this](std::string_view line) { lines_.emplace_back(line); });
    }
    void TearDown() override { setLogSinkForTesting({}); }

    std::shared_ptr<DefaultsStore> open() {
        return std::make_shared<DefaultsStore>(fs::path(dir_.path().toStdString()) / "defaults.json", 3600);
    }
    void restart() {
        ASSERT_TRUE(store_->flush());
        store_ = open();
    }

    QTemporaryDir dir_;
    std::shared_ptr<DefaultsStore> store_;
    std::vector<std::string> lines_;
};

TEST_F(ToolSettingsTest, StartsFromTheDefaultsAndWritesNothingUntilARealChange) {
    Box box("sample", SampleToolSettings{}, store_);
    EXPECT_EQ(box.key(), kKey);
    EXPECT_EQ(box.value(), SampleToolSettings{});

    box.setValue(box.value());
    box.update([](SampleToolSettings&) {});
    EXPECT_FALSE(store_->contains(kKey));
    EXPECT_TRUE(lines_.empty());
}

TEST_F(ToolSettingsTest, ChangesSurviveARestartAndAClearedHotKeyStaysCleared) {
    SampleToolSettings changed;
    {
        Box box("sample", SampleToolSettings{}, store_);
        box.update([](SampleToolSettings& s) {
            s.hotKey.reset();
            s.count = 9;
            s.note = "hello";
        });
        changed = box.value();
        EXPECT_EQ(changed.hotKey, std::nullopt);
    }
    restart();
    Box box("sample", SampleToolSettings{}, store_);
    EXPECT_EQ(box.value(), changed);

    // Stored as a data value holding the record's JSON, the cleared hot key as null.
    const std::optional<std::string> bytes = store_->getData(kKey);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(nlohmann::json::parse(*bytes).at("hotKey").is_null());
    EXPECT_FALSE(store_->getString(kKey));
}

TEST_F(ToolSettingsTest, AnUnreadableRecordIsKeptAsideWithOneLogLine) {
    const std::string bad = R"({"enabled":true,"count":"many"})";
    store_->setData(kKey, bad);

    Box box("sample", SampleToolSettings{}, store_);
    EXPECT_EQ(box.value(), SampleToolSettings{});
    EXPECT_EQ(store_->getData("tool.sample.unreadable"), bad);
    EXPECT_EQ(store_->getData(kKey), bad); // replaced only by the next real change
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_THAT(lines_[0], ::testing::StartsWith("tocka: "));
    EXPECT_THAT(lines_[0], ::testing::HasSubstr("\"tool.sample.unreadable\""));

    // The kept copy outlives the change that overwrites the record.
    box.update([](SampleToolSettings& s) { s.count = 4; });
    restart();
    EXPECT_EQ(nlohmann::json::parse(*store_->getData("tool.sample.unreadable")), nlohmann::json::parse(bad));
    EXPECT_EQ(Box("sample", SampleToolSettings{}, store_).value().count, 4);
}

TEST_F(ToolSettingsTest, AValueThatIsNoDataGivesTheDefaultsSilently) {
    store_->setString(kKey, R"({"count":8})");
    Box box("sample", SampleToolSettings{}, store_);
    EXPECT_EQ(box.value(), SampleToolSettings{});
    EXPECT_FALSE(store_->contains("tool.sample.unreadable"));
    EXPECT_TRUE(lines_.empty());
}

TEST_F(ToolSettingsTest, EveryAssignmentIsPublishedButOnlyARealChangeIsWritten) {
    Box box("sample", SampleToolSettings{}, store_);
    int willChange = 0;
    std::vector<SampleToolSettings> received;
    QObject::connect(&box, &ToolSettingsBase::willChange, [&] { ++willChange; });
    {
        QObject context;
        box.subscribe(&context, [&](const SampleToolSettings& s) { received.push_back(s); });
        EXPECT_EQ(received.size(), 1u); // the current record at once

        box.update([](SampleToolSettings& s) { s.count = 5; });
        const SampleToolSettings five = box.value();
        EXPECT_EQ(SampleToolSettings::fromJson(nlohmann::json::parse(*store_->getData(kKey))), five);

        // A write is seen by a marker put behind the box's back.
        store_->setData(kKey, "marker");
        box.setValue(five);
        EXPECT_EQ(store_->getData(kKey), "marker");

        // Changing a field and changing it back: two writes, the second of the earlier record.
        box.update([](SampleToolSettings& s) { s.enabled = true; });
        EXPECT_NE(store_->getData(kKey), "marker");
        store_->setData(kKey, "marker");
        box.update([](SampleToolSettings& s) { s.enabled = false; });
        EXPECT_EQ(SampleToolSettings::fromJson(nlohmann::json::parse(*store_->getData(kKey))), five);

        // A record that cannot be encoded is not written; the next change tries again.
        store_->setData(kKey, "marker");
        box.update([](SampleToolSettings& s) { s.level = std::nan(""); });
        EXPECT_EQ(store_->getData(kKey), "marker");

        EXPECT_EQ(willChange, 5);
        ASSERT_EQ(received.size(), 6u);
        EXPECT_EQ(received[2], five); // the equal assignment was published too
    }
    box.update([](SampleToolSettings& s) { s.count = 6; });
    EXPECT_EQ(received.size(), 6u); // the receiver ended with its context
}

} // namespace
} // namespace tocka
