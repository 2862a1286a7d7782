#pragma once
// The Zib companion as the recorder's windows show it: a square of `size` points in a mood, in
// its recording look or not, looking along `gaze`. Until the companion's drawing lands here it
// keeps only its place in the layout (an empty square of its size), hidden from assistive tools.

#include <QPointF>
#include <QWidget>

#include "core/pet/pet_mood.h"

namespace tocka {

class ZibView : public QWidget {
    Q_OBJECT
public:
    ZibView(PetMood mood, bool recording, int size, QPointF gaze = {}, QWidget* parent = nullptr);

    PetMood mood() const { return mood_; }
    bool recording() const { return recording_; }
    QPointF gaze() const { return gaze_; }

private:
    PetMood mood_;
    bool recording_;
    QPointF gaze_;
};

} // namespace tocka
