#pragma once

#include <QAbstractButton>

// A small on/off switch: a pill with a sliding knob, violet when on.
class PreferencesSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit PreferencesSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
