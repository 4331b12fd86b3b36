// The module's one entry point (see speech/OnDeviceRecognizer.h). Everything else it uses from the
// program (the log, the catalog, ASRError) is resolved against the program when the module is opened.
#include "speech/ondevice/PocketSphinxTranscriber.h"

extern "C" Q_DECL_EXPORT Transcriber* veduded_ondevice_create(const QString& modelDirectory)
{
    return new PocketSphinxTranscriber(modelDirectory);
}
