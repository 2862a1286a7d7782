/*
 * Builds a fixed-size companion widget on the system clock; size 96 with a room of 10 would make
 * it 116 points square.
 */
#include "app/pet/zib_view.h"

namespace tocka {

ZibView::ZibView(PetMood mood, bool recording, int size, QPointF gaze, QWidget* parent)
    : CompanionView(Clock::system(), parent) {
    const int room = roomFor(size);
    setSquareSize(size);
    setBottomRoom(room);
    setFixedSize(size + 2 * room, size + 2 * room);
    setMood(mood);
    setRecording(recording);
    setGaze(gaze);
}

} // namespace tocka
