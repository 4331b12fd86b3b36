#pragma once

#include <QSlider>

// A horizontal slider over a continuous range: QSlider counts in whole steps, so this one counts hundredths.
class PreferencesSlider : public QSlider {
    Q_OBJECT
public:
    static constexpr int stepsPerUnit = 100;

    explicit PreferencesSlider(QWidget* parent = nullptr);

    void setDoubleRange(double minimum, double maximum);
    double doubleMinimum() const;
    double doubleMaximum() const;
    double doubleValue() const;
    // Clamped to the range; emits doubleValueChanged when the position changes.
    void setDoubleValue(double value);

signals:
    void doubleValueChanged(double value);
};
