#pragma once
// The login item as an XDG autostart entry: "$XDG_CONFIG_HOME/autostart/com.tocka.app.desktop",
// a desktop entry that starts this very executable when the session starts.
//
// The file is tocka's own: it carries the key "X-Tocka-LoginItem=true", and only a regular file
// with that key counts as ours. Turning the item on writes the file atomically (creating the
// autostart folder when missing); turning it off removes it. Anything else at that path (a
// symbolic link, a folder, a file tocka did not write) is refused with a reason and left as it
// is. An entry of ours that the desktop switched off ("Hidden=true" or
// "X-GNOME-Autostart-enabled=false") reads as off; turning it on writes it afresh.

#include <filesystem>
#include <optional>
#include <string>

#include <QString>

#include "platform/ports/login_item.h"

namespace tocka {

class XdgAutostartLoginItem final : public LoginItem {
public:
    static constexpr const char* kFileName = "com.tocka.app.desktop";
    // The key that marks the entry as written by tocka.
    static constexpr const char* kOwnerKey = "X-Tocka-LoginItem";

    // `configHome`: the folder that holds "autostart"; empty: XdgDirs::configHome() at each call.
    // `executable`: the program the entry starts; empty: this process's own executable
    // (QCoreApplication::applicationFilePath(), else /proc/self/exe).
    explicit XdgAutostartLoginItem(std::filesystem::path configHome = {}, QString executable = {});

    bool enabled() const override;
    std::optional<QString> setEnabled(bool on) override;

    // Where the entry lives.
    std::filesystem::path filePath() const;

    // The whole entry that starts `executable` (an absolute path), UTF-8.
    static std::string entryText(const QString& executable);
    // The value of the Exec key that runs `program` without arguments, as written in the file:
    // quoted after the desktop entry rules when it holds a reserved character (blanks, quotes,
    // backslash, shell characters), with '"', '`', '$' and '\' backslash-escaped inside the
    // quotes; '%' doubled; then escaped as a string value ('\' doubled, newline "\n", tab "\t",
    // carriage return "\r").
    static QString execValue(const QString& program);
    // Why `program` cannot be written into an entry (not an absolute path, or it holds
    // characters a desktop entry cannot carry faithfully); none when it can.
    static std::optional<QString> programProblem(const QString& program);

private:
    std::filesystem::path configHome() const;
    QString program() const;

    std::filesystem::path configHome_;
    QString executable_;
};

} // namespace tocka
