// Writes COUNT sample scripts (50 lines with rhythm maps, ~146 KB each) into DIR/scripts, for the
// start-up figures with a large store.   Usage: make_store COUNT DIR
#include "SampleScripts.h"
#include "model/UserSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_store COUNT DIR\n");
        return 2;
    }
    // Links the settings before the localization archive (the two static libraries refer to each other).
    (void)&UserSettings::shared();
    const int count = QString::fromLocal8Bit(argv[1]).toInt();
    const QDir scripts(QDir(QString::fromLocal8Bit(argv[2])).filePath(QStringLiteral("scripts")));
    QDir().mkpath(scripts.path());
    for (int i = 0; i < count; ++i) {
        const Script script = sampleScript(i);
        QFile file(scripts.filePath(uuidUpperText(script.id) + QStringLiteral(".json")));
        const QByteArray bytes = script.toJson();
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "make_store: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
