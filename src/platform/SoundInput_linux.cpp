#include "platform/SoundInput.h"

#include <QByteArray>
#include <QDeadlineTimer>

#include <pulse/pulseaudio.h>

#include <algorithm>

// PulseAudio's protocol, which PipeWire's pulse server speaks too. Qt lists no monitor sources as inputs,
// so a server with monitors only has no microphone for this program.
namespace {

constexpr int deadlineMs = 1000;

struct Query {
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    QDeadlineTimer deadline{deadlineMs};
    QByteArray defaultSource;
    int inputs = 0;
    bool defaultMuted = false;

    ~Query()
    {
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop)
            pa_mainloop_free(loop);
    }

    bool connected()
    {
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY)
                return true;
            if (!PA_CONTEXT_IS_GOOD(state) || deadline.hasExpired())
                return false;
            wait();
        }
    }

    bool finished(pa_operation* op)
    {
        if (!op)
            return false;
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && !deadline.hasExpired())
            wait();
        const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
        if (!done)
            pa_operation_cancel(op);
        pa_operation_unref(op);
        return done;
    }

    void wait()
    {
        // Poll no longer than the time left, so a server that never answers cannot hold the caller.
        const qint64 left = std::max<qint64>(1, deadline.remainingTime());
        if (pa_mainloop_prepare(loop, int(std::min<qint64>(left, deadlineMs) * 1000)) < 0)
            return;
        if (pa_mainloop_poll(loop) < 0)
            return;
        pa_mainloop_dispatch(loop);
    }
};

void onServerInfo(pa_context*, const pa_server_info* info, void* data)
{
    auto* q = static_cast<Query*>(data);
    if (info && info->default_source_name)
        q->defaultSource = info->default_source_name;
}

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* data)
{
    auto* q = static_cast<Query*>(data);
    if (eol != 0 || !info || info->monitor_of_sink != PA_INVALID_INDEX)
        return;
    ++q->inputs;
    if (info->name && q->defaultSource == info->name)
        q->defaultMuted = info->mute != 0;
}

} // namespace

SoundInputProblem soundInputProblem()
{
    Query q;
    q.loop = pa_mainloop_new();
    if (!q.loop)
        return SoundInputProblem::noSoundServer;
    q.context = pa_context_new(pa_mainloop_get_api(q.loop), "Lumora Veduded");
    // NOAUTOSPAWN: the question is whether a server runs, not to start one.
    if (!q.context || pa_context_connect(q.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 || !q.connected())
        return SoundInputProblem::noSoundServer;
    if (!q.finished(pa_context_get_server_info(q.context, onServerInfo, &q))
        || !q.finished(pa_context_get_source_info_list(q.context, onSourceInfo, &q)))
        return SoundInputProblem::none;   // a server that does not answer in time: let the recorder try
    if (q.inputs == 0)
        return SoundInputProblem::noInputDevice;
    return q.defaultMuted ? SoundInputProblem::muted : SoundInputProblem::none;
}

bool microphoneAccessIsPerApplication() { return false; }
