// The sibling application's configuration file: any bytes give a complete pair or none.
#include "speech/ASRCredentials.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<ASRCredentials> pair = ASRCredentials::fromKestrelnoteConfig(bytes);
    if (pair && pair->isEmpty())
        abort();   // a half pair must never be taken as a source
    return 0;
}
