/*
 * Keeps a clamped alpha per widget and multiplies it through the parent chain for painting.
 */
#include "app/FadeWidget.h"

#include <algorithm>

FadeWidget::FadeWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void FadeWidget::setAlpha(double alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == m_alpha)
        return;
    m_alpha = alpha;
    // Repainting this widget's area repaints the children inside it too.
    update();
}

double FadeWidget::effectiveAlpha() const
{
    double a = m_alpha;
    // Plain widgets in between are passed over: 0.5 inside a 0.5 parent gives 0.25.
    for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
        if (auto* f = qobject_cast<FadeWidget*>(p))
            a *= f->m_alpha;
    }
    return a;
}
