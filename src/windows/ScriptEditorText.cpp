#include "windows/ScriptEditorText.h"

#include "l10n/L10n.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

QStringList ScriptEditorText::linesFromText(const QString& text)
{
    // Pasted text may carry CRLF or lone CR breaks; a CR left inside a line would show as a stray glyph.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return text.split(breaks, Qt::SkipEmptyParts);
}

QString ScriptEditorText::textFromLines(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n'));
}

int ScriptEditorText::lineCount(const QString& text)
{
    return int(linesFromText(text).size());
}

int ScriptEditorText::characterCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

int ScriptEditorText::estimatedSeconds(int characters)
{
    return characters / 4;
}

QString ScriptEditorText::statsText(const QString& text)
{
    const int characters = characterCount(text);
    const int seconds = estimatedSeconds(characters);
    return QStringLiteral("%1 %2 · %3 %4 · ~%5:%6")
        .arg(lineCount(text))
        .arg(L(L10nKey::editorLines))
        .arg(characters)
        .arg(L(L10nKey::editorChars))
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString ScriptEditorText::newScriptTitle(const QDate& date)
{
    return newScriptTitle(date, L10n::shared().locale());
}

QString ScriptEditorText::newScriptTitle(const QDate& date, const QLocale& locale)
{
    return L(L10nKey::untitledScript) + QLatin1Char(' ') + shortMonthDay(date, locale);
}

QString ScriptEditorText::shortMonthDay(const QDate& date, const QLocale& locale)
{
    // Take the locale's long date pattern from its first month/day field to its last, with the literal that
    // closes the last field when it is a suffix such as 日 (never a comma or space). Weekday and year drop out;
    // the full month name is shortened. Quoted literals stay whole.
    const QString pattern = locale.dateFormat(QLocale::LongFormat);
    struct Token {
        QString text;
        QChar field;   // 'd', 'M', 'y'... or null for literal text
    };
    QList<Token> tokens;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        qsizetype j = i + 1;
        if (c == QLatin1Char('\'')) {
            while (j < pattern.size() && pattern.at(j) != QLatin1Char('\''))
                ++j;
            j = qMin(j + 1, pattern.size());
            tokens.append({pattern.mid(i, j - i), QChar()});
        } else if (c.isLetter() && c.unicode() < 128) {
            while (j < pattern.size() && pattern.at(j) == c)
                ++j;
            tokens.append({pattern.mid(i, j - i), c});
        } else {
            while (j < pattern.size() && pattern.at(j) != QLatin1Char('\'')
                   && !(pattern.at(j).isLetter() && pattern.at(j).unicode() < 128))
                ++j;
            tokens.append({pattern.mid(i, j - i), QChar()});
        }
        i = j;
    }
    auto isMonthOrDay = [](const Token& t) {
        return t.field == QLatin1Char('M') || (t.field == QLatin1Char('d') && t.text.size() <= 2);
    };
    qsizetype first = -1, last = -1;
    bool hasMonth = false, hasDay = false;
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        if (!isMonthOrDay(tokens[k]))
            continue;
        if (first < 0)
            first = k;
        last = k;
        (tokens[k].field == QLatin1Char('M') ? hasMonth : hasDay) = true;
    }
    QString result = QStringLiteral("MMM d");
    if (hasMonth && hasDay) {
        result.clear();
        for (qsizetype k = first; k <= last; ++k) {
            if (tokens[k].field.isNull() || isMonthOrDay(tokens[k]))
                result += tokens[k].field == QLatin1Char('M') && tokens[k].text.size() >= 3 ? QStringLiteral("MMM")
                                                                                             : tokens[k].text;
        }
        if (last + 1 < tokens.size() && tokens[last + 1].field.isNull()) {
            // Only the run before the first separator: zh_TW writes "d日 dddd", whose 日 belongs to the day.
            const QString suffix = tokens[last + 1].text;
            static const QRegularExpression separators(QStringLiteral("[\\s,/\\-.'،]"));
            const qsizetype cut = suffix.indexOf(separators);
            result += cut < 0 ? suffix : suffix.left(cut);
        }
    }
    return locale.toString(date, result).trimmed();
}
