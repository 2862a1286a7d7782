#pragma once
// The box that holds one tool's settings record for the life of the process. It loads the record
// from the user defaults when it is created ("tool." + the tool's id, laid over the tool's
// defaults), tells its observers about every assignment, and writes the whole record back at once
// on every real change. Main thread only; no lock and no thread hopping.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>

#include "core/foundation/defaults_store.h"
#include "core/tools/tool_settings_record.h"

namespace tocka {

// What every box shares, whatever its record type: the key, the store and the will-change signal.
class ToolSettingsBase : public QObject {
    Q_OBJECT
public:
    // "tool." + the tool's id.
    const std::string& key() const { return key_; }

    // The user defaults the boxes use unless they are given a store: the app's one store, handed
    // over at start-up before the first tool is created. When none was handed over, a store over
    // DefaultsStore::defaultPath() is made on first use and kept (and then handed out here).
    static void setStandardDefaults(std::shared_ptr<DefaultsStore> store);
    static std::shared_ptr<DefaultsStore> standardDefaults();

signals:
    // Before every assignment, equal or not.
    void willChange();

protected:
    ToolSettingsBase(std::string_view toolId, std::shared_ptr<DefaultsStore> store);

    const std::string key_;
    const std::shared_ptr<DefaultsStore> store_;
};

template <ToolSettingsRecord T>
class ToolSettings final : public ToolSettingsBase {
public:
    using Receiver = std::function<void(const T& value)>;

    // Loads the record under "tool." + toolId over `defaults`; creating publishes and writes
    // nothing.
    ToolSettings(std::string_view toolId, T defaults, std::shared_ptr<DefaultsStore> store = standardDefaults())
        : ToolSettingsBase(toolId, std::move(store)), defaults_(std::move(defaults)),
          value_(load(*store_, key_, defaults_)) {}

    // The current record, a copy.
    T value() const { return value_; }

    // Replaces the whole record: observers are told (will-change, then every receiver gets the
    // new record, so inside a receiver value() still gives the previous one), the record is
    // stored, and when it differs from the previous one it is saved before this returns.
    void setValue(T newValue) {
        const T previous = value_;
        emit willChange();
        publish(newValue);
        value_ = std::move(newValue);
        valueDidSet(previous);
    }

    // Changes fields in place: `change` edits a copy of the current record, which is then
    // assigned through setValue.
    template <std::invocable<T&> Change>
    void update(Change&& change) {
        T next = value_;
        std::forward<Change>(change)(next);
        setValue(std::move(next));
    }

    // The default record given at creation.
    const T& defaults() const { return defaults_; }

    // The value stream: `receiver` gets the current record at once, then every assigned record,
    // equal or not, until `context` is destroyed (a null context: as long as the box lives).
    void subscribe(QObject* context, Receiver receiver) {
        receiver(value_);
        receivers_.push_back({QPointer<QObject>(context ? context : this), std::move(receiver)});
    }

    // Runs `pass` from the event loop after the record changed, reading value() itself: once for
    // the record at hand, then after every assignment of a different record. Changes in quick
    // succession share one pass; nothing runs once `context` is gone.
    void subscribeCoalesced(QObject* context, std::function<void()> pass) {
        struct State {
            std::optional<T> delivered; // the last record taken
            bool pending = false;       // a pass is queued
        };
        auto state = std::make_shared<State>();
        QPointer<QObject> guard(context);
        subscribe(context, [state, guard, pass = std::move(pass)](const T& value) {
            if (state->delivered && *state->delivered == value) return;
            state->delivered = value;
            if (state->pending || !guard) return;
            state->pending = true;
            QMetaObject::invokeMethod(
                guard.data(),
                [state, pass] {
                    state->pending = false;
                    pass();
                },
                Qt::QueuedConnection);
        });
    }

    // Writes the whole current record under `key`; a record that cannot be encoded is not
    // written and the stored value stays as it was.
    void save() {
        if (std::optional<std::string> bytes = encodeToolSettings(value_)) store_->setData(key_, *bytes);
    }

    // The record to start with: the stored value laid over `defaults` (loadToolSettings).
    static T load(DefaultsStore& store, std::string_view key, const T& defaults) {
        return loadToolSettings(store, key, defaults);
    }

private:
    struct Subscription {
        QPointer<QObject> context;
        Receiver receiver;
    };

    void publish(const T& next) {
        std::erase_if(receivers_, [](const Subscription& s) { return s.context.isNull(); });
        // A copy: a receiver may subscribe or assign again.
        const std::vector<Subscription> current = receivers_;
        for (const Subscription& s : current)
            if (!s.context.isNull()) s.receiver(next);
    }

    void valueDidSet(const T& previous) {
        if (value_ == previous) return;
        save();
    }

    const T defaults_;
    T value_;
    std::vector<Subscription> receivers_;
};

} // namespace tocka
