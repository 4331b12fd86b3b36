// Script file decoding: any bytes either fail cleanly or give a script whose file form decodes to itself,
// and the one-pass reader agrees with the QJsonDocument decoder on every input, down to the sign of a zero
// (but for the leading U+FEFF that QJsonDocument drops from a string and the reader keeps).
#include "model/Script.h"
#include "model/ScriptJsonReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<Script> script = Script::fromJson(bytes);
    if (!ScriptJsonReader::agreesWithQJsonDocument(script, ScriptJsonReader::readWithQJsonDocument(bytes)))
        abort();
    if (!script)
        return 0;
    // A decoded script was accepted from disk; writing it back and reading it again must give it back.
    const QByteArray again = script->toJson();
    if (again.isEmpty())
        abort();
    const std::optional<Script> reread = Script::fromJson(again);
    if (!reread || !(*reread == *script))
        abort();
    return 0;
}
