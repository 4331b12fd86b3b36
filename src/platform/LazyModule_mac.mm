#include "platform/LazyModule.h"

#include <QCoreApplication>

QStringList LazyModule::directories()
{
    // Next to the program while building; in the bundle's PlugIns folder once packaged.
    const QString app = QCoreApplication::applicationDirPath();
    return {app, app + QStringLiteral("/../PlugIns")};
}
