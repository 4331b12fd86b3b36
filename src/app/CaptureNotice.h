#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class VedudedContentView;

// The first time the program runs where the desktop cannot withhold windows from capture, the main
// view says so once, in a dismissible line. It also watches later reports (under Wayland the answer
// comes from KWin after start-up) and shows the line again in a new language while it is up.
class CaptureNotice : public QObject {
    Q_OBJECT
public:
    explicit CaptureNotice(VedudedContentView* view);

    bool isShowing() const;

private:
    void check();
    void show();
    void relabel();

    QPointer<VedudedContentView> m_view;
    QString m_shownText;   // the text this object put up, so another area's notice is left alone
};
