#include "platform/LazyModule.h"

#include "log/LumoraLogger.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLibrary>

#include <map>
#include <memory>
#include <mutex>

namespace LazyModule {

QString find(const QString& name)
{
    // The names CMake gives a MODULE library on Linux, macOS and Windows.
    const QStringList files{QStringLiteral("lib%1.so").arg(name), QStringLiteral("lib%1.dylib").arg(name),
                            QStringLiteral("lib%1.dll").arg(name), QStringLiteral("%1.dll").arg(name)};
    for (const QString& dir : directories())
        for (const QString& file : files)
            if (const QFileInfo f(dir + QLatin1Char('/') + file); f.isFile())
                return f.absoluteFilePath();
    return {};
}

void* resolve(const QString& name, const char* symbol, QString* error)
{
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<QLibrary>> opened;   // never unloaded: see the header
    std::lock_guard lock(mutex);

    auto it = opened.find(name);
    if (it == opened.end()) {
        // A failure is not kept: a later take tries again (the package may have been repaired meanwhile).
        QString failure;
        const QString path = find(name);
        if (path.isEmpty()) {
            failure = QStringLiteral("%1 is not in %2").arg(name, directories().join(QStringLiteral(", ")));
        } else {
            QElapsedTimer clock;
            clock.start();
            auto library = std::make_unique<QLibrary>(path);
            // A missing symbol fails here, as an error, rather than later as a crash at the first call.
            library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
            if (library->load()) {
                logInfo(QStringLiteral("[Module] opened %1 in %2 ms").arg(QFileInfo(path).fileName()).arg(clock.elapsed()));
                it = opened.emplace(name, std::move(library)).first;
            } else {
                failure = library->errorString();
            }
        }
        if (it == opened.end()) {
            logWarn(QStringLiteral("[Module] %1 cannot be opened: %2").arg(name, failure));
            if (error)
                *error = failure;
            return nullptr;
        }
    }
    void* f = reinterpret_cast<void*>(it->second->resolve(symbol));
    if (!f) {
        logWarn(QStringLiteral("[Module] %1 has no %2").arg(name, QLatin1String(symbol)));
        if (error)
            *error = QStringLiteral("%1 has no %2").arg(it->second->fileName(), QLatin1String(symbol));
    }
    return f;
}

} // namespace LazyModule
