#pragma once
// Where the pet's panel sits: the stored origin text and keeping the companion on a screen.
//
// "pet.origin" holds the panel's bottom-left corner measured from the primary screen's
// bottom-left corner, y up, as point text: "{1045, 24}". Everything else here is in desktop
// points with y down (as windows place themselves).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tocka {

struct PetRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double right() const { return x + width; }
    double bottom() const { return y + height; }
    bool contains(const PetRect& other) const {
        return other.x >= x && other.y >= y && other.right() <= right() && other.bottom() <= bottom();
    }
    double overlapArea(const PetRect& other) const;
    bool operator==(const PetRect&) const = default;
};

struct PetPoint {
    double x = 0;
    double y = 0;
    bool operator==(const PetPoint&) const = default;
};

namespace PetPlacement {

// The gap between the panel and the work area's right and bottom edges in the default corner.
inline constexpr double kCornerInset = 24;
// Longest origin text read; anything longer is not an origin.
inline constexpr std::size_t kMaxOriginText = 256;

// "{x, y}" with the shortest digits that read back exactly ("{1045, 24}", "{10.5, -3}").
std::string formatOrigin(PetPoint origin);
// The origin in "{x, y}" (spaces allowed around the numbers); none unless both numbers are
// finite and nothing else is there.
std::optional<PetPoint> parseOrigin(std::string_view text);

// The panel's frame (y down) from a stored origin, and back, against the primary's frame.
PetRect frameFromOrigin(PetPoint origin, double panelWidth, double panelHeight, const PetRect& primaryFrame);
PetPoint originOfFrame(const PetRect& panel, const PetRect& primaryFrame);

// The default corner of a panel: 24 points inside the work area's right and bottom edges.
PetRect defaultFrame(double panelWidth, double panelHeight, const PetRect& primaryWorkArea);

// The companion's square in a panel: `size` wide and high, centred, on the panel's bottom edge.
PetRect squareOf(const PetRect& panel, double size);

// A square wholly inside some work area stays. Otherwise it moves the shortest way into the
// work area it overlaps most (the first of them, the primary's, when it overlaps none); a square
// bigger than that area is placed at its top-left corner. The result is the square's new frame.
// `workAreas` lists the primary's first; empty: the square stays.
PetRect fitSquare(const PetRect& square, const std::vector<PetRect>& workAreas);

// Whether any part of the square is on one of the screens.
bool onAnyScreen(const PetRect& square, const std::vector<PetRect>& screenFrames);

} // namespace PetPlacement
} // namespace tocka
