#include "app/pet/zib_view.h"

namespace tocka {

ZibView::ZibView(PetMood mood, bool recording, int size, QPointF gaze, QWidget* parent)
    : QWidget(parent), mood_(mood), recording_(recording), gaze_(gaze) {
    setFixedSize(size, size);
    setAccessibleName(QString()); // a picture with nothing to read out
}

} // namespace tocka
