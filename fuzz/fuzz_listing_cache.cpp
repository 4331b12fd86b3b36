// Listing cache decoding: any bytes either fail cleanly or give entries that encode back to the same bytes.
// The first byte chooses how the rest is taken: as a whole file (1) or as a payload behind a valid header
// (0), so the payload reader is reached past the hash as well.
#include "model/ScriptListingCache.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest = QByteArray::fromRawData(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const QByteArray bytes = data[0] & 1 ? rest : ScriptListingCache::framed(rest);
    const std::optional<std::vector<ScriptListingCache::Entry>> entries = ScriptListingCache::decode(bytes);
    if (entries && ScriptListingCache::encode(*entries) != bytes)
        abort();
    return 0;
}
