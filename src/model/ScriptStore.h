#pragma once

#include "model/Script.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

// Keeps every script as one JSON file and the working list in memory. The list leaves rhythm maps in their
// files (Script::storedRhythm): a map is decoded when a script is made current or exported (loadRhythm),
// and a save of a script whose map was never decoded writes that map back unchanged.
class ScriptStore {
public:
    static ScriptStore& shared();

    // Sets up the directories under baseDir, loads and seeds. shared() uses dataDirectoryPath().
    explicit ScriptStore(const QString& baseDir);

    const QList<Script>& scripts() const { return m_scripts; }
    // Keeps the script in the list and writes its file. False when the file could not be written whole: the
    // file on disk then stays exactly as it was, the failure is logged and onSaveFailed hears of it.
    // A script whose map is still in its file (rhythmInFile) is saved with that map; when the file no longer
    // holds it the save is refused and the file left as it is.
    bool save(const Script& script);
    // Decodes the map the script's file holds into script.rhythm. False when the file can no longer be read
    // as this script: the script then shows no map, and a save of it is refused rather than dropping the map.
    static bool loadRhythm(Script& script);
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
    // The map in the file the script was read from (none when the file holds no map), or nothing when the
    // file no longer holds this script.
    static std::optional<std::optional<RhythmMap>> readStoredRhythm(const Script& script);

    QList<Script> m_scripts;
    QString m_baseDir;
    QString m_scriptsDir;
    QString m_recordingsDir;
};
