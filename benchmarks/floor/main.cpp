// The floor for the start-up benchmark: the least a Qt Widgets program does to show the prompt window's
// first frame. One frameless translucent 620x408 window paints a dark rounded panel, the demo script's
// title and its first lines (the same CJK text, so the CJK font is loaded as in the real first frame),
// then the program quits once that paint has gone to the screen.
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

namespace {

class FloorWindow : public QWidget {
public:
    FloorWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(200, 200, 620, 408);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        QPainterPath panel;
        panel.addRoundedRect(QRectF(rect()), 16, 16);
        p.fillPath(panel, QColor(13, 13, 13, 235));

        QFont small = font();
        small.setPixelSize(14);
        p.setFont(small);
        p.setPen(QColor(255, 255, 255, 100));
        p.drawText(QRect(20, 14, 580, 24), Qt::AlignCenter, QStringLiteral("Lumora · 示例稿件"));

        const QString lines[] = {QStringLiteral("大家好，欢迎来到本期视频。"),
                                 QStringLiteral("今天我想跟你聊一件被严重低估的事 ——"),
                                 QStringLiteral("好的内容，永远赢不过好的节奏。")};
        int y = 150;
        for (int i = 0; i < 3; ++i) {
            QFont line = font();
            line.setPixelSize(i == 0 ? 30 : 20);
            line.setWeight(i == 0 ? QFont::DemiBold : QFont::Medium);
            p.setFont(line);
            p.setPen(QColor(255, 255, 255, i == 0 ? 255 : 110));
            p.drawText(QRect(24, y, 572, 48), Qt::AlignCenter, lines[i]);
            y += i == 0 ? 60 : 40;
        }
        if (!m_quitQueued) {
            m_quitQueued = true;
            // Queued, so the frame is flushed first.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
    }

private:
    bool m_quitQueued = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FloorWindow window;
    window.show();
    return app.exec();
}
