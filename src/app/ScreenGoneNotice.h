#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class VedudedContentView;

// Says in the main view's notice line that the screen remembered for full screen is not connected, so the
// prompter starts in its window. While the line is up it is shown again in a new language.
class ScreenGoneNotice : public QObject {
    Q_OBJECT
public:
    // Shows the notice for screen (the remembered name) at once; the object lives as long as view.
    ScreenGoneNotice(VedudedContentView* view, const QString& screen);

    bool isShowing() const;

private:
    void show();
    void relabel();

    QPointer<VedudedContentView> m_view;
    QString m_screen;
    QString m_shownText;   // the text this object put up, so another area's notice is left alone
};
