// The zip module (see zipEntry in model/ScriptImporter.cpp): one entry of a zip held in memory, never
// more than maxBytes of it inflated; false with *problem set otherwise.
#include "model/ScriptImporter.h"

#include <QByteArray>

#include <zip.h>

using Problem = ScriptImporter::Problem;

extern "C" Q_DECL_EXPORT bool veduded_zip_entry(const QByteArray& archive, const char* name, qint64 maxBytes, QByteArray* out,
                                                 Problem* problem)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        *problem = Problem::brokenArchive;
        return false;
    }
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    zip_error_fini(&error);
    if (!zip) {
        zip_source_free(source);
        *problem = Problem::brokenArchive;
        return false;
    }
    bool done = false;
    const zip_int64_t index = zip_name_locate(zip, name, 0);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (index < 0 || zip_stat_index(zip, zip_uint64_t(index), 0, &stat) != 0) {
        *problem = Problem::brokenArchive;
    } else if ((stat.valid & ZIP_STAT_SIZE) && stat.size > zip_uint64_t(maxBytes)) {
        *problem = Problem::tooLarge;   // the header already says so
    } else if (zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(index), 0)) {
        // The header's size is not trusted: reading stops at the limit whatever it claims.
        QByteArray bytes;
        char buffer[65536];
        bool failed = false;
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
            if (n < 0) {
                failed = true;
                break;
            }
            if (n == 0)
                break;
            if (bytes.size() + n > maxBytes) {
                *problem = Problem::tooLarge;
                break;
            }
            bytes.append(buffer, qsizetype(n));
        }
        zip_fclose(file);
        if (failed)
            *problem = Problem::brokenArchive;
        else if ((done = *problem == Problem::none))
            *out = std::move(bytes);
    } else {
        *problem = Problem::brokenArchive;   // encrypted, or an unknown compression method
    }
    zip_discard(zip);
    return done;
}

