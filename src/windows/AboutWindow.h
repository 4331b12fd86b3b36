#pragma once

#include <QWidget>

// The about window; one instance (current()).
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    static void present();
    static AboutWindow* current();

private:
    AboutWindow();
};
