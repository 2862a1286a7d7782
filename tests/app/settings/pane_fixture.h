#pragma once
// The settings panes' test bed: a preference store over a temporary defaults file, logging
// every real change, and a PaneContext holding it; a test adds the other services its pane
// needs. PaneTestOf<Pane> also builds the pane under test over preferences the test set up.

#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/prefs/prefs_store.h"
#include "app/settings/pane_context.h"
#include "core/foundation/defaults_store.h"

namespace tocka {

class PaneTest : public ::testing::Test {
protected:
    // An hour: nothing is saved while a test runs.
    static constexpr int kSaveDelayMs = 3'600'000;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_shared<DefaultsStore>(std::filesystem::path(dir.path().toStdString()) / "defaults.json", 3600);
        store = std::make_unique<PrefsStore>(defaults, kSaveDelayMs);
        store->setOnChange([this](const Prefs& p) { changes.push_back(p); });
        context.prefs = store.get();
    }

    // Assigns the preferences as `change` leaves them, as another part of the app would: not
    // logged as a change. Returns the record assigned.
    Prefs edit(const std::function<void(Prefs&)>& change) {
        Prefs p = store->prefs();
        change(p);
        const std::size_t before = changes.size();
        store->setPrefs(p);
        changes.resize(before);
        return p;
    }

    // The widget of type T under `root` whose accessible name is `name`; a test failure and null
    // when there is none.
    template <typename T>
    static T* named(const QWidget* root, const QString& name) {
        for (T* widget : root->findChildren<T*>())
            if (widget->accessibleName() == name) return widget;
        ADD_FAILURE() << "no widget named " << name.toStdString();
        return nullptr;
    }

    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> defaults;
    std::unique_ptr<PrefsStore> store;
    PaneContext context;
    std::vector<Prefs> changes; // each real change of the preferences, in order
};

template <typename Pane>
class PaneTestOf : public PaneTest {
protected:
    // The pane goes first: the services a test adds beside it may be gone when members are freed.
    void TearDown() override { pane.reset(); }

    // The pane over the preferences as `change` leaves them; the change log starts empty.
    Pane& open(const std::function<void(Prefs&)>& change = {}) {
        if (change) edit(change);
        changes.clear();
        pane = std::make_unique<Pane>(context);
        return *pane;
    }

    using PaneTest::named;
    // The pane's widget of type T named `name` (as PaneTest::named).
    template <typename T>
    T* named(const QString& name) const {
        return PaneTest::named<T>(pane.get(), name);
    }

    std::unique_ptr<Pane> pane;
};

} // namespace tocka
