#pragma once

#include "model/Script.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

// Keeps every script as one JSON file and the working list in memory.
class ScriptStore {
public:
    static ScriptStore& shared();

    // Sets up the directories under baseDir, loads and seeds. shared() uses dataDirectoryPath().
    explicit ScriptStore(const QString& baseDir);

    const QList<Script>& scripts() const { return m_scripts; }
    // Keeps the script in the list and writes its file. False when the file could not be written whole: the
    // file on disk then stays exactly as it was, the failure is logged and onSaveFailed hears of it.
    bool save(const Script& script);
    // Called after every failed save with the script and the system's reason (not translated).
    std::function<void(const Script& script, const QString& reason)> onSaveFailed;
    void remove(const Script& script);     // "delete" in the product's vocabulary
    QUrl newRecordingURL() const;

    QString baseDir() const { return m_baseDir; }
    QString scriptsDir() const { return m_scriptsDir; }
    QString recordingsDir() const { return m_recordingsDir; }

    // These go through shared(), so the first call sets the store up.
    static QString dataDirectoryPath();
    static QUrl dataDirectoryURL();
    static QUrl recordingsDirectoryURL();

private:
    // The per-user data folder + "LumoraVeduded"; stops the program when the folder cannot be had.
    static QString locateDataDirectory();
    void load();
    QString scriptFilePath(const QUuid& id) const;
    bool reportSaveFailure(const Script& script, const QString& reason);

    QList<Script> m_scripts;
    QString m_baseDir;
    QString m_scriptsDir;
    QString m_recordingsDir;
};
