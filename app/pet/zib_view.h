#pragma once
// Zib, the first companion, as tocka's own windows show it (What's New, the welcome window, the
// recorder's windows): a square of `size` points in a mood, in its recording look or not, looking
// along `gaze`, with the default readout. The widget leaves room around the square for the hop
// and the click ring.

#include <QPointF>

#include "app/pet/companion_view.h"

namespace tocka {

class ZibView : public CompanionView {
    Q_OBJECT
public:
    ZibView(PetMood mood, bool recording, int size, QPointF gaze = {}, QWidget* parent = nullptr);
};

} // namespace tocka
