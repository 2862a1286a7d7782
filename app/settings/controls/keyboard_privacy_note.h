#pragma once
// KeyboardPrivacyNote: a short note with a lock symbol for a keyboard tool's settings pane: the
// "lock.shield" symbol in the secondary colour, 8 px apart from the text, top-aligned; the text
// (supplied by the pane) in the callout font and the secondary colour, wrapped over as many lines
// as it needs.

#include <QString>
#include <QWidget>

namespace tocka {

class NoteText;

class KeyboardPrivacyNote : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 8;

    explicit KeyboardPrivacyNote(const QString& text, QWidget* parent = nullptr);

    QString text() const;
    NoteText* textLabel() const { return text_; }

private:
    NoteText* text_ = nullptr;
};

} // namespace tocka
