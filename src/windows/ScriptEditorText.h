#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

// The editor's text rules: text to lines, the statistics line and the title of a new script.
class ScriptEditorText {
public:
    // Splits at line feeds, CRLF and lone carriage returns; drops empty pieces, keeps the rest exactly as typed.
    static QStringList linesFromText(const QString& text);
    // The text view shows lines joined by line feeds, without a trailing one.
    static QString textFromLines(const QStringList& lines);

    static int lineCount(const QString& text);
    // User-perceived characters (grapheme clusters), line breaks included.
    static int characterCount(const QString& text);
    // Four characters a second, truncated.
    static int estimatedSeconds(int characters);
    // "12 lines · 340 chars · ~1:25" in the language in force.
    static QString statsText(const QString& text);

    // "Untitled Mar 5": the localized "Untitled", a space, abbreviated month and day in the locale's order.
    static QString newScriptTitle(const QDate& date);   // in the interface's locale
    static QString newScriptTitle(const QDate& date, const QLocale& locale);
    static QString shortMonthDay(const QDate& date, const QLocale& locale);
};
