// The recognition service's answers: the query body, the status header and a configured host.
#include "speech/ASRError.h"
#include "speech/VolcengineASR.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

    std::optional<ASRError> error;
    const std::optional<QList<Segment>> segments = VolcengineASR::parseResult(bytes, &error);
    if (bool(segments) == bool(error))
        abort();   // exactly one of a result and an error
    if (segments) {
        for (qsizetype i = 0; i < segments->size(); ++i) {
            if (segments->at(i).index != i)
                abort();
        }
    }

    // The first line doubles as a status header and a host setting.
    const QString firstLine = QString::fromUtf8(bytes.left(bytes.indexOf('\n')));
    VolcengineASR::parseStatusCode(firstLine);
    if (const std::optional<QString> host = VolcengineASR::validatedHost(firstLine)) {
        // A host that passed once is in its final form and passes again unchanged.
        if (VolcengineASR::validatedHost(*host) != host)
            abort();
    }
    return 0;
}
