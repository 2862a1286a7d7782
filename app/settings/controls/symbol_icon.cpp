/*
 * Turns a symbol name and a tint into a QIcon that is drawn on demand. icon() looks for a matching
 * desktop theme picture, remembers the result, and wraps it in an engine together with the name
 * and tint. When painted, the engine recolours the theme picture or, if there is none, draws the
 * built-in glyph, and keeps the finished image. prepareIconTheme() sets up the search paths and
 * theme, so it has to run before the first icon() call: a symbol not found by then stays a drawn
 * glyph.
 */
#include "app/settings/controls/symbol_icon.h"

#include <map>
#include <string>

#include <QApplication>
#include <QDir>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>

#include "render/icons/symbol_glyphs.h"

namespace tocka::SymbolIcon {

namespace {

// Symbols whose meaning is in their shape and colour are always drawn, never taken from a theme.
bool alwaysDrawn(std::string_view symbol) {
    return symbol == "checkmark.circle.fill" || symbol == "exclamationmark.triangle.fill" ||
           symbol == "xmark.circle.fill" || symbol == "minus.circle" || symbol == "play.circle" ||
           symbol == "mic.fill" || symbol == "mic.slash" || symbol == "circle.circle" || symbol == "pawprint" ||
           symbol == "chart.bar" || symbol == "cursorarrow.click.2" || symbol == "hand.raised" ||
           symbol == "square.grid.2x2";
}

// Theme names for each symbol, in order of preference. std::less<> lets find() take a string_view
// without building a string.
const std::map<std::string, QStringList, std::less<>>& themeMap() {
    static const std::map<std::string, QStringList, std::less<>> map{
        {"gearshape", {"preferences-system", "emblem-system"}},
        {"speaker.wave.2", {"audio-volume-high", "audio-speakers"}},
        {"hand.tap", {"input-touchpad", "input-mouse"}},
        {"app.badge", {"application-x-executable", "view-app-grid"}},
        {"phone", {"call-start", "phone"}},
        {"record.circle", {"media-record"}},
        {"arrow.triangle.2.circlepath", {"view-refresh", "emblem-synchronizing"}},
        {"info.circle", {"help-about", "dialog-information"}},
        {"keyboard", {"input-keyboard"}},
        {"text.badge.plus", {"insert-text", "format-text-plaintext"}},
        {"doc.on.clipboard", {"edit-paste"}},
        {"captions.bubble", {"media-view-subtitles"}},
        {"text.alignleft", {"format-justify-left"}},
        {"smallcircle.filled.circle", {"find-location", "mark-location"}},
        {"camera.viewfinder", {"camera-photo"}},
        {"waveform.path.ecg", {"utilities-system-monitor", "org.gnome.SystemMonitor"}},
        {"internaldrive", {"drive-harddisk"}},
        {"battery.75percent", {"battery-level-80", "battery"}},
        {"slider.horizontal.below.square.filled.and.square", {"view-dual", "view-grid"}},
        {"timer", {"alarm", "appointment-soon"}},
        {"checklist", {"view-list-bullet", "view-list"}},
        {"command.square", {"preferences-desktop-keyboard-shortcuts", "input-keyboard"}},
        {"rectangle.portrait.on.rectangle.portrait", {"view-paged", "view-restore"}},
        {"photo.on.rectangle", {"image-x-generic", "insert-image"}},
        {"eyedropper", {"color-select"}},
        {"xmark.bin", {"user-trash", "edit-delete"}},
        {"bell.badge", {"preferences-system-notifications", "alarm"}},
        {"mic.badge.plus", {"audio-input-microphone"}},
        {"point.3.connected.trianglepath.dotted", {"network-workgroup", "network-wired"}},
        {"trash", {"user-trash", "edit-delete"}},
        {"plus", {"list-add"}},
        {"folder", {"folder"}},
        {"play.fill", {"media-playback-start"}},
        {"pencil", {"document-edit", "edit-rename"}},
        {"rectangle.portrait", {"video-display", "view-paged"}},
        {"film", {"video-x-generic", "applications-multimedia"}},
        {"waveform", {"audio-x-generic", "emblem-music"}},
        {"moon.zzz", {"weather-clear-night"}},
        {"moon", {"weather-clear-night", "night-light"}},
        {"scope", {"find-location"}},
        {"bolt", {"thunderbolt"}},
        {"book", {"accessories-dictionary"}},
        {"paintbrush", {"applications-graphics"}},
        {"gamecontroller", {"input-gaming", "applications-games"}},
        {"headphones", {"audio-headphones"}},
        {"music.note", {"emblem-music", "audio-x-generic"}},
        {"lock.shield", {"security-high", "changes-prevent"}},
        {"xmark", {"window-close", "edit-delete"}},
        {"magnifyingglass", {"edit-find", "system-search"}},
        {"pause.circle", {"media-playback-pause"}},
        {"repeat", {"media-playlist-repeat"}},
        {"arrow.uturn.right", {"edit-redo", "go-next"}},
    };
    return map;
}

// Paints one symbol in one tint. A null theme icon means the built-in glyph is drawn instead.
class SymbolEngine final : public QIconEngine {
public:
    // Pictures kept per icon (sizes, scales and colours it was drawn at).
    static constexpr std::size_t kCacheLimit = 8;

    SymbolEngine(std::string symbol, QIcon theme, QColor tint)
        : symbol_(std::move(symbol)), theme_(std::move(theme)), tint_(std::move(tint)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // Without a valid tint the application's text colour is read at each paint, so the icon
        // follows a palette change.
        QColor ink = tint_.isValid() ? tint_ : QApplication::palette().color(QPalette::WindowText);
        if (mode == QIcon::Disabled) ink.setAlphaF(ink.alphaF() * 0.4f);
        // The picture at this size, scale and colour is drawn once and kept.
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // The mode needs no place in the key because a disabled icon's fainter alpha is part of
        // the colour: opaque black at 16x16 and scale 2 gives "16x16@2#ff000000", disabled
        // "16x16@2#66000000".
        const QString key = QStringLiteral("%1x%2@%3#%4").arg(rect.width()).arg(rect.height()).arg(scale).arg(ink.rgba(), 8, 16);
        auto cached = cache_.find(key);
        if (cached == cache_.end()) {
            // A ninth distinct picture empties the whole cache and then becomes its first entry.
            // Clearing invalidates iterators, so cached is assigned again from emplace().
            if (cache_.size() >= kCacheLimit) cache_.clear();
            cached = cache_.emplace(key, render(rect.size(), scale, ink)).first;
        }
        const QImage& image = cached->second;
        if (image.isNull()) return;
        // Dividing by the pixel ratio gives the logical size, which rounding can make differ from
        // the rect: 17 px at scale 1.25 is a 21 px image, shown 16.8 wide and shifted by 0.1 to
        // stay centred.
        const QSizeF shown = QSizeF(image.size()) / image.devicePixelRatio();
        painter->drawImage(QPointF(rect.x() + (rect.width() - shown.width()) / 2, rect.y() + (rect.height() - shown.height()) / 2),
                           image);
    }

    QImage render(const QSize& size, qreal scale, const QColor& ink) const {
        // The image has device pixels but is painted in logical coordinates: 16x16 at scale 1.5
        // makes 24x24 pixels, and the ratio set next maps the 16x16 rect onto them.
        QImage image((QSizeF(size) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        draw(&painter, QRect(QPoint(0, 0), size), ink);
        return image;
    }

    void draw(QPainter* painter, const QRect& rect, const QColor& ink) const {
        if (theme_.isNull()) {
            drawSymbolGlyph(*painter, symbol_, rect, ink);
            return;
        }
        // A monochrome theme picture, recoloured: its shape as alpha, filled with the ink.
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // The theme may return a picture smaller than asked for, which is why it is centred below.
        // The alpha format is needed for the recolouring.
        QImage image = theme_.pixmap(rect.size(), scale).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) return;
        const qreal ratio = image.devicePixelRatio();
        {
            // This painter lives in its own block so that it has finished with the image before
            // the image is drawn.
            QPainter tint(&image);
            // SourceIn multiplies the ink by the alpha already in the picture, so transparent
            // parts stay clear and a faded ink stays faded.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(QRectF(QPointF(0, 0), QSizeF(image.size()) / ratio), ink);
        }
        const QSizeF shown = QSizeF(image.size()) / ratio;
        const QPointF at(rect.x() + (rect.width() - shown.width()) / 2, rect.y() + (rect.height() - shown.height()) / 2);
        painter->drawImage(at, image);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new QPixmap has undefined content, and paint() covers only the symbol's own shape.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // The copy starts with an empty cache and draws its pictures again when needed.
    QIconEngine* clone() const override { return new SymbolEngine(symbol_, theme_, tint_); }
    QString key() const override { return QStringLiteral("tocka-symbol"); }

private:
    std::string symbol_;
    QIcon theme_;
    QColor tint_;
    std::map<QString, QImage> cache_;
};

} // namespace

// Adds the icon directories of the XDG data directories to Qt's search paths and makes Adwaita the
// theme or the fallback.
void prepareIconTheme() {
    QStringList paths = QIcon::themeSearchPaths();
    QStringList dataDirs;
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    dataDirs << (home.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : home);
    const QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    // An unset or empty variable gives the two standard directories; empty parts are skipped, so
    // "/a::/b" yields /a and /b.
    dataDirs << (dirs.isEmpty() ? QStringList{QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")}
                                : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts));
    for (const QString& dir : dataDirs) {
        const QString icons = dir + QStringLiteral("/icons");
        // Paths already known keep their place; new ones go to the end, the user's directory ahead
        // of the system ones.
        if (!paths.contains(icons)) paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    const QString adwaita = QStringLiteral("Adwaita");
    // hicolor is only the common base that themes fall back on, so it is treated like no theme. A
    // real theme is kept, and gets Adwaita as fallback only if it has none.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) QIcon::setThemeName(adwaita);
    else if (QIcon::fallbackThemeName().isEmpty()) QIcon::setFallbackThemeName(adwaita);
}

QStringList themeNames(std::string_view symbol) {
    if (alwaysDrawn(symbol)) return {};
    const auto& map = themeMap();
    const auto it = map.find(symbol);
    // An unknown symbol gives an empty list, which leads icon() to the drawn glyph.
    return it == map.end() ? QStringList() : it->second;
}

// The remembered theme icon carries no tint, so one entry serves every colour. The map has no
// lock; call this from the GUI thread only.
QIcon icon(std::string_view symbol, const QColor& tint) {
    // The theme is asked once per symbol for the life of the process.
    static std::map<std::string, QIcon, std::less<>> themeIcons;
    auto known = themeIcons.find(symbol);
    if (known != themeIcons.end()) return QIcon(new SymbolEngine(std::string(symbol), known->second, tint));
    QIcon theme;
    for (const QString& name : themeNames(symbol)) {
        // The symbolic variant of a name goes first, but both variants are tried before the next
        // name: "trash" asks for user-trash-symbolic, user-trash, edit-delete-symbolic, then
        // edit-delete.
        for (const QString& candidate : {name + QStringLiteral("-symbolic"), name}) {
            if (QIcon::hasThemeIcon(candidate)) {
                theme = QIcon::fromTheme(candidate);
                break;
            }
        }
        // The break above leaves only the inner loop; without this one a later name would replace
        // the preferred match.
        if (!theme.isNull()) break;
    }
    // A null icon is stored too, so a symbol the theme lacks is not searched for again.
    themeIcons.emplace(std::string(symbol), theme);
    return QIcon(new SymbolEngine(std::string(symbol), theme, tint));
}

} // namespace tocka::SymbolIcon
