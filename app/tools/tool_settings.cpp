/*
 * Binds each settings box to its key and store, and keeps the process-wide default store behind a
 * mutex.
 */
#include "app/tools/tool_settings.h"

namespace tocka {
namespace {

std::mutex& standardLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<DefaultsStore>& standardStore() {
    static std::shared_ptr<DefaultsStore> store;
    return store;
}

} // namespace

ToolSettingsBase::ToolSettingsBase(std::string_view toolId, std::shared_ptr<DefaultsStore> store)
    : key_(toolSettingsKey(toolId)), store_(std::move(store)) {}

// Boxes created before this call keep the store they already hold.
void ToolSettingsBase::setStandardDefaults(std::shared_ptr<DefaultsStore> store) {
    std::lock_guard guard(standardLock());
    standardStore() = std::move(store);
}

std::shared_ptr<DefaultsStore> ToolSettingsBase::standardDefaults() {
    std::lock_guard guard(standardLock());
    // A null store handed over earlier also ends up here and is replaced by the shared one.
    if (!standardStore()) standardStore() = DefaultsStore::shared();
    return standardStore();
}

} // namespace tocka
