#pragma once
// SliderRow: a labelled slider with its value printed beside it: the label in a 130 px column,
// the slider taking the rest, the value text (monospaced digits, secondary colour) in a 58 px
// column at the trailing edge, recomputed while the slider moves. An empty label leaves the
// label column out; the caller then names slider() itself.
//
// With a step, the slider stops at lower + k·step and stores that as the decimal the user reads
// (0.45, never 0.45000000000000007). Without one it is continuous: it moves by the finest amount
// its value text shows (hundredths for a percent text, kContinuousPrecision), so that it stores
// short decimals too and every value the text can name is reachable (0.85 on 0.1...1). A stored
// value outside the range is shown at the slider's end and its own text is printed; nothing is
// written back until the user moves the slider.

#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include "app/settings/controls/binding.h"

class QLabel;
class QSlider;

namespace tocka {

class SliderRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelWidth = 130;
    static constexpr int kValueWidth = 58;
    // What a continuous slider moves by: the precision of the percent text all of them show.
    static constexpr double kContinuousPrecision = 0.01;

    using Format = std::function<std::string(double)>;

    SliderRow(const QString& label, Binding<double> value, double lower, double upper, std::optional<double> step,
              Format format, QWidget* parent = nullptr);

    QSlider* slider() const { return slider_; }
    QString valueText() const;
    // Shows the bound value again (without writing it back).
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int positionFor(double value) const;
    double valueAt(int position) const;
    void moved(int position);

    Binding<double> value_;
    double lower_;
    double upper_;
    double step_; // what one position is worth
    Format format_;
    QLabel* label_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* valueLabel_ = nullptr;
};

} // namespace tocka
