#pragma once

#include <QIcon>
#include <QWidget>

// The application icon in a rounded square, scaled to fit; empty when the application has no icon.
class AboutIconView : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 64;
    static constexpr double cornerRadius = 14.0;

    explicit AboutIconView(const QIcon& icon, QWidget* parent = nullptr);

    bool hasImage() const { return !m_icon.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon m_icon;
};
