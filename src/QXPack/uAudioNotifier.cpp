/*
 * Registers the audio notifier element and gives it per-element state, TAudioNotifierState, which
 * turns caps into a TframeData. The state emits audioFormat when caps are described and again on
 * the first report, but only while FNotifierAudio is on. TAudioNotifier's accessors reach that
 * state through guarded and change, typed as TAudioNotifierState, and guarded is given a fallback
 * value to return.
 */
#include "uAudioNotifier.h"

#include <gst/pbutils/pbutils.h>

TframeData frameDataFromCaps(const GstCaps* caps)
{
    TframeData data;
    // Missing, ANY or empty caps give a TframeData with zero rate and channels and empty strings.
    if (!caps || gst_caps_is_any(caps) || gst_caps_get_size(caps) == 0)
        return data;
    // Only the first structure is read, even when the caps hold several.
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    gint value = 0;
    if (gst_structure_get_int(s, "rate", &value))
        data.SampleRate = value;
    if (gst_structure_get_int(s, "channels", &value))
        data.Channels = value;
    const char* format = gst_structure_get_string(s, "format");
    // Raw audio carries a format field; encoded audio such as audio/mpeg falls back to the
    // structure's name.
    data.Format = QString::fromUtf8(format ? format : gst_structure_get_name(s));
    gchar* description = gst_pb_utils_get_codec_description(caps);
    // The description is freed with g_free once copied; if none is found, Codec stays empty.
    data.Codec = QString::fromUtf8(description ? description : "");
    g_free(description);
    return data;
}

class TAudioNotifierState : public TNotifierState {
public:
    bool FNotifierAudio = false;
    TframeData FFrameData;

protected:
    void describe(const GstCaps* caps) override
    {
        // The description is stored even while reports are off, so frameData still returns it.
        FFrameData = frameDataFromCaps(caps);
        if (FNotifierAudio)
            reportFormat();
    }

    void report(bool first) override
    {
        // Only the first report repeats the format; later reports emit nothing.
        if (first && FNotifierAudio)
            reportFormat();
    }

private:
    // A copy travels with the signal: the notifier may be gone when it is handled.
    void reportFormat()
    {
        if (FNotifier)
            emit static_cast<TAudioNotifier*>(FNotifier)->audioFormat(FFrameData);
    }
};

namespace {

std::unique_ptr<TNotifierState> makeState()
{
    return std::make_unique<TAudioNotifierState>();
}

const TNotifierNames kNames = {"qxaudionotifier",
                               "QXAudioNotifier",
                               "Tessaly's AudioNotifier",
                               "Filter/Analyzer/Audio",
                               "{EEB59708-9EEF-4CBB-A5FA-F1B0C67F72FB}",
                               makeState};

} // namespace

gboolean registerAudioNotifier(GstPlugin* plugin)
{
    return registerNotifier(plugin, kNames);
}

TAudioNotifier::TAudioNotifier() : TStreamNotifier(kNames.factory) {}

using S = TAudioNotifierState;

bool TAudioNotifier::NotifierAudio() const
{
    return guarded<S>(false, [](S& s) { return s.FNotifierAudio; });
}

void TAudioNotifier::setNotifierAudio(bool on)
{
    change<S>([on](S& s) {
        s.FNotifierAudio = on;
        s.activate();
    });
}

TframeData TAudioNotifier::frameData() const
{
    return guarded<S>(TframeData(), [](S& s) { return s.FFrameData; });
}
