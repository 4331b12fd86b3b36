// Script import from outside files: any bytes, under any of the six kinds, either give a clear problem or
// a script of non-empty one-line lines whose rhythm map (from captions) is in time order and writes captions.
#include "model/CaptionWriter.h"
#include "model/ScriptImporter.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const char* const names[] = {"in.txt", "in.md", "in.docx", "in.odt", "in.srt", "in.vtt", "in"};
    const char* name = names[data[0] % (sizeof names / sizeof names[0])];
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const ScriptImporter::Result result = ScriptImporter::importBytes(bytes, QString::fromLatin1(name));

    if (!result.script) {
        if (result.problem == ScriptImporter::Problem::none || result.problem == ScriptImporter::Problem::brokenTimes)
            abort();   // nothing imported must say why
        return 0;
    }
    const Script& script = *result.script;
    if (script.lines.isEmpty() || script.title.isEmpty())
        abort();
    for (const QString& line : script.lines) {
        if (line.isEmpty() || line.contains(u'\n') || line.contains(u'\r') || line != line.trimmed())
            abort();
    }
    if (script.rhythm) {
        if (result.problem != ScriptImporter::Problem::none || script.rhythm->segments.size() > script.lines.size())
            abort();
        double last = -1;
        for (const Segment& s : script.rhythm->segments) {
            if (!std::isfinite(s.startTime) || !std::isfinite(s.endTime) || s.startTime < last || s.endTime < s.startTime)
                abort();
            last = s.startTime;
        }
        const QList<CaptionWriter::Cue> cues = CaptionWriter::cues(*script.rhythm);
        for (qsizetype i = 0; i < cues.size(); ++i) {
            if (cues[i].endMs <= cues[i].startMs || (i > 0 && cues[i].startMs < cues[i - 1].endMs))
                abort();
        }
        CaptionWriter::srt(cues);
        CaptionWriter::vtt(cues);
    }
    if (script.toJson().isEmpty())
        abort();
    return 0;
}
