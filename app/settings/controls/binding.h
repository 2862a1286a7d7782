#pragma once
// A two-way binding from a control to one field of a record that lives elsewhere: the app's
// preferences (PrefsStore) or a tool's settings (ToolSettings<T>). A control reads the field
// with get(), writes it with set() (one assignment of the whole record), and refreshes itself
// through observe() whenever the record is assigned, from anywhere. A control refreshed from its
// binding must never write back: refreshing blocks the control's own change signals.

#include <functional>
#include <type_traits>
#include <utility>

#include <QObject>

#include "app/prefs/prefs_store.h"
#include "app/tools/tool_settings.h"

namespace tocka {

template <typename T>
struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;
    // Runs `refresh` after every assignment of the record, as long as `context` lives.
    std::function<void(QObject* context, std::function<void()> refresh)> observe;

    // A binding to a part of this binding's value: `part` maps the whole to a reference into it.
    template <typename Part>
    auto map(Part part) const {
        using U = std::remove_cvref_t<std::invoke_result_t<Part&, T&>>;
        Binding<U> result;
        auto whole = *this;
        result.get = [whole, part]() mutable {
            T value = whole.get();
            return U(part(value));
        };
        result.set = [whole, part](const U& next) mutable {
            T value = whole.get();
            part(value) = next;
            whole.set(value);
        };
        result.observe = observe;
        return result;
    }
};

// A field of the preferences. `field` is a member pointer (&Prefs::enabled) or a function from
// Prefs& to a reference into it ([](Prefs& p) -> double& { return p.ripple.size; }).
template <typename Field>
auto bindPrefs(PrefsStore& store, Field field) {
    using U = std::remove_cvref_t<std::invoke_result_t<Field&, Prefs&>>;
    Binding<U> binding;
    PrefsStore* s = &store;
    binding.get = [s, field]() {
        Prefs prefs = s->prefs();
        return U(std::invoke(field, prefs));
    };
    binding.set = [s, field](const U& value) {
        Prefs prefs = s->prefs();
        std::invoke(field, prefs) = value;
        s->setPrefs(std::move(prefs));
    };
    binding.observe = [s](QObject* context, std::function<void()> refresh) {
        QObject::connect(s, &PrefsStore::prefsAssigned, context, [refresh = std::move(refresh)] { refresh(); });
    };
    return binding;
}

// A field of a tool's settings record, the same way.
template <ToolSettingsRecord Record, typename Field>
auto bindTool(ToolSettings<Record>& settings, Field field) {
    using U = std::remove_cvref_t<std::invoke_result_t<Field&, Record&>>;
    Binding<U> binding;
    ToolSettings<Record>* s = &settings;
    binding.get = [s, field]() {
        Record record = s->value();
        return U(std::invoke(field, record));
    };
    binding.set = [s, field](const U& value) { s->update([&](Record& record) { std::invoke(field, record) = value; }); };
    binding.observe = [s](QObject* context, std::function<void()> refresh) {
        // The box tells its receivers before it holds the new record, so the control reads it
        // from the event loop. (subscribe() also hands over the current record at once; that
        // refresh changes nothing.)
        s->subscribe(context, [context, refresh = std::move(refresh)](const Record&) {
            QMetaObject::invokeMethod(context, refresh, Qt::QueuedConnection);
        });
    };
    return binding;
}

} // namespace tocka
