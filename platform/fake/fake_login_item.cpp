/*
 * Records each request first, then either fails with the state untouched or updates it.
 */
#include "platform/fake/fake_login_item.h"

namespace tocka {

std::optional<QString> FakeLoginItem::setEnabled(bool on) {
    requests_.push_back(on);
    if (failure_) return failure_;
    enabled_ = stateAfterChange_.value_or(on);
    return std::nullopt;
}

} // namespace tocka
