#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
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

struct Script {
    QUuid id;
    QString title;
    QStringList lines;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<RhythmMap> rhythm;

    // New random id, both timestamps now.
    Script();
    explicit Script(const QString& title, const QStringList& lines = {});
    Script(const QUuid& id, const QString& title, const QStringList& lines = {});

    bool hasRhythm() const { return rhythm && !rhythm->segments.isEmpty(); }
    static Script demo();

    // The file form: sorted members, indented, UTF-8, whole-second UTC dates. Empty when a value has no JSON
    // form: an invalid date or one outside years 1-9999, or a NaN or infinite number.
    QByteArray toJson() const;
    // Any missing/mistyped required member or nested failure fails the whole script.
    static std::optional<Script> fromJson(const QByteArray& bytes);

    bool operator==(const Script&) const = default;
};

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in upper case.
QString uuidUpperText(const QUuid& id);
