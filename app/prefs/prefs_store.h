#pragma once
// The one current preferences record of the app. Every assignment is published; a real change
// (a record that differs from the previous one) is reported at once to the single change
// observer and saved under "prefs.v1" in the user defaults 0.4 s after the last change.
// Main thread only: assignments, the observer and the delayed save all run there.

#include <functional>
#include <memory>

#include <QObject>
#include <QTimer>

#include "core/prefs/prefs.h"

namespace tocka {

class DefaultsStore;

class PrefsStore : public QObject {
    Q_OBJECT
public:
    // Milliseconds between the last change and its save.
    static constexpr int kSaveDelayMs = 400;

    // Loads the record from `defaults` (Prefs::load); loading writes nothing.
    explicit PrefsStore(std::shared_ptr<DefaultsStore> defaults, int saveDelayMs = kSaveDelayMs,
                        QObject* parent = nullptr);

    // The current record (a copy).
    Prefs prefs() const { return prefs_; }
    // Replaces the whole record: published to subscribers (also when equal), then, for a real
    // change, a save is scheduled and the change observer called before this returns.
    void setPrefs(Prefs value);

    // The single change observer; called with the current record after every real change.
    void setOnChange(std::function<void(const Prefs&)> callback) { onChange_ = std::move(callback); }

    // Writes the current record under "prefs.v1" and has the user defaults write their file
    // now. A record that cannot be encoded leaves the stored value as it was. The app calls this
    // at termination; a delayed save still pending is left alone (it would write the same).
    void save();

    // Whether a delayed save is waiting.
    bool savePending() const { return saveWork_.isActive(); }

signals:
    // Every assignment, with the new record, before the change observer runs.
    void prefsAssigned(const tocka::Prefs& prefs);

private:
    void prefsDidSet(const Prefs& previous);
    void scheduleSave();

    std::shared_ptr<DefaultsStore> defaults_;
    Prefs prefs_;
    std::function<void(const Prefs&)> onChange_;
    QTimer saveWork_; // single shot; restarting it replaces the pending save
};

} // namespace tocka
