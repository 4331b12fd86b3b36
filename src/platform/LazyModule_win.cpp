#include "platform/LazyModule.h"

#include <QCoreApplication>

QStringList LazyModule::directories()
{
    // Windows installs keep libraries beside the program.
    return {QCoreApplication::applicationDirPath()};
}
