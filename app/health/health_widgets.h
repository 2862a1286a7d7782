#pragma once
// Small pieces shared by the health window and the battery pane; each is given every value it
// shows and holds no state of its own.
//
// HealthTile: a caption, a big figure (Dosis, bold, 22 px, shrinking to 0.6 of that before it is
// cut) in a tint, and an optional note, on a rounded background; one accessible element named
// by its texts. HealthBar: a capsule track with a capsule fill of `fraction` (at least as wide
// as it is high). HealthSparkline: a filled line chart of fractions right-aligned in `slots`.

#include <optional>
#include <vector>

#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>

class QLabel;

namespace tocka {

// The tints of the health views: green for good, orange for a warning, red for trouble, and
// the palette's text colour for plain figures.
QColor healthGreen();
QColor healthOrange();
QColor healthRed();

class HealthTile : public QFrame {
    Q_OBJECT
public:
    static constexpr int kValuePixelSize = 22;
    static constexpr double kMinimumScale = 0.6;

    explicit HealthTile(QWidget* parent = nullptr);
    // An invalid tint draws the value in the palette's text colour.
    void set(const QString& label, const QString& value, const std::optional<QString>& note, QColor tint = {});

    QString label() const;
    QString value() const;
    QString note() const; // empty when hidden
    QColor tint() const { return tint_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitValue();

    QLabel* label_;
    QLabel* value_;
    QLabel* note_;
    QColor tint_;
};

class HealthBar : public QWidget {
    Q_OBJECT
public:
    explicit HealthBar(int height = 8, QWidget* parent = nullptr);
    void set(double fraction, QColor tint);
    double fraction() const { return fraction_; }
    QColor tint() const { return tint_; }
    // The width of the fill in a bar of `width` × `height`.
    static double fillWidth(double fraction, double width, double height);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_ = 0;
    QColor tint_;
};

class HealthSparkline : public QWidget {
    Q_OBJECT
public:
    explicit HealthSparkline(int height = 48, QWidget* parent = nullptr);
    void set(std::vector<double> values, int slotCount, QColor tint);
    const std::vector<double>& values() const { return values_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> values_;
    int slots_ = 0;
    QColor tint_;
};

} // namespace tocka
