#pragma once
// The desktop's store for secrets (the Secret Service of the session: GNOME Keyring, KWallet,
// KeePassXC): one secret text per key, kept out of plain files. Main thread; calls may wait on the
// session bus for a moment (the store may need unlocking first).

#include <optional>
#include <string>

#include <QString>

#include "platform/ports/availability.h"

namespace tocka {

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Whether a Secret Service is there (running or startable on the session bus).
    virtual Availability available() const = 0;

    struct Lookup {
        enum class Outcome { found, missing, failed };
        Outcome outcome = Outcome::missing;
        std::string secret; // when found
        QString error;      // when failed: the reason in plain words
    };
    // The secret stored under `key`.
    virtual Lookup lookup(const QString& key) = 0;
    // Stores `secret` under `key` (replacing what was there), shown to the user as `label`. None on
    // success, else the reason in plain words.
    virtual std::optional<QString> store(const QString& key, const QString& label, const std::string& secret) = 0;
};

} // namespace tocka
