#pragma once

#include <QWidget>

class AboutIconView;
class QLabel;
class WelcomeHeaderBand;

// The about window's content: header band with the application icon, then name, tagline, version, privacy
// line and copyright. Built once; its texts are not re-read on a language change.
class AboutContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentWidth = 360;
    static constexpr int contentHeight = 300;
    static constexpr int bandHeight = 100;

    explicit AboutContentView(QWidget* parent = nullptr);

    // The first non-blank of the running application's version and the build's, else "1.0.0".
    static QString versionString(const QString& applicationVersion, const QString& buildVersion);
    static QString versionString();

    // Where the name line starts, measured from the top: the text block centred between band and copyright.
    int nameTop() const;

    QSize sizeHint() const override;

    WelcomeHeaderBand* headerBand = nullptr;
    AboutIconView* iconView = nullptr;
    QLabel* nameLabel = nullptr;
    QLabel* taglineLabel = nullptr;
    QLabel* versionLabel = nullptr;
    QLabel* privacyLabel = nullptr;
    QLabel* copyrightLabel = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setupUI();
    void layoutLabels();
    int textBlockHeight(int width) const;

    int m_nameTop = 0;
};
