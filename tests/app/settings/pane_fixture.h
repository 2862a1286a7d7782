#pragma once
// The settings panes' test bed: a preference store over a temporary defaults file, counting
// every real change, and a PaneContext holding it; a test adds the other services its pane needs.

#include <memory>

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/prefs/prefs_store.h"
#include "app/settings/pane_context.h"
#include "core/foundation/defaults_store.h"

namespace tocka {

class PaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_shared<DefaultsStore>(std::filesystem::path(dir.path().toStdString()) / "defaults.json", 3600);
        store = std::make_unique<PrefsStore>(defaults, 3600);
        store->setOnChange([this](const Prefs&) { ++changes; });
        context.prefs = store.get();
    }

    // Replaces the record as another part of the app would, without counting it as the pane's.
    void assignFromElsewhere(const Prefs& prefs) {
        const int before = changes;
        store->setPrefs(prefs);
        changes = before;
    }

    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> defaults;
    std::unique_ptr<PrefsStore> store;
    PaneContext context;
    int changes = 0; // real changes of the preferences
};

} // namespace tocka
