/*
 * Lays out a fixed 16 px symbol beside a wrapping text and gives the whole widget that text as its
 * accessible name.
 */
#include "app/settings/controls/keyboard_privacy_note.h"

#include <QHBoxLayout>
#include <QLabel>

#include "app/settings/controls/card.h"
#include "app/settings/controls/symbol_icon.h"

namespace tocka {

KeyboardPrivacyNote::KeyboardPrivacyNote(const QString& text, QWidget* parent, std::string_view symbolID,
                                         const QString& symbolName)
    : QWidget(parent) {
    auto* symbol = new QLabel(this);
    // The tint is taken from the palette once, when the pixmap is made.
    symbol->setPixmap(SymbolIcon::icon(symbolID, secondaryTextColor(palette())).pixmap(QSize(16, 16)));
    symbol->setFixedSize(16, 16);
    symbol->setAccessibleName(symbolName);
    text_ = new NoteText(text, this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpacing);
    row->addWidget(symbol, 0, Qt::AlignTop);
    // The stretch of 1 hands the text all width the symbol and spacing leave.
    row->addWidget(text_, 1, Qt::AlignTop);
    setAccessibleName(text);
}

QString KeyboardPrivacyNote::text() const { return text_->text(); }

} // namespace tocka
