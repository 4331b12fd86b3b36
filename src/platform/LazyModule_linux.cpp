#include "platform/LazyModule.h"

#include <QCoreApplication>

QStringList LazyModule::directories()
{
    // The build tree keeps modules next to the program; an installed program (any prefix: /usr, a
    // scratch root) has them in <prefix>/lib/lumora-veduded, beside <prefix>/bin.
    const QString app = QCoreApplication::applicationDirPath();
    return {app, app + QStringLiteral("/../lib/lumora-veduded")};
}
