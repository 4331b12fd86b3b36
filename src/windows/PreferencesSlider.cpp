/*
 * Offers fractional values on top of the integer QSlider by counting in steps of 1/stepsPerUnit.
 * Values are multiplied and rounded on the way in and divided on the way out, so they land on the
 * nearest step.
 */
#include "windows/PreferencesSlider.h"

#include <algorithm>
#include <cmath>

PreferencesSlider::PreferencesSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    setTickPosition(QSlider::NoTicks);
    // Arrow keys move by one unit, Page Up/Down by five.
    setSingleStep(stepsPerUnit);
    setPageStep(5 * stepsPerUnit);
    connect(this, &QSlider::valueChanged, this, [this](int) { emit doubleValueChanged(doubleValue()); });
}

void PreferencesSlider::setDoubleRange(double minimum, double maximum)
{
    setRange(int(std::lround(minimum * stepsPerUnit)), int(std::lround(maximum * stepsPerUnit)));
}

double PreferencesSlider::doubleMinimum() const { return double(minimum()) / stepsPerUnit; }
double PreferencesSlider::doubleMaximum() const { return double(maximum()) / stepsPerUnit; }
double PreferencesSlider::doubleValue() const { return double(value()) / stepsPerUnit; }

void PreferencesSlider::setDoubleValue(double value)
{
    // NaN fails the comparison and goes to the minimum, as does negative infinity; positive
    // infinity goes to the maximum.
    if (!std::isfinite(value))
        value = value > 0 ? doubleMaximum() : doubleMinimum();
    const double clamped = std::clamp(value, doubleMinimum(), doubleMaximum());
    setValue(int(std::lround(clamped * stepsPerUnit)));
}
