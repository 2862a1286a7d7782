#pragma once
// The tray icon, drawn in code: a mouse pointer with a small click ring at its tip, in the
// panel's text colour, with a thin halo of the opposite tone around both. The application's
// palette need not match the panel's (a dark theme on a light panel): the halo keeps the icon
// legible on either.
//
// The design is 18 × 18 points (y grows downwards) and is scaled to the size asked for. Three
// looks: on (pointer and ring in full ink), off or without a running tap (both at 0.45
// opacity), and recording (a red pointer at full opacity; the ring in ink, at full opacity when
// tocka is also on and hearing clicks, else at 0.45).

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>

namespace tocka {

enum class StatusIconState { on, off, recording };

// Draws the icon at `size` × `size` device pixels on a transparent background. `ink` is the
// panel's text colour. `ringActive` matters only while recording: whether tocka is on and its
// tap runs (the ring at full opacity) or not (the ring faded); `on` and `off` imply it.
QImage drawStatusIcon(StatusIconState state, int size, const QColor& ink, bool ringActive = true);

// Where the glyph lies at `size` pixels: the pointer's filled outline and the click ring's
// circle (its centre line and the stroke's width).
struct StatusIconGeometry {
    QPainterPath pointer;
    QPointF ringCentre;
    double ringRadius = 0;
    double ringWidth = 0;
};
StatusIconGeometry statusIconGeometry(int size);

// The halo's colour for `ink`: black around a light ink, white around a dark one.
QColor statusIconHalo(const QColor& ink);

// The pointer's colour while recording.
inline QColor statusIconRecordingRed() { return QColor(255, 59, 48); }

} // namespace tocka
