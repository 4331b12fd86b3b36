#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QPushButton;

// A one-line notice drawn over the main view's bottom hint: a short text, an optional action and a
// close button. It never takes the keyboard and never blocks the view; the text is cut at the tail
// when it does not fit (the whole text is its tooltip). The caller sends it again on a language
// change, since only the caller knows which text it shows.
class NoticeLine : public QWidget {
    Q_OBJECT
public:
    static constexpr int lineHeight = 24;

    explicit NoticeLine(QWidget* parent = nullptr);

    // Replaces whatever notice is shown. An empty actionTitle or an empty action shows no action.
    // The action runs once, then the notice goes away.
    void showNotice(const QString& text, const QString& actionTitle = {}, std::function<void()> action = {});
    void dismiss();

    // Shown by the caller and not yet dismissed (the view may keep it out of sight while it has no room).
    bool isShowing() const { return m_active; }
    QString text() const { return m_text; }
    QString actionTitle() const;
    QPushButton* actionButton() const { return m_action; }
    QPushButton* closeButton() const { return m_close; }

    // The width the whole text, the action and the close button would take.
    QSize sizeHint() const override;

signals:
    // Emitted when the notice goes away (close, action or dismiss()); the view shows its hint again.
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layoutParts();
    void restyle();
    QRect textRect() const;

    QString m_text;
    bool m_active = false;
    std::function<void()> m_onAction;
    QPushButton* m_action = nullptr;
    QPushButton* m_close = nullptr;
};
