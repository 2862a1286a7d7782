/*
 * Keeps secrets and their labels in two maps under the same key, and lets a set error message
 * override either operation. An empty error string means that operation works. Availability is
 * only reported; lookup() and store() do not consult it.
 */
#pragma once
// SecretStore for tests: secrets in memory; availability, a failing lookup and a failing store
// are set by the test.

#include <map>

#include "platform/ports/secret_store.h"

namespace tocka {

class FakeSecretStore final : public SecretStore {
public:
    Availability available() const override { return availability_; }

    Lookup lookup(const QString& key) override {
        ++lookups_;
        // The error wins over a stored secret, which stays in place and is found again once the
        // error is cleared.
        if (!lookupError_.isEmpty()) return {Lookup::Outcome::failed, {}, lookupError_};
        auto it = secrets_.find(key);
        if (it == secrets_.end()) return {Lookup::Outcome::missing, {}, {}};
        return {Lookup::Outcome::found, it->second, {}};
    }

    std::optional<QString> store(const QString& key, const QString& label, const std::string& secret) override {
        // Returns before either map is touched, so a failed store leaves the earlier secret and
        // label intact.
        if (!storeError_.isEmpty()) return storeError_;
        secrets_[key] = secret;
        labels_[key] = label;
        return std::nullopt;
    }

    // Test controls.
    void setAvailability(Availability availability) { availability_ = std::move(availability); }
    void setLookupError(QString error) { lookupError_ = std::move(error); }
    void setStoreError(QString error) { storeError_ = std::move(error); }
    const std::map<QString, std::string>& secrets() const { return secrets_; }
    QString label(const QString& key) const {
        auto it = labels_.find(key);
        return it == labels_.end() ? QString() : it->second;
    }
    int lookups() const { return lookups_; }

private:
    Availability availability_;
    QString lookupError_;
    QString storeError_;
    std::map<QString, std::string> secrets_;
    std::map<QString, QString> labels_;
    int lookups_ = 0;
};

} // namespace tocka
