#pragma once

#include <QWidget>

// A widget with its own alpha that also fades with any FadeWidget it sits in, the way nested views
// share their parent's alpha. Subclasses paint with effectiveAlpha().
class FadeWidget : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double alpha READ alpha WRITE setAlpha)
public:
    explicit FadeWidget(QWidget* parent = nullptr);

    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    // Own alpha times the alphas of every enclosing FadeWidget.
    double effectiveAlpha() const;

private:
    double m_alpha = 1.0;
};
