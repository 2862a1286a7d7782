#pragma once
// KeyboardPrivacyNote: a short note with a lock symbol for a keyboard tool's settings pane: the
// "lock.shield" symbol in the secondary colour, 8 px apart from the text, top-aligned; the text
// (supplied by the pane) in the callout font and the secondary colour, wrapped over as many lines
// as it needs. Other notes of the same shape pass their own symbol (e.g. "info.circle") and its
// accessible name.

#include <string_view>

#include <QString>
#include <QWidget>

namespace tocka {

class NoteText;

class KeyboardPrivacyNote : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 8;

    explicit KeyboardPrivacyNote(const QString& text, QWidget* parent = nullptr, std::string_view symbol = "lock.shield",
                                 const QString& symbolName = QStringLiteral("Privacy"));

    QString text() const;
    NoteText* textLabel() const { return text_; }

private:
    NoteText* text_ = nullptr;
};

} // namespace tocka
