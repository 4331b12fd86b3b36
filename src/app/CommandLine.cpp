/*
 * Runs the program's work from a terminal. wanted() decides from the first argument whether this
 * mode applies; run() then parses the arguments and hands over to list(), exportScript() or
 * importFiles(). Those work on the shared ScriptStore and return the exit status: 2 for a usage
 * mistake, 1 for work that failed. Results go to stdout and errors to stderr through printError(),
 * so piped output holds no error messages.
 */
#include "app/CommandLine.h"

#include "l10n/L10n.h"
#include "model/CaptionWriter.h"
#include "model/ScriptImporter.h"
#include "model/ScriptStore.h"
#include "model/WholeFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstdio>

namespace {

void printError(const QString& message)
{
    // One line, whatever the message holds.
    QString line = message;
    line.replace(u'\n', u' ');
    const QByteArray bytes = (QStringLiteral("lumora-veduded: ") + line).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

bool writeStdout(const QByteArray& bytes)
{
    // fwrite may do no more than fill a buffer, so a full disk can first show up at the flush.
    // Both results count.
    const size_t written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    return written == size_t(bytes.size()) && std::fflush(stdout) == 0;
}

// Titles and other text in a tab-separated row: no tab or line break may split the row.
QString field(const QString& text)
{
    // Each such character becomes one space: a title of A, tab, B comes out as "A B", and the row
    // keeps its number of columns.
    QString out = text;
    for (QChar& c : out) {
        if (c == u'\t' || c == u'\n' || c == u'\r' || c.category() == QChar::Other_Control)
            c = u' ';
    }
    return out;
}

int list()
{
    QByteArray out;
    for (const Script& script : ScriptStore::shared().scripts()) {
        // Columns: id, title, number of lines, and yes or no for a rhythm. The id can be passed on
        // to export --id.
        out += (uuidUpperText(script.id) + u'\t' + field(script.title) + u'\t' + QString::number(script.lines.size())
                + u'\t' + (script.hasRhythm() ? QStringLiteral("yes") : QStringLiteral("no")) + u'\n')
                   .toUtf8();
    }
    if (!writeStdout(out))
        return CommandLine::failed;
    return CommandLine::ok;
}

int exportScript(const QCommandLineParser& parser)
{
    const std::optional<CaptionWriter::Format> format =
        CaptionWriter::formatFromName(parser.value(QStringLiteral("format")));
    if (!format) {
        printError(L(L10nKey::cliBadFormat, {parser.value(QStringLiteral("format"))}));
        return CommandLine::usage;
    }
    const bool byId = parser.isSet(QStringLiteral("id"));
    const bool byTitle = parser.isSet(QStringLiteral("title"));
    // Equal flags mean that neither or both were given; exactly one of them must name the script.
    if (byId == byTitle) {
        printError(L(L10nKey::cliNeedScript));
        return CommandLine::usage;
    }

    const QList<Script>& scripts = ScriptStore::shared().scripts();
    const Script* found = nullptr;
    if (byId) {
        const QString text = parser.value(QStringLiteral("id")).trimmed();
        const QUuid id(text);
        for (const Script& s : scripts) {
            // QUuid is null for text it cannot parse. Without this test such text would match a
            // script whose own id is null.
            if (!id.isNull() && s.id == id)
                found = &s;
        }
        if (!found) {
            printError(L(L10nKey::cliUnknownId, {text}));
            return CommandLine::failed;
        }
    } else {
        const QString title = parser.value(QStringLiteral("title"));
        // Titles may repeat and are compared exactly, case included. Two scripts called "Intro"
        // give 2 matches and an error instead of an export of whichever came last; --id tells them
        // apart.
        int matches = 0;
        for (const Script& s : scripts) {
            if (s.title == title) {
                found = &s;
                ++matches;
            }
        }
        if (matches == 0) {
            printError(L(L10nKey::cliUnknownTitle, {title}));
            return CommandLine::failed;
        }
        if (matches > 1) {
            printError(L(L10nKey::cliAmbiguousTitle, {title}));
            return CommandLine::failed;
        }
    }
    if (!found->hasRhythm()) {
        printError(L(L10nKey::cliNoRhythm, {found->title}));
        return CommandLine::failed;
    }

    // Loading works on a copy, since the store's list is held const here. hasRhythm() is asked
    // again after the load because the rhythm is dereferenced just below.
    Script script = *found;
    if (!ScriptStore::loadRhythm(script) || !script.hasRhythm()) {
        printError(L(L10nKey::cliNoRhythm, {found->title}));
        return CommandLine::failed;
    }
    const QByteArray bytes = CaptionWriter::write(*script.rhythm, *format);
    if (parser.isSet(QStringLiteral("output"))) {
        // The user's own choice of file: written whole or not at all.
        const QString path = parser.value(QStringLiteral("output"));
        if (!writeFileWhole(path, bytes)) {
            printError(L(L10nKey::cliWriteFailed, {path}));
            return CommandLine::failed;
        }
        return CommandLine::ok;
    }
    if (!writeStdout(bytes)) {
        printError(L(L10nKey::cliWriteFailed, {QStringLiteral("stdout")}));
        return CommandLine::failed;
    }
    return CommandLine::ok;
}

int importFiles(const QStringList& paths)
{
    if (paths.isEmpty()) {
        printError(L(L10nKey::cliNoFiles));
        return CommandLine::usage;
    }
    // One bad file does not stop the rest, but its failure sticks: if the second of three files
    // gives no script and the others are stored, two rows are printed and the status is 1.
    int status = CommandLine::ok;
    QByteArray out;
    for (const QString& path : paths) {
        const ScriptImporter::Result result = ScriptImporter::importFile(path);
        const QString name = QFileInfo(path).fileName();
        if (result.problem != ScriptImporter::Problem::none)
            printError(ScriptImporter::problemText(result.problem, name));
        // A problem alone is not a failure: when a script came with it, the message has been
        // printed, the import goes on and the status stays as it was.
        if (!result.script) {
            status = CommandLine::failed;
            continue;
        }
        ScriptStore& store = ScriptStore::shared();
        store.save(*result.script);
        // The store keeps going when a write fails; the file on disk is what counts here.
        if (!QFileInfo::exists(store.scriptsDir() + u'/' + uuidUpperText(result.script->id) + QStringLiteral(".json"))) {
            printError(L(L10nKey::cliStoreFailed, {result.script->title}));
            status = CommandLine::failed;
            continue;
        }
        out += (uuidUpperText(result.script->id) + u'\t' + field(result.script->title) + u'\n').toUtf8();
    }
    // The scripts are already stored by now. A failed write here loses the printed rows, not the
    // import, yet still gives the status failed.
    if (!writeStdout(out))
        return CommandLine::failed;
    return status;
}

} // namespace

bool CommandLine::wanted(int argc, char* argv[])
{
    if (argc < 2)
        return false;
    // Only the first argument counts, so the command must come before its options: "export
    // --format srt" is taken here, while "--format srt export" is left to the window.
    const QByteArray first(argv[1]);
    // Other options (-platform, -style, ...) belong to Qt and the window.
    if (first.startsWith('-'))
        return first == "--help" || first == "-h" || first == "--help-all" || first == "--version" || first == "-v"
            || first == "-?";
    return true;
}

int CommandLine::run(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Qt builds its default settings and data locations from these names, so they are set before
    // the L10n and store calls below.
    QCoreApplication::setOrganizationName(QStringLiteral("Lumora"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("lumora.ai"));
    QCoreApplication::setApplicationName(QStringLiteral("Veduded"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VEDUDED_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(L(L10nKey::cliDescription) + QStringLiteral("\n\n") + L(L10nKey::cliCommands));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOption({{QStringLiteral("f"), QStringLiteral("format")}, L(L10nKey::cliOptFormat), QStringLiteral("srt|vtt|txt")});
    parser.addOption({QStringLiteral("id"), L(L10nKey::cliOptId), QStringLiteral("UUID")});
    parser.addOption({QStringLiteral("title"), L(L10nKey::cliOptTitle), QStringLiteral("TEXT")});
    parser.addOption({{QStringLiteral("o"), QStringLiteral("output")}, L(L10nKey::cliOptOutput), QStringLiteral("FILE")});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("export | import FILE... | list"),
                                 QStringLiteral("<export|import|list> [FILE...]"));

    // parse() is used because process() would print its own message and exit on a bad option. Help
    // and version therefore have to be handled by hand below.
    if (!parser.parse(QCoreApplication::arguments())) {
        printError(parser.errorText());
        return usage;
    }
    if (parser.isSet(help))
        parser.showHelp(ok);   // exits
    if (parser.isSet(version)) {
        // The program's name as typed, not the settings name the application object carries.
        writeStdout(QStringLiteral("lumora-veduded %1\n").arg(QCoreApplication::applicationVersion()).toUtf8());
        return ok;
    }

    QStringList arguments = parser.positionalArguments();
    const QString command = arguments.isEmpty() ? QString() : arguments.takeFirst();
    // Stray arguments make a command fall through: "list foo" matches nothing here and ends as an
    // unknown command, quoted in full.
    if (command == QLatin1String("list") && arguments.isEmpty())
        return list();
    if (command == QLatin1String("export") && arguments.isEmpty()) {
        if (!parser.isSet(QStringLiteral("format"))) {
            printError(L(L10nKey::cliBadFormat, {QString()}));
            return usage;
        }
        return exportScript(parser);
    }
    if (command == QLatin1String("import"))
        return importFiles(arguments);
    printError(L(L10nKey::cliUnknownCommand, {(QStringList{command} + arguments).join(u' ')}));
    return usage;
}
