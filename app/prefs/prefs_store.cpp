/*
 * Keeps one preferences record in memory and writes it back through a restartable timer; setPrefs
 * puts the new record in place before telling anyone, so subscribers and the observer also find it
 * in the store.
 */
#include "app/prefs/prefs_store.h"

#include "core/foundation/defaults_store.h"

namespace tocka {

PrefsStore::PrefsStore(std::shared_ptr<DefaultsStore> defaults, int saveDelayMs, QObject* parent)
    : QObject(parent), defaults_(std::move(defaults)), prefs_(Prefs::load(*defaults_)) {
    saveWork_.setSingleShot(true);
    saveWork_.setInterval(saveDelayMs);
    // The timer is a member of the store, so a pending save dies with it.
    connect(&saveWork_, &QTimer::timeout, this, &PrefsStore::save);
}

void PrefsStore::setPrefs(Prefs value) {
    Prefs previous = std::move(prefs_);
    prefs_ = std::move(value);
    emit prefsAssigned(prefs_);
    prefsDidSet(previous);
}

void PrefsStore::prefsDidSet(const Prefs& previous) {
    if (prefs_ == previous) return;
    scheduleSave();
    if (onChange_) onChange_(prefs_);
}

// Starting a running timer moves its deadline: with a 400 ms delay, changes at 0 and 300 ms save
// once, at 700.
void PrefsStore::scheduleSave() { saveWork_.start(); }

void PrefsStore::save() {
    const std::optional<std::string> bytes = prefs_.encode();
    if (!bytes) return;
    defaults_->setData(Prefs::kDefaultsKey, *bytes);
    defaults_->flush();
}

} // namespace tocka
