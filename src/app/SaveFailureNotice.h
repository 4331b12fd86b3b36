#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

class VedudedContentView;
struct Script;

// Tells the user in the main view's notice line when a script could not be written to disk. One command
// may save a script more than once (a new script is saved, then made current), so the failures reported
// while one event is handled become one notice. The line never takes the keyboard, so a take or playback
// goes on undisturbed underneath it.
class SaveFailureNotice : public QObject {
    Q_OBJECT
public:
    explicit SaveFailureNotice(VedudedContentView* view);
    ~SaveFailureNotice() override;

    bool isShowing() const;

private:
    void add(const Script& script);
    void flush();
    void show();
    void relabel();
    QString text() const;

    QPointer<VedudedContentView> m_view;
    struct Failed {
        QUuid id;
        QString title;
    };
    QList<Failed> m_pending;   // gathered while the current event is handled
    QList<Failed> m_shown;     // what the notice names, kept for a language change
    bool m_flushQueued = false;
    QString m_shownText;       // the text this object put up, so another area's notice is left alone
};
