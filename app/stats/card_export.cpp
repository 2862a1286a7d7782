/*
 * Hands PNG bytes that are already drawn to the clipboard or to a file, and supplies the texts
 * that report the outcome. The save path runs from the dialog to write(), which settles the final
 * name and turns the atomic writer's answer into a SaveResult. Nothing is kept between calls, so
 * write() also works without the dialog.
 */
#include "app/stats/card_export.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include "core/foundation/atomic_file.h"
#include "core/foundation/xdg_dirs.h"
#include "platform/ports/clipboard.h"

namespace tocka::CardExport {

namespace {

constexpr mode_t kNewFileMode = 0644;


} // namespace

bool copy(Clipboard& clipboard, const QByteArray& png) {
    return clipboard.write(ClipboardFormats{{QString::fromLatin1(kPngType), png}});
}

QString withPngSuffix(const QString& path) {
    // "card.PNG" stays as it is, while "card.jpg" becomes "card.jpg.png": another extension is
    // kept, not replaced.
    if (path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) return path;
    return path + QStringLiteral(".png");
}

QString startFolder() {
    const QString pictures = QFile::decodeName(XdgDirs::picturesDir().c_str());
    // A configured folder that is missing, or is a plain file, falls through to home.
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
    return QFile::decodeName(XdgDirs::home().c_str());
}

SaveResult write(const QString& path, const QByteArray& png) {
    SaveResult result;
    // Set before the attempt, so a failed result also carries the suffixed path.
    result.path = withPngSuffix(path);
    const AtomicFile::Result written = AtomicFile::write(std::filesystem::path(QFile::encodeName(result.path).toStdString()),
                                                        std::string_view(png.constData(), std::size_t(png.size())),
                                                        kNewFileMode);
    result.outcome = written.ok ? SaveResult::Outcome::saved : SaveResult::Outcome::failed;
    if (!written.ok) result.reason = QString::fromStdString(written.reason);
    return result;
}

SaveResult save(QWidget* parent, const QString& fileName, const QByteArray& png) {
    // On the heap and watched: the window that asked may go while the dialog runs.
    QPointer<QFileDialog> dialog = new QFileDialog(parent, QStringLiteral("Save PNG"), startFolder(),
                                                   QStringLiteral("PNG image (*.png)"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("png"));
    dialog->selectFile(fileName);
    dialog->setWindowModality(Qt::ApplicationModal);
    // In front of whatever app is active, once it shows.
    QTimer::singleShot(0, dialog, [dialog] {
        if (!dialog) return;
        dialog->raise();
        dialog->activateWindow();
    });
    // exec() runs a nested event loop, in which the parent can be destroyed and take the dialog
    // with it.
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // The QPointer is null once the dialog is gone; the default result counts as cancelled, and
    // nothing is written.
    if (!dialog) return {};
    const QStringList files = dialog->selectedFiles();
    // The selection has to be read before this; the dialog would otherwise live on until its
    // parent goes.
    delete dialog;
    if (!accepted || files.isEmpty() || files.first().isEmpty()) return {};
    return write(files.first(), png);
}

QString savedText() { return QStringLiteral("Saved."); }
QString copiedText() { return QStringLiteral("Copied to the clipboard."); }
QString drawFailedText() { return QStringLiteral("Could not draw the card."); }
// Adds the closing period itself, so `reason` must come without one.
QString saveFailedText(const QString& reason) { return QStringLiteral("Could not save the image: ") + reason + QLatin1Char('.'); }
QString copyFailedText() {
    return QStringLiteral("Could not copy the image: the clipboard could not be taken.");
}

} // namespace tocka::CardExport
