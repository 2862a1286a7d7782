/*
 * Keeps one token string in either of two places, picked by a flag that the constructor fixes.
 * load() keeps three results apart: a token, nothing stored, or an error text, while save()
 * reports success as no value. Both return from inside their Secret Service branch, so a failure
 * there is reported and doesn't fall back to the file.
 */
#include "app/tools/mcp_server/mcp_token_store.h"

#include <cstring>
#include <system_error>

#include <sys/stat.h>

#include "core/foundation/atomic_file.h"
#include "core/foundation/clock.h"
#include "core/foundation/log.h"
#include "platform/ports/secret_store.h"

namespace tocka {

namespace {

QString pathText(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

} // namespace

// A null `secrets` stops the test before available() is called, so secrets_ is dereferenced only
// where useSecrets_ is true.
MCPTokenStore::MCPTokenStore(SecretStore* secrets, std::filesystem::path folder)
    : secrets_(secrets), folder_(std::move(folder)), useSecrets_(secrets && secrets->available()) {}

bool MCPTokenStore::isTokenText(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

MCPTokenStore::Load MCPTokenStore::load() {
    if (useSecrets_) {
        const SecretStore::Lookup lookup = secrets_->lookup(QString::fromLatin1(kSecretKey));
        switch (lookup.outcome) {
        case SecretStore::Lookup::Outcome::found:
            // An empty secret counts as nothing stored, without an error.
            return {lookup.secret.empty() ? std::nullopt : std::optional<std::string>(lookup.secret), {}};
        case SecretStore::Lookup::Outcome::missing:
            return {};
        case SecretStore::Lookup::Outcome::failed:
            return {std::nullopt, QStringLiteral("Couldn't read the token from the Secret Service: ") + lookup.error};
        }
        return {};
    }
    const std::filesystem::path path = filePath();
    const AtomicFile::ReadResult read = AtomicFile::read(path);
    switch (read.outcome) {
    case AtomicFile::ReadResult::Outcome::missing:
        return {};
    case AtomicFile::ReadResult::Outcome::failed:
        return {std::nullopt, QStringLiteral("Couldn't read the token file %1: %2")
                                  .arg(pathText(path), QString::fromLocal8Bit(std::strerror(read.errorNumber)))};
    case AtomicFile::ReadResult::Outcome::read:
        break;
    }
    std::string_view text = read.text;
    // Only one line feed is removed: 65 bytes ending in one become 64 and can pass, while a
    // carriage return before it leaves 65 and fails.
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (isTokenText(text)) return {std::string(text), {}};
    // Not a token: keep the file for the user to look at, and start without one.
    const std::optional<std::filesystem::path> aside = AtomicFile::moveAside(path, Clock::system().now());
    // The bad file is still in place here, so answering "no token" would let a later save()
    // overwrite it.
    if (!aside)
        return {std::nullopt, QStringLiteral("The token file %1 holds no token and could not be set aside.")
                                  .arg(pathText(path))};
    logLine("MCP token file holds no token, set aside as " + aside->string());
    return {};
}

std::optional<QString> MCPTokenStore::save(const std::string& token) {
    if (useSecrets_) {
        if (std::optional<QString> error =
                secrets_->store(QString::fromLatin1(kSecretKey), QString::fromLatin1(kSecretLabel), token))
            return QStringLiteral("Couldn't store the token in the Secret Service: ") + *error;
        return std::nullopt;
    }
    std::error_code ignored;
    // The outcome can be dropped because a folder that is still missing makes the write below
    // fail, and that failure is reported.
    std::filesystem::create_directories(folder_, ignored);
    ::chmod(folder_.c_str(), 0700);
    // The token is written without a line feed, and load() accepts it either way.
    const AtomicFile::Result written = AtomicFile::write(filePath(), token, 0600);
    if (!written.ok) return QStringLiteral("Couldn't write the token file: ") + QString::fromStdString(written.message);
    // An existing file keeps its mode through the atomic write; a token file is private, always.
    ::chmod(filePath().c_str(), 0600);
    return std::nullopt;
}

} // namespace tocka
