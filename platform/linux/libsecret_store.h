#pragma once
// SecretStore over the freedesktop Secret Service through libsecret: generic passwords of the
// schema "com.tocka.app.Secret", told apart by the attribute "key", in the default collection.

#include "platform/ports/secret_store.h"

namespace tocka {

class LibsecretStore final : public SecretStore {
public:
    Availability available() const override;
    Lookup lookup(const QString& key) override;
    std::optional<QString> store(const QString& key, const QString& label, const std::string& secret) override;
};

} // namespace tocka
