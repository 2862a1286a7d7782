#pragma once
// The desktop clipboard (the CLIPBOARD selection). Contents are one item offered in several
// formats, each a MIME type (or another format name the owner uses, such as "UTF8_STRING") with
// its bytes.
//
// Reading asks the program that owns the clipboard, which may answer slowly or never: every
// read is bounded, and a read that did not come through says so rather than giving less.

#include <optional>

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

namespace tocka {

using ClipboardFormats = QMap<QString, QByteArray>; // format -> bytes

// The whole contents as read at one moment.
struct ClipboardContents {
    ClipboardFormats formats;
    // False when a format could not be read (its owner did not answer in time, it was too large,
    // the connection broke): `formats` then holds only part of the contents. Formats the owner
    // declined to give are left out without making the contents incomplete.
    bool complete = true;

    bool operator==(const ClipboardContents&) const = default;
};

class Clipboard : public QObject {
    Q_OBJECT
public:
    // The format that marks contents tocka puts on the clipboard only for a moment (a paste,
    // restored contents), with empty bytes; clipboard managers leave such contents out of their
    // history.
    static constexpr const char* kTransientType = "org.nspasteboard.TransientType";

    using QObject::QObject;
    ~Clipboard() override = default;

    // Goes up by at least one whenever the contents change, by anyone, this program's writes
    // included. Main thread.
    virtual qint64 changeCount() const = 0;
    // The formats offered now; empty when the clipboard is empty or its owner did not answer.
    virtual QStringList types() const = 0;
    // The bytes of one format; none when it is not offered or cannot be read in time.
    virtual std::optional<QByteArray> data(const QString& format) const = 0;
    // Every format offered now with its bytes. Once one format could not be read, the formats
    // after it are not asked for (an owner that hangs is not asked again and again).
    virtual ClipboardContents contents() const = 0;
    // Replaces the whole contents in one write; an empty map leaves the clipboard empty. False
    // when the clipboard could not be taken (then nothing changed).
    virtual bool write(const ClipboardFormats& formats) = 0;
    bool clear() { return write({}); }

signals:
    // Another program fetched the bytes of one of the formats this program wrote last, while the
    // clipboard still held them (a paste reached its target). Main thread.
    void fetched();
};

} // namespace tocka
