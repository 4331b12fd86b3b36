#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <memory>
#include <optional>

// Timed sentences and words of one take. Times are seconds from the start of the recording.
struct RhythmMap {
    struct Word {
        QString text;
        double startTime = 0;
        double endTime = 0;
        bool operator==(const Word&) const = default;
    };

    struct Segment {
        qint64 index = 0;
        double startTime = 0;
        double endTime = 0;
        QString text;
        double confidence = 0;
        std::optional<QList<Word>> words;   // absent and empty are different values
        bool operator==(const Segment&) const = default;
    };

    QList<Segment> segments;
    std::optional<QString> audioFilename;   // last path component only
    double totalDuration = 0;               // seconds
    QDateTime createdAt;

    bool operator==(const RhythmMap&) const = default;
};

using Segment = RhythmMap::Segment;
using Word = RhythmMap::Word;

// A map that is still only in a script's file. The store lists scripts without their maps and decodes one
// when it is needed (ScriptStore::loadRhythm).
struct StoredRhythm {
    QString filePath;
    bool hasSegments = false;
};

struct Script {
    QUuid id;
    QString title;
    QStringList lines;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<RhythmMap> rhythm;
    // Set while rhythm is not decoded but the file holds a map; a save keeps that map.
    std::shared_ptr<const StoredRhythm> storedRhythm;

    // New random id, both timestamps now.
    Script();
    explicit Script(const QString& title, const QStringList& lines = {});
    Script(const QUuid& id, const QString& title, const QStringList& lines = {});

    bool hasRhythm() const
    {
        return rhythm ? !rhythm->segments.isEmpty() : storedRhythm && storedRhythm->hasSegments;
    }
    bool rhythmInFile() const { return !rhythm && storedRhythm; }
    // The map no longer fits (the lines changed): neither the decoded one nor the file's is kept.
    void dropRhythm()
    {
        rhythm.reset();
        storedRhythm.reset();
    }
    static Script demo();

    // The file form: sorted members, indented, UTF-8, whole-second UTC dates. Empty when a value has no JSON
    // form: an invalid date or one outside years 1-9999, or a NaN or infinite number; also while the map is
    // only in the file (rhythmInFile), so a map is never left out unnoticed.
    QByteArray toJson() const;
    // Any missing/mistyped required member or nested failure fails the whole script.
    static std::optional<Script> fromJson(const QByteArray& bytes);

    bool operator==(const Script&) const = default;
};

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in upper case.
QString uuidUpperText(const QUuid& id);
