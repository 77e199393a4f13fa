/*
 * Drives one GStreamer pipeline through an interface of filters, pins and HRESULT codes: elements
 * are added, removed, linked and unlinked, and play, pause, stop, rate changes and seeks go to the
 * whole pipeline. Bus messages are caught by a sync handler on whichever thread posts them, copied
 * into TGraphMessage values stamped with the current generation, and passed to this object's
 * thread through a queued signal; deliver then drops those of another generation. State changes
 * are waited for by polling in short rounds, after which OnStateChange is told. Positions and
 * durations are in 100 ns units, multiplied by 100 for GStreamer nanoseconds.
 */
#include "uGrapheMan.h"

#include "uQXElements.h"
#include "uQXFilters.h"

#include <gst/audio/streamvolume.h>

#include <QThread>

#include <cmath>
#include <mutex>

#include <malloc.h>

namespace {

TGraphMessage graphMessageOf(GstMessage* message, quint32 generation)
{
    // The message is copied into Qt values on the posting thread, because busSync releases the
    // GstMessage before the queued signal arrives.
    TGraphMessage m;
    m.type = GST_MESSAGE_TYPE(message);
    m.generation = generation;
    if (GST_MESSAGE_SRC(message)) {
        // The source is kept as its path string, so no element reference crosses threads.
        gchar* path = gst_object_get_path_string(GST_MESSAGE_SRC(message));
        m.source = QString::fromUtf8(path);
        g_free(path);
    }
    GError* error = nullptr;
    gchar* debug = nullptr;
    // Only errors and warnings carry text and detail; for other types both stay empty.
    if (m.type == GST_MESSAGE_ERROR)
        gst_message_parse_error(message, &error, &debug);
    else if (m.type == GST_MESSAGE_WARNING)
        gst_message_parse_warning(message, &error, &debug);
    if (error)
        m.text = QString::fromUtf8(error->message);
    m.detail = QString::fromUtf8(debug);
    // Both are freed whether set or not; g_clear_error and g_free accept null.
    g_clear_error(&error);
    g_free(debug);
    return m;
}

// Each round asks for up to 40 ms and then sleeps 10 ms, so a state change is waited for up to
// about 60 × 50 ms = 3 s and a seek up to 20 × 50 ms = 1 s.
constexpr int kStateRounds = 60;
// Blocks from this size on, pictures from 720p up, have a mapping of their own.
constexpr int kOwnMappingBytes = 1024 * 1024;
constexpr int kSeekRounds = 20;
constexpr GstClockTime kStateQuery = 40 * GST_MSECOND;
constexpr unsigned long kRoundSleepMs = 10;

// A pad's stream kind as the splitter names its pads: "video" (pictures,
// motion JPEG's image/jpeg included), "audio", "subtitle" or "data".
bool isOfKind(GstPad* pad, const char* kind)
{
    // Queried with no filter; a failed query gives no caps and no match.
    GstCaps* caps = gst_pad_query_caps(pad, nullptr);
    const bool found = caps && g_str_equal(qxStreamKind(caps), kind);
    if (caps)
        gst_caps_unref(caps);
    return found;
}

} // namespace

qint32 volumeAttenuation(qint32 volume)
{
    // Maps a volume of 0 to 10000 to an attenuation in hundredths of a decibel, as attenuationGain
    // reads it: 10000 gives round(log(10001) × 1085.73) - 10000 = 0, 0 gives -10000, and 100 gives
    // round(4.615 × 1085.73) - 10000 = -4989.
    const qint32 v = std::clamp(volume, 0, 10000);
    return static_cast<qint32>(std::nearbyint(std::log(v + 1.0) * 1085.73)) - 10000;
}

double attenuationGain(qint32 attenuation)
{
    // Amplitude gain is 10^(a / 100 / 20): -2000 gives 0.1 and -4989 about 0.0032; -10000 or below
    // is 0, silence rather than 10^-5.
    return attenuation <= -10000 ? 0.0 : std::pow(10.0, attenuation / 2000.0);
}

void initMediaGraph()
{
    // glibc maps a block of 128 KiB or more on its own and unmaps it when it
    // is freed, but raises that bound (up to 32 MiB) each time such a block is
    // freed. Decoded pictures (3 MB at 1080p, 12 to 25 MB at 4K) then come from
    // the heap of whichever streaming thread asks, and freed there they stay in
    // the process: browsing videos of several sizes made it grow by hundreds of
    // megabytes while the memory in use stayed the same. A fixed bound gives
    // every picture back to the system when it goes.
    static std::once_flag once;
    // mallopt is applied once per process, however many managers are made.
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes); });
    registerQXElements();
}

TGrapheMan::TGrapheMan(QObject* owner) : TQXActionComponent(owner)
{
    initMediaGraph();
    // gst_pipeline_new returns a floating reference; ref_sink makes it the manager's own, released
    // in the destructor.
    FGraph = gst_pipeline_new("Filtergraph");
    gst_object_ref_sink(FGraph);
    // Queued, so deliver runs on this object's thread although busPosted is emitted from streaming
    // threads.
    connect(this, &TGrapheMan::busPosted, this, &TGrapheMan::deliver, Qt::QueuedConnection);
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(FGraph));
    // The sync handler sees each message on the posting thread, before anything is queued on the
    // bus.
    gst_bus_set_sync_handler(bus, &TGrapheMan::busSync, this, nullptr);
    gst_object_unref(bus);
    fireState(gmStopped);
}

TGrapheMan::~TGrapheMan()
{
    // The graph is brought to null while the sync handler is still in place, so messages posted
    // during the shutdown are still released by busSync.
    gst_element_set_state(FGraph, GST_STATE_NULL);
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(FGraph));
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    // Each child is brought to null and taken out before the pipeline's own reference goes.
    RemoveAllFilters();
    gst_object_unref(FGraph);
}

QList<GstElement*> TGrapheMan::filters() const
{
    // Each element listed holds a reference of its own from g_value_dup_object; callers unref
    // every one, as RemoveAllFilters and DisconnectFilters do.
    QList<GstElement*> children;
    GstIterator* it = gst_bin_iterate_elements(GST_BIN(FGraph));
    GValue item = G_VALUE_INIT;
    // Any answer but OK ends the list, a resync after the bin changed included.
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        children.append(GST_ELEMENT(g_value_dup_object(&item)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return children;
}

void TGrapheMan::RemoveAllFilters()
{
    for (GstElement* child : filters()) {
        // RemoveFilter drops the bin's reference; this unref drops the one filters() added.
        RemoveFilter(child);
        gst_object_unref(child);
    }
}

GstBusSyncReply TGrapheMan::busSync(GstBus*, GstMessage* message, gpointer self)
{
    auto* manager = static_cast<TGrapheMan*>(self);
    const quint32 generation = manager->generation();
    // An error records the generation after the current one in FErrorAfter.
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
        manager->FErrorAfter = generation + 1;
    emit manager->busPosted(graphMessageOf(message, generation));
    // A handler that drops a message owns it: kept, it would keep its source
    // element, and with it the graph of every file shown.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void TGrapheMan::deliver(const TGraphMessage& message)
{
    // Messages stamped with another generation than the current one are dropped.
    if (message.generation == generation())
        emit graphMessage(message);
}

HRESULT TGrapheMan::AddFilter(GstElement* filter, const QString& name)
{
    if (!filter)
        return E_POINTER;
    const QByteArray wanted = name.toUtf8();
    // gst_bin_get_by_name returns a reference, dropped at once; a taken name returns
    // VFW_S_DUPLICATE_NAME without adding anything.
    if (GstElement* taken = gst_bin_get_by_name(GST_BIN(FGraph), wanted.constData())) {
        gst_object_unref(taken);
        return VFW_S_DUPLICATE_NAME;
    }
    // An element already in a bin cannot be added to this one.
    if (GST_OBJECT_PARENT(filter))
        return E_FAIL;
    // The extra reference keeps the element alive across renaming and adding; on failure it is
    // returned, and on success the bin holds the element and this one is dropped.
    gst_object_ref(filter);
    gst_object_set_name(GST_OBJECT(filter), wanted.constData());
    if (!gst_bin_add(GST_BIN(FGraph), filter)) {
        gst_object_unref(filter);
        return E_FAIL;
    }
    gst_object_unref(filter);
    return S_OK;
}

HRESULT TGrapheMan::RemoveFilter(GstElement* filter)
{
    if (!filter)
        return E_POINTER;
    // Only direct children of this pipeline are removed.
    if (GST_OBJECT_PARENT(filter) != GST_OBJECT(FGraph))
        return E_FAIL;
    // Null is set before the removal and again after it; the reference taken between keeps the
    // element alive for the second call, since gst_bin_remove drops the bin's reference.
    gst_element_set_state(filter, GST_STATE_NULL);
    gst_object_ref(filter);
    const bool removed = gst_bin_remove(GST_BIN(FGraph), filter);
    gst_element_set_state(filter, GST_STATE_NULL);
    gst_object_unref(filter);
    return removed ? S_OK : E_FAIL;
}

HRESULT TGrapheMan::ConnectDirect(GstPad* output, GstPad* input)
{
    if (!output || !input)
        return E_POINTER;
    // Links with every check skipped; any result but OK is E_FAIL.
    return gst_pad_link_full(output, input, GST_PAD_LINK_CHECK_NOTHING) == GST_PAD_LINK_OK ? S_OK : E_FAIL;
}

HRESULT TGrapheMan::Disconnect(GstPad* pad)
{
    if (!pad)
        return E_POINTER;
    GstPad* peer = gst_pad_get_peer(pad);
    // A pad with no peer is not an error: S_FALSE.
    if (!peer)
        return S_FALSE;
    // gst_pad_unlink takes the source pad first, so the order follows the pad's direction.
    const bool done = GST_PAD_IS_SRC(pad) ? gst_pad_unlink(pad, peer) : gst_pad_unlink(peer, pad);
    gst_object_unref(peer);
    return done ? S_OK : E_FAIL;
}

void TGrapheMan::DisconnectFilters()
{
    for (GstElement* child : filters()) {
        // pin numbers a child's sink pads first, then its source pads, and returns null past the
        // last, which ends the loop.
        for (int n = 0;; ++n) {
            GstPad* pad = pin(child, n);
            if (!pad)
                break;
            Disconnect(pad);
            gst_object_unref(pad);
        }
        gst_object_unref(child);
    }
}

GstPad* TGrapheMan::pin(GstElement* filter, int n)
{
    if (!filter || n < 0)
        return nullptr;
    GstPad* found = nullptr;
    // With 2 sink and 3 source pads, n = 3 is source pad 1 and n = 5 is null; the pad is read
    // under the element's lock and returned with a reference for the caller to drop.
    GST_OBJECT_LOCK(filter);
    const int sinks = static_cast<int>(filter->numsinkpads);
    GList* list = n < sinks ? filter->sinkpads : filter->srcpads;
    const int index = n < sinks ? n : n - sinks;
    if (GList* at = g_list_nth(list, static_cast<guint>(index)))
        found = GST_PAD(gst_object_ref(at->data));
    GST_OBJECT_UNLOCK(filter);
    return found;
}

GstPad* TGrapheMan::FindPin(GstElement* filter, const QString& majorType, int num)
{
    // Only the major types vids and auds are mapped; any other gives no pad.
    const char* kind = majorType == QLatin1String("vids")   ? "video"
                       : majorType == QLatin1String("auds") ? "audio"
                                                            : nullptr;
    if (!filter || !kind)
        return nullptr;
    // The search starts past the sink pads, so only source pads are looked at; num counts free
    // pads of the kind from 0, so num = 1 returns the second.
    for (int n = static_cast<int>(filter->numsinkpads);; ++n) {
        GstPad* pad = pin(filter, n);
        if (!pad)
            return nullptr;
        if (!gst_pad_is_linked(pad) && isOfKind(pad, kind) && num-- == 0)
            return pad;
        gst_object_unref(pad);
    }
}

HRESULT TGrapheMan::waitState(GstClockTime timeout) const
{
    GstState current;
    GstState pending;
    const GstStateChangeReturn answer = gst_element_get_state(FGraph, &current, &pending, timeout);
    // ASYNC maps to VFW_S_STATE_INTERMEDIATE, failure to E_FAIL, success and no-preroll to S_OK.
    return answer == GST_STATE_CHANGE_ASYNC ? VFW_S_STATE_INTERMEDIATE
           : answer == GST_STATE_CHANGE_FAILURE ? E_FAIL
                                                : S_OK;
}

void TGrapheMan::CompleteState()
{
    // Returns as soon as the change is no longer async; after all 60 rounds it returns as well.
    for (int i = 0; i < kStateRounds; ++i) {
        if (waitState(kStateQuery) != VFW_S_STATE_INTERMEDIATE)
            return;
        QThread::msleep(kRoundSleepMs);
    }
}

void TGrapheMan::CompleteSeek()
{
    for (int i = 0; i < kSeekRounds; ++i) {
        if (waitState(kStateQuery) != VFW_S_STATE_INTERMEDIATE)
            return;
        QThread::msleep(kRoundSleepMs);
    }
}

void TGrapheMan::fireState(TGrapheManState state)
{
    if (OnStateChange)
        OnStateChange(state);
}

bool TGrapheMan::play()
{
    // The rate is set first so fast playback holds; setRate does nothing when the rate is already
    // right.
    setRate(FhasVitesseRapide ? 4.0 : 1.0);
    if (gst_element_set_state(FGraph, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return false;
    CompleteState();
    // OnStateChange is told playing once the wait ends, whether the change finished or the rounds
    // ran out.
    fireState(gmPlaying);
    return true;
}

bool TGrapheMan::pause()
{
    if (gst_element_set_state(FGraph, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        return false;
    CompleteState();
    fireState(gmPaused);
    return true;
}

bool TGrapheMan::stop()
{
    // Null rather than ready: every element lets go of its file and device, so
    // the graph can be taken apart at once.
    if (gst_element_set_state(FGraph, GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE)
        return false;
    // FRate goes back to 1 for the graph at null, so after a stop setRate(4.0) seeks again rather
    // than returning early.
    FRate = 1.0;
    fireState(gmStopped);
    return true;
}

void TGrapheMan::VitesseRapide()
{
    FhasVitesseRapide = true;
    if (OnVitesseRapide)
        OnVitesseRapide(true);
    setRate(4.0);
}

void TGrapheMan::VitesseNormale()
{
    FhasVitesseRapide = false;
    if (OnVitesseRapide)
        OnVitesseRapide(false);
    setRate(1.0);
}

void TGrapheMan::abort()
{
    FAbort = true;
}

bool TGrapheMan::setRate(double rate)
{
    // A rate change is a flushing seek: only when the rate really changes.
    if (rate == FRate)
        return true;
    GstState current;
    // The state is read without waiting; below paused there is no position to seek from, and FRate
    // stays as it was.
    gst_element_get_state(FGraph, &current, nullptr, 0);
    if (current < GST_STATE_PAUSED)
        return false;
    gint64 position = 0;
    if (!gst_element_query_position(FGraph, GST_FORMAT_TIME, &position))
        return false;
    // Seeks from the present position with the new rate and an open end.
    if (!gst_element_seek(FGraph, rate, GST_FORMAT_TIME,
                          static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET,
                          position, GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE))
        return false;
    // FRate changes only after the seek is accepted, so a refused change is tried again by the
    // next call.
    FRate = rate;
    return true;
}

TGrapheManState TGrapheMan::state() const
{
    GstState current;
    GstState pending;
    gst_element_get_state(FGraph, &current, &pending, 0);
    // A pending state wins over the current one, so a graph on its way to playing already counts
    // as playing.
    const GstState target = pending == GST_STATE_VOID_PENDING ? current : pending;
    return target == GST_STATE_PLAYING ? gmPlaying : target == GST_STATE_PAUSED ? gmPaused : gmStopped;
}

bool TGrapheMan::settled() const
{
    // A timeout of 0 asks without waiting.
    return waitState(0) != VFW_S_STATE_INTERMEDIATE;
}

bool TGrapheMan::getCurrentPosition(qint64& position) const
{
    gint64 ns = 0;
    if (!gst_element_query_position(FGraph, GST_FORMAT_TIME, &ns) || ns < 0)
        return false;
    // Nanoseconds to 100 ns units: 1,500,000,000 ns gives 15,000,000; a failed or negative answer
    // leaves position untouched and returns false.
    position = ns / 100;
    return true;
}

bool TGrapheMan::getDuration(qint64& duration) const
{
    gint64 ns = 0;
    if (!gst_element_query_duration(FGraph, GST_FORMAT_TIME, &ns) || ns < 0)
        return false;
    duration = ns / 100;
    return true;
}

// Negative positions are clamped to 0 before the conversion to nanoseconds.
bool TGrapheMan::setPositionAbsolute(qint64 position)
{
    // An open end: a segment's end set before (a loop) must not stop the video later.
    return gst_element_seek(FGraph, FRate, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET,
                            static_cast<gint64>(std::max<qint64>(position, 0)) * 100, GST_SEEK_TYPE_SET,
                            GST_CLOCK_TIME_NONE);
}

bool TGrapheMan::removeClock()
{
    // With no clock the pipeline runs without synchronisation, as fast as it decodes; restoreClock
    // lets it pick its clock again.
    gst_pipeline_use_clock(GST_PIPELINE(FGraph), nullptr);
    return true;
}

bool TGrapheMan::restoreClock()
{
    gst_pipeline_auto_clock(GST_PIPELINE(FGraph));
    return true;
}

void TGrapheMan::setVolume(qint32 value)
{
    // The volume is stored clamped even when no element takes it.
    FVolume = std::clamp(value, 0, 10000);
    // The first element with the stream-volume interface gets the volume, as a linear gain.
    GstElement* renderer = gst_bin_get_by_interface(GST_BIN(FGraph), GST_TYPE_STREAM_VOLUME);
    if (!renderer)
        return;
    gst_stream_volume_set_volume(GST_STREAM_VOLUME(renderer), GST_STREAM_VOLUME_FORMAT_LINEAR,
                                 attenuationGain(volumeAttenuation(FVolume)));
    gst_object_unref(renderer);
}
