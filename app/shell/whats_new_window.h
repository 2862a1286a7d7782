#pragma once
// What's New: the changelog shipped with the app, and the window content that lists chosen
// releases (title, version and date, then the notes), with a Done button that closes the
// "whatsnew" window. Every text from the changelog is shown as plain text.

#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "core/shell/changelog.h"

namespace tocka {

class WindowManager;

class WhatsNewView : public QWidget {
    Q_OBJECT
public:
    // The window's identifier, title and content size (not resizable).
    static constexpr const char* kWindowID = "whatsnew";
    static constexpr int kWidth = 460;
    static constexpr int kHeight = 520;
    static QString windowTitle() { return QStringLiteral("What's New in tocka"); }

    // Shows `entries` in the order given. `versionText` is the app's version for the header;
    // Done closes "whatsnew" through `windows`.
    WhatsNewView(std::vector<ChangelogEntry> entries, WindowManager& windows, const std::string& versionText,
                 QWidget* parent = nullptr);

    const std::vector<ChangelogEntry>& entries() const { return entries_; }

    // Every entry of the app's "Changelog.json", read on first use and kept for the life of
    // the process. Empty when the file is missing, unreadable or malformed (one bad entry
    // empties it all); nothing is logged.
    static const std::vector<ChangelogEntry>& changelog();
    // The same reading of one file, uncached.
    static std::vector<ChangelogEntry> readChangelog(const QString& path);

private:
    std::vector<ChangelogEntry> entries_;
};

} // namespace tocka
