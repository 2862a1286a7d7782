/*
 * Supplies the font and colours that cards are drawn with. The first call to cardFont leads
 * through cardFontFamily to registerRoundedFont, which searches the system's data folders; the
 * resulting family name, or the fallback, is then kept for the life of the process. The colour
 * helpers hold no state.
 */
#include "render/share/card_style.h"

#include <array>

#include <QFile>
#include <QFontDatabase>
#include <QStandardPaths>

#include "core/click/ripple_look.h"
#include "core/foundation/log.h"

namespace tocka {
namespace {

constexpr std::array<const char*, 4> kRoundedFontFiles{
    "Dosis-Medium.otf", "Dosis-SemiBold.otf", "Dosis-Bold.otf", "Dosis-ExtraBold.otf"};
constexpr const char* kRoundedFontFolder = "/fonts/opentype/dosis/";
constexpr const char* kFallbackFamily = "Sans Serif";

QFont::Weight qtWeight(CardWeight weight) {
    switch (weight) {
    case CardWeight::medium: return QFont::Medium;
    case CardWeight::semibold: return QFont::DemiBold;
    case CardWeight::bold: return QFont::Bold;
    case CardWeight::heavy: return QFont::ExtraBold;
    }
    // Reached only by a value outside the enumerators. With no default case above, a compiler can
    // warn when a new weight is left unmapped.
    return QFont::Normal;
}

} // namespace

std::optional<QString> registerRoundedFont(const QStringList& dataFolders) {
    for (const QString& folder : dataFolders) {
        const QString base = folder + QLatin1String(kRoundedFontFolder);
        bool complete = true;
        // A folder counts only when all four files are there, so weights are not mixed from two
        // installations.
        for (const char* file : kRoundedFontFiles) complete = complete && QFile::exists(base + QLatin1String(file));
        if (!complete) continue;

        std::optional<QString> family;
        for (const char* file : kRoundedFontFiles) {
            const int id = QFontDatabase::addApplicationFont(base + QLatin1String(file));
            const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
            // A file that fails to load ends the whole search; later folders are not tried, and
            // cardFontFamily then uses its fallback.
            if (families.isEmpty()) return std::nullopt;
            // Each pass overwrites the name, so the result is the family reported for the last
            // file.
            family = families.first();
        }
        return family;
    }
    return std::nullopt;
}

const QString& cardFontFamily() {
    static const QString family = [] {
        const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
        if (std::optional<QString> rounded = registerRoundedFont(folders)) return *rounded;
        logLine("card font Dosis (fonts-dosis) not found in " + folders.join(QLatin1Char(':')).toStdString() +
                "; drawing cards in the default sans");
        return QString::fromLatin1(kFallbackFamily);
    }();
    return family;
}

QFont cardFont(int pixelSize, CardWeight weight) {
    QFont font(cardFontFamily());
    font.setPixelSize(std::max(1, pixelSize));
    font.setWeight(qtWeight(weight));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    font.setKerning(true);
    return font;
}

QColor cardColor(std::string_view hex) {
    if (const std::optional<RGBA> rgba = RGBA::fromHex(hex))
        return QColor::fromRgbF(float(rgba->r), float(rgba->g), float(rgba->b), 1.0f);
    return QColor::fromRgbF(1.0f, 0.35f, 0.12f, 1.0f);
}

QColor withOpacity(QColor color, double opacity) {
    // Replaces the alpha instead of multiplying it: a colour at 0.5 given opacity 0.5 stays at
    // 0.5. The colour is taken by value, so the caller's copy is unchanged.
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace tocka
