#pragma once
// How a drawn share card leaves tocka, and what the pane says afterwards.
//
// Copy: the clipboard's whole contents are replaced by the PNG under "image/png", its only
// format. Save: a modal save dialog (PNG only, opening in the XDG Pictures folder, proposing a
// name), then the bytes go to the chosen file through the atomic writer: a temp file in the same
// folder, fsync, rename; a symbolic link at the target is refused, and a failure leaves neither
// the temp file nor a changed target. ".png" is added to a name that does not end with it.
//
// Main thread: the dialog runs modally and the clipboard is the app's.

#include <QByteArray>
#include <QString>

class QWidget;

namespace tocka {

class Clipboard;

namespace CardExport {

inline constexpr const char* kPngType = "image/png";

// Replaces the clipboard's contents with the PNG alone. False when the clipboard could not be
// taken (it is then unchanged).
bool copy(Clipboard& clipboard, const QByteArray& png);

struct SaveResult {
    enum class Outcome { saved, cancelled, failed };
    Outcome outcome = Outcome::cancelled;
    QString path;   // the file written or tried; empty when cancelled
    QString reason; // why the write failed ("the path is a symbolic link"); empty otherwise
};

// Asks where to save with a modal dialog over `parent` proposing `fileName`, then writes.
SaveResult save(QWidget* parent, const QString& fileName, const QByteArray& png);
// Writes the PNG to `path` (".png" added when missing) atomically; new files get mode 0644.
SaveResult write(const QString& path, const QByteArray& png);
// `path` as saved: ".png" added unless it already ends so (in any case).
QString withPngSuffix(const QString& path);
// The folder the dialog opens in: the XDG Pictures folder when it exists, else the home folder.
QString startFolder();

// The message lines of the panes.
QString savedText();                          // "Saved."
QString copiedText();                         // "Copied to the clipboard."
QString drawFailedText();                     // "Could not draw the card."
QString saveFailedText(const QString& reason); // "Could not save the image: <reason>."
QString copyFailedText();                     // the clipboard could not be taken

} // namespace CardExport

} // namespace tocka
