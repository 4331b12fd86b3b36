#pragma once

#include <QWidget>

class AboutContentView;

// The about window; built on the first present() and kept for the whole run (current()).
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    static void present();
    static AboutWindow* current();

    AboutContentView* content() const { return m_content; }

protected:
    // Only hidden: the next present() shows the same window.
    void closeEvent(QCloseEvent* event) override;

private:
    AboutWindow();

    AboutContentView* m_content = nullptr;
};
