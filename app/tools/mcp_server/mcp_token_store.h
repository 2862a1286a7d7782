#pragma once
// Where the MCP server's bearer token lives between runs: in the desktop's Secret Service when the
// session has one, else in the private file "mcp-token" (mode 0600) in the app's data folder
// (itself 0700). The choice is made once, when the store is created.
//
// A token that is there but cannot be read is an error, never "no token": the caller must not
// make a new one silently in its place. A token file that does not hold exactly 64 hexadecimal
// digits (a trailing line feed allowed) is set aside (renamed to "mcp-token.unreadable-<time>")
// with one log line and counts as no token.

#include <filesystem>
#include <optional>
#include <string>

#include <QString>

namespace tocka {

class SecretStore;

class MCPTokenStore {
public:
    static constexpr const char* kFileName = "mcp-token";
    // The Secret Service item: its key attribute and the label the user sees in the keyring.
    static constexpr const char* kSecretKey = "mcp-server.token";
    static constexpr const char* kSecretLabel = "tocka MCP server token";

    // `secrets` may be null (no Secret Service); `folder` is the app's data folder.
    MCPTokenStore(SecretStore* secrets, std::filesystem::path folder);

    struct Load {
        std::optional<std::string> token; // none: nothing stored (or a bad file set aside)
        QString error;                    // not empty: something is stored but could not be read
    };
    Load load();
    // None on success, else what failed, ready to show.
    std::optional<QString> save(const std::string& token);

    // Whether the token goes to the Secret Service (else the file).
    bool usesSecretService() const { return useSecrets_; }
    std::filesystem::path filePath() const { return folder_ / kFileName; }

    // Exactly 64 characters "0"-"9", "a"-"f" or "A"-"F".
    static bool isTokenText(std::string_view text);

private:
    SecretStore* secrets_;
    std::filesystem::path folder_;
    bool useSecrets_ = false;
};

} // namespace tocka
