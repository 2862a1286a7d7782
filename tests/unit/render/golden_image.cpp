/*
 * Compares a drawing with a stored PNG and leaves evidence behind when they differ. matchesGolden
 * converts the drawing to a common format, then either rewrites the stored image or loads it,
 * checks the size, counts the pixels outside the tolerance and accepts a small share of them. The
 * helpers judge single pixels, whole images and the update switch. Drawings with text need
 * ensureGuiApplication to have run first.
 */
#include "tests/unit/render/golden_image.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <QColor>
#include <QGuiApplication>

namespace tocka::testing {
namespace {

constexpr int kChannelTolerance = 8;
// In an image of 200 by 100 pixels, up to 100 of the 20000 may differ.
constexpr double kLeastMatchingShare = 0.995;

// The source folder is fixed when compiling, so golden images are found from any working
// directory.
std::filesystem::path goldenFolder() { return std::filesystem::path(TOCKA_SOURCE_DIR) / "tests/unit/render/golden"; }

bool updating() {
    const char* value = std::getenv("TOCKA_UPDATE_GOLDEN");
    // Only the exact value "1" switches to rewriting; "true" or "yes" still compares.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

bool close(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= kChannelTolerance && std::abs(qGreen(a) - qGreen(b)) <= kChannelTolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= kChannelTolerance && std::abs(qAlpha(a) - qAlpha(b)) <= kChannelTolerance;
}

// Pixels of `a` that differ from `b` by more than the tolerance; `diff` (when given) gets them
// in red over a faded copy of `b`.
long long differingPixels(const QImage& a, const QImage& b, QImage* diff) {
    // Both images must have the same size, since the loops use the first one's bounds for both.
    // The conversion makes each pixel one QRgb, which the casts below rely on.
    const QImage first = a.convertToFormat(QImage::Format_ARGB32);
    const QImage second = b.convertToFormat(QImage::Format_ARGB32);
    if (diff) *diff = QImage(first.size(), QImage::Format_ARGB32);
    long long differing = 0;
    for (int y = 0; y < first.height(); ++y) {
        const QRgb* p = reinterpret_cast<const QRgb*>(first.constScanLine(y));
        const QRgb* q = reinterpret_cast<const QRgb*>(second.constScanLine(y));
        QRgb* d = diff ? reinterpret_cast<QRgb*>(diff->scanLine(y)) : nullptr;
        for (int x = 0; x < first.width(); ++x) {
            const bool same = close(p[x], q[x]);
            differing += same ? 0 : 1;
            if (!d) continue;
            // Maps black to 255 and white to 192, a pale range in which the red stands out.
            const int grey = 255 - qGray(q[x]) / 4;
            d[x] = same ? qRgb(grey, grey, grey) : qRgb(255, 0, 0);
        }
    }
    return differing;
}

bool fewEnough(long long differing, const QImage& image) {
    // Widened before multiplying so a large image can't overflow int. An empty image passes, as 0
    // >= 0.
    const long long pixels = static_cast<long long>(image.width()) * image.height();
    return double(pixels - differing) >= kLeastMatchingShare * double(pixels);
}

} // namespace

void ensureGuiApplication() {
    if (QGuiApplication::instance() != nullptr) return;
    // Has to come before the application is constructed, because that is when Qt picks its
    // platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps a reference to argc and uses argv for its whole life, so these must
    // outlive it. The application itself is never deleted.
    static int argc = 1;
    static char name[] = "tocka_unit_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

::testing::AssertionResult matchesGolden(const QImage& drawn, const std::string& name) {
    const std::filesystem::path golden = goldenFolder() / (name + ".png");
    const QImage actual = drawn.convertToFormat(QImage::Format_ARGB32);
    // An update run returns here without comparing, so it succeeds whatever was drawn.
    if (updating()) {
        if (!actual.save(QString::fromStdString(golden.string()), "PNG"))
            return ::testing::AssertionFailure() << "could not write " << golden;
        return ::testing::AssertionSuccess() << "rewrote " << golden;
    }

    QImage expected;
    if (!expected.load(QString::fromStdString(golden.string()), "PNG"))
        return ::testing::AssertionFailure() << "no golden image " << golden << " (TOCKA_UPDATE_GOLDEN=1 makes it)";
    // Must come before the pixel comparison, which would read past the end of a smaller golden
    // image.
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << name << ": drawn " << actual.width() << "x" << actual.height()
                                             << ", golden " << expected.width() << "x" << expected.height();

    QImage diff;
    const long long differing = differingPixels(actual, expected, &diff);
    if (fewEnough(differing, actual)) return ::testing::AssertionSuccess();

    const std::filesystem::path out = std::filesystem::current_path() / "golden-failures";
    std::filesystem::create_directories(out);
    const std::filesystem::path drawnPath = out / (name + ".drawn.png");
    const std::filesystem::path diffPath = out / (name + ".diff.png");
    actual.save(QString::fromStdString(drawnPath.string()), "PNG");
    diff.save(QString::fromStdString(diffPath.string()), "PNG");
    return ::testing::AssertionFailure() << name << ": " << differing << " of " << actual.width() * actual.height()
                                         << " pixels differ by more than " << kChannelTolerance
                                         << "; drawn: " << drawnPath << ", difference: " << diffPath;
}

} // namespace tocka::testing
