#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Lumora");
    QCoreApplication::setOrganizationDomain("lumora.ai");
    QCoreApplication::setApplicationName("Veduded");
    QWidget w;
    w.show();
    return app.exec();
}
