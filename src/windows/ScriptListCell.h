#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// One painted row of the editor's sidebar: title, rhythm dot and the selection highlight.
class ScriptListCell : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 36;

    explicit ScriptListCell(const QString& identifier, QWidget* parent = nullptr);

    void configure(const QString& title, bool hasRhythm, bool isSelected = false);

    QString identifier() const { return objectName(); }
    QString title() const { return m_title; }
    QColor titleColor() const { return m_titleColor; }
    QColor dotColor() const { return m_dotColor; }
    QColor highlightColor() const { return m_highlightColor; }   // transparent when not selected

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QColor m_titleColor;
    QColor m_dotColor;
    QColor m_highlightColor;
};
