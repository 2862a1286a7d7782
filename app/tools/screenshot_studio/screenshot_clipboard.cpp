/*
 * Encodes the picture as PNG whatever format the preset names, keeping the preset's other
 * settings, and touches the clipboard only once the encoder has produced bytes.
 */
#include "app/tools/screenshot_studio/screenshot_clipboard.h"

#include "platform/ports/clipboard.h"
#include "render/screenshot/screenshot_encoder.h"

namespace tocka {

bool copyScreenshotToClipboard(Clipboard& clipboard, const QImage& image, const ExportPreset& preset, double scale) {
    ExportPreset asPng = preset;
    asPng.format = screenshot::ExportFormat::png;
    const std::optional<QByteArray> bytes = ScreenshotEncoder::encode(image, asPng, scale);
    if (!bytes) return false;
    return clipboard.write({{QStringLiteral("image/png"), *bytes}});
}

} // namespace tocka
