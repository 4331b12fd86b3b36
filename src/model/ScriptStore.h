#pragma once

#include "model/Script.h"
#include "model/ScriptListingCache.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

// Keeps every script as one JSON file and the working list in memory. The list leaves rhythm maps in their
// files (Script::storedRhythm): a map is decoded when a script is made current or exported (loadRhythm),
// and a save of a script whose map was never decoded writes that map back unchanged.
// Start-up lists files unchanged since the last run from a listing cache beside the scripts folder, without
// reading them; every other file is read and checked.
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

    // Writes the listing cache when the list loaded at start differs from it; meant for after the first frame,
    // as the cache only speeds up the next start. False when it could not be written (the next start then
    // reads the files again).
    bool writeListingCache();
    QString listingCachePath() const { return m_listingCachePath; }
    // How many script files the last load read and checked (the others came from the listing cache).
    qsizetype filesReadAtLoad() const { return m_filesReadAtLoad; }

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
    // The cache as of this start, until written; empty when the cache on disk already says the same.
    std::vector<ScriptListingCache::Entry> m_listing;
    bool m_listingStale = false;
    qsizetype m_filesReadAtLoad = 0;
    QString m_baseDir;
    QString m_scriptsDir;
    QString m_recordingsDir;
    QString m_listingCachePath;
};
