#pragma once
// What the share cards have in common: the rounded face their texts are set in, the brand
// colours, and the calendar and locale their dates and numbers are written for.
//
// The rounded face is Dosis (Debian fonts-dosis), registered from its own files, so the desktop's
// font settings never change a card; where it is not installed the cards fall back to the
// default sans and say so once in the log. Drawing text needs a QGuiApplication.

#include <optional>

#include <QColor>
#include <QFont>
#include <QLocale>
#include <QString>
#include <QStringList>

#include "core/foundation/calendar.h"

namespace tocka {

enum class CardWeight { medium, semibold, bold, heavy };

// The rounded face at a size in pixels (cards are drawn at scale 1, so points are pixels):
// grey-scale antialiasing, no hinting, kerning on.
QFont cardFont(int pixelSize, CardWeight weight);

// The family the cards are set in: "Dosis", or the default sans when it could not be loaded.
const QString& cardFontFamily();

// Registers the four weights of Dosis from the first of `dataFolders` that holds all of them
// under "fonts/opentype/dosis"; the family name, or none when no folder has them.
std::optional<QString> registerRoundedFont(const QStringList& dataFolders);

// A colour from a hex text ("#FF5A1F"), fully opaque; the fallback orange when the text is not a
// colour.
QColor cardColor(std::string_view hex);
// `color` with its alpha set to `opacity` (0...1).
QColor withOpacity(QColor color, double opacity);

// The calendar and locale a card's dates, weekday names and grouped numbers are written for.
// The app passes the user's current calendar and QLocale::system().
struct CardLocale {
    const CalendarHelper& calendar;
    QLocale locale;
};

} // namespace tocka
