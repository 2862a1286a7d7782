#pragma once
// The desktop clipboard (the CLIPBOARD selection). Contents are one item offered in several
// formats, each a MIME type with its bytes.

#include <optional>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tocka {

using ClipboardFormats = QMap<QString, QByteArray>; // MIME type -> bytes

class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Goes up by at least one whenever the contents change, by anyone. Main thread.
    virtual qint64 changeCount() const = 0;
    // The MIME types offered now; empty when the clipboard is empty.
    virtual QStringList types() const = 0;
    // The bytes of one type; none when it is not offered or cannot be read.
    virtual std::optional<QByteArray> data(const QString& mimeType) const = 0;
    // Replaces the whole contents in one write; an empty map leaves the clipboard empty.
    virtual void write(const ClipboardFormats& formats) = 0;
    void clear() { write({}); }
};

} // namespace tocka
