/*
 * Decodes spans of a video file into the frame cache on a worker thread. The owner calls open,
 * decode, cancel and close; these only bump FCounter, set FLatest, wake the cache and queue work
 * to FContext, which lives on FThread. On that thread one pipeline per file (filesrc, parsebin,
 * the chosen decoder, videoconvertscale, capsfilter, appsink) is built, seeked to each request and
 * paused between requests. Streaming threads share FRequest under FLock: the probe on the
 * decoder's output tracks flushes, segments and the end of the span, and the appsink callback
 * stores each picture inside the span in the cache. finish emits only for the newest id, so a
 * request that a later one overtakes stops without a report.
 */
#include "uBackgroundDecoder.h"

#include "uFrameCache.h"

#include <gst/app/gstappsink.h>

#include <QDeadlineTimer>
#include <QFile>

#include <algorithm>
#include <initializer_list>

namespace {

// Bound on the wait for the first pause to complete after building; a file that takes longer
// counts as broken.
constexpr GstClockTime kPrerollTimeout = 5 * GST_SECOND;
constexpr int kShutdownMs = 10000;
// Times are counted in units of 100 ns: a target of 10,000,000 is a seek to 1 s.
constexpr qint64 kNanosPerUnit = 100;

// Uses the pad's current caps, else the caps it can give; the pad is video when the first
// structure's name starts with "video/".
bool isVideo(GstPad* pad)
{
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const bool video = caps && !gst_caps_is_empty(caps) &&
                       g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/");
    if (caps)
        gst_caps_unref(caps);
    return video;
}

} // namespace

TBackgroundDecoder::TBackgroundDecoder(TFrameCache& cache, QObject* parent) : QObject(parent), FCache(cache)
{
    // The context has no parent, so it can move to the worker thread and be deleted here once that
    // thread has stopped.
    FContext = new QObject;
    FContext->moveToThread(&FThread);
    FThread.start();
}

TBackgroundDecoder::~TBackgroundDecoder()
{
    // A new latest id makes all queued work and any waiting cache insert stale; the wake releases
    // a wait in insertWaiting, so the worker can reach the queued quit.
    FLatest = ++FCounter;
    FCache.wake();
    QMetaObject::invokeMethod(
        FContext,
        [this] {
            takeDown();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    if (!FThread.wait(QDeadlineTimer(kShutdownMs)))
        qWarning("The background decoder did not stop in time");
    // Deleted only after the wait, which either saw the thread stop or ran out of time.
    delete FContext;
    gst_clear_object(&FFactory);
}

void TBackgroundDecoder::open(const QString& file, GstElementFactory* decoder)
{
    // Closing first queues the teardown of any earlier file's pipeline.
    close();
    // A null decoder leaves the object closed, so every later decode returns 0.
    if (!decoder)
        return;
    FOpen = true;
    FFile = file;
    FFactory = GST_ELEMENT_FACTORY(gst_object_ref(decoder));
}

void TBackgroundDecoder::close()
{
    if (!FOpen)
        return;
    FOpen = false;
    FFile.clear();
    gst_clear_object(&FFactory);
    FLatest = ++FCounter;
    FCache.wake();
    // The teardown is queued, so the pipeline is destroyed on the worker thread after any work
    // already queued has run.
    QMetaObject::invokeMethod(FContext, [this] { takeDown(); }, Qt::QueuedConnection);
}

quint64 TBackgroundDecoder::decode(qint64 target, qint64 from, qint64 to, qint64 frame, GstCaps* caps)
{
    if (!FOpen || !caps)
        return 0;
    // Ids start at 1, so 0 can mean both a refused request and no request at all in FRequest.
    const quint64 id = ++FCounter;
    FLatest = id;
    // A picture of the request before waits no longer for room.
    FCache.wake();
    // References taken for the queued call and released on the worker after use, so the caller may
    // drop its caps at once.
    gst_caps_ref(caps);
    auto* factory = GST_ELEMENT_FACTORY(gst_object_ref(FFactory));
    // The pipeline is built for the file's first request that is still
    // wanted: selecting videos one after the other builds none.
    QMetaObject::invokeMethod(
        FContext,
        [this, id, target, from, to, frame, caps, factory, file = FFile] {
            // Builds only for the newest request; a stale one reaches start, which returns at
            // once. FBroken lasts until takeDown, so a failing file is not rebuilt for each
            // request.
            if (id == FLatest && !FPipeline && !FBroken)
                build(file, factory);
            start(id, target, from, to, frame, caps);
            gst_caps_unref(caps);
            gst_object_unref(factory);
        },
        Qt::QueuedConnection);
    return id;
}

void TBackgroundDecoder::cancel()
{
    if (!FOpen)
        return;
    // The new id makes every outstanding request stale; rest then pauses the pipeline if no newer
    // call has come in since.
    const quint64 id = ++FCounter;
    FLatest = id;
    FCache.wake();
    QMetaObject::invokeMethod(FContext, [this, id] { rest(id); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------

void TBackgroundDecoder::build(const QString& file, GstElementFactory* factory)
{
    takeDown();
    FPipeline = gst_pipeline_new("QX Background Decoder");
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* parser = gst_element_factory_make("parsebin", nullptr);
    FDecoder = gst_element_factory_create(factory, nullptr);
    GstElement* convert = gst_element_factory_make("videoconvertscale", nullptr);
    FCaps = gst_element_factory_make("capsfilter", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    // If any element is missing, no pipeline is kept and FBroken stays false, so the next newest
    // request tries to build again.
    if (!source || !parser || !FDecoder || !convert || !FCaps || !sink) {
        for (GstElement* e : {source, parser, FDecoder, convert, FCaps, sink})
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        gst_object_unref(FPipeline);
        FPipeline = FDecoder = FCaps = nullptr;
        return;
    }
    g_object_set(source, "location", QFile::encodeName(file).constData(), nullptr);
    g_object_set(sink, "sync", FALSE, "enable-last-sample", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(FPipeline), source, parser, FDecoder, convert, FCaps, sink, nullptr);
    // Without a clock the pipeline decodes as fast as the pictures are taken.
    gst_pipeline_use_clock(GST_PIPELINE(FPipeline), nullptr);
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(FPipeline));
    // The sync handler runs on whichever thread posts the message, so errors reach onBus without a
    // main loop.
    gst_bus_set_sync_handler(bus, &TBackgroundDecoder::onBus, this, nullptr);
    gst_object_unref(bus);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* appsink, gpointer self) { return onSample(GST_ELEMENT(appsink), self); };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    g_signal_connect(parser, "pad-added", G_CALLBACK(&TBackgroundDecoder::padAdded), this);
    // The probe watches the decoder's output before conversion, seeing buffers, downstream events
    // and flushes.
    GstPad* decoded = gst_element_get_static_pad(FDecoder, "src");
    if (decoded) {
        gst_pad_add_probe(decoded,
                          static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                                       GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                          &TBackgroundDecoder::onDecoded, this, nullptr);
        gst_object_unref(decoded);
    }
    // The parser is linked to the decoder later, in padAdded; the pipeline counts as broken if
    // linking, starting to pause or prerolling within kPrerollTimeout fails.
    FBroken = !decoded || !gst_element_link(source, parser) || !gst_element_link_many(FDecoder, convert, FCaps, sink, nullptr) ||
              gst_element_set_state(FPipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE ||
              gst_element_get_state(FPipeline, nullptr, nullptr, kPrerollTimeout) != GST_STATE_CHANGE_SUCCESS;
}

void TBackgroundDecoder::start(quint64 id, qint64 target, qint64 from, qint64 to, qint64 frame, GstCaps* caps)
{
    if (id != FLatest)
        return;
    if (!FPipeline || FBroken) {
        finish(id, false);
        return;
    }
    GstCaps* current = nullptr;
    // g_object_get hands back a reference, released just below.
    g_object_get(FCaps, "caps", &current, nullptr);
    // Caps are set only when they change, so equal requests do not renegotiate.
    if (!current || !gst_caps_is_equal(current, caps))
        g_object_set(FCaps, "caps", caps, nullptr);
    gst_clear_caps(&current);
    {
        QMutexLocker lock(&FLock);
        // The request is stored before the seek, so the flush that the seek causes already finds
        // it.
        FRequest = TRequest{id, from, to, frame};
    }
    // From the keyframe of the group that holds the target, up to half a frame
    // past the span: the decoder stops soon after it.
    const bool sought = gst_element_seek(
        FPipeline, 1.0, GST_FORMAT_TIME,
        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE),
        GST_SEEK_TYPE_SET, std::max<qint64>(target, 0) * kNanosPerUnit, GST_SEEK_TYPE_SET,
        (to + frame / 2) * kNanosPerUnit);
    // Any failure here reports the request as incomplete.
    if (!sought || gst_element_set_state(FPipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        finish(id, false);
}

void TBackgroundDecoder::rest(quint64 id)
{
    if (id != FLatest || !FPipeline)
        return;
    {
        QMutexLocker lock(&FLock);
        // With no request set, the probe lets buffers through, so the sink can preroll.
        FRequest = {};
    }
    // The sink prerolls on the next picture and holds the pipeline there.
    gst_element_set_state(FPipeline, GST_STATE_PAUSED);
}

void TBackgroundDecoder::takeDown()
{
    if (FPipeline) {
        gst_element_set_state(FPipeline, GST_STATE_NULL);
        gst_object_unref(FPipeline);
    }
    FPipeline = FDecoder = FCaps = nullptr;
    // FBroken is reset so the next request may build a new pipeline.
    FBroken = false;
    QMutexLocker lock(&FLock);
    FRequest = {};
}

// ---------------------------------------------------------------------------

void TBackgroundDecoder::padAdded(GstElement*, GstPad* pad, gpointer self)
{
    auto* decoder = static_cast<TBackgroundDecoder*>(self);
    GstPad* input = gst_element_get_static_pad(decoder->FDecoder, "sink");
    // The first video stream; the others are left unlinked.
    if (input && !gst_pad_is_linked(input) && isVideo(pad))
        gst_pad_link(pad, input);
    if (input)
        gst_object_unref(input);
}

GstPadProbeReturn TBackgroundDecoder::onDecoded(GstPad*, GstPadProbeInfo* info, gpointer self)
{
    return static_cast<TBackgroundDecoder*>(self)->decoded(info);
}

GstPadProbeReturn TBackgroundDecoder::decoded(GstPadProbeInfo* info)
{
    quint64 ended = 0;
    GstPadProbeReturn answer = GST_PAD_PROBE_OK;
    {
        QMutexLocker lock(&FLock);
        TRequest& r = FRequest;
        if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
            // Without a request, the sink may preroll on what comes.
            if (!r.id)
                return GST_PAD_PROBE_OK;
            qint64 start = 0;
            qint64 end = 0;
            // Dropped until this request's flush has been seen, after its end, or when
            // streamInterval gives no interval for the buffer.
            if (!r.flushed || r.ended ||
                !streamInterval(r.segment, GST_PAD_PROBE_INFO_BUFFER(info), r.frame, start, end))
                return GST_PAD_PROBE_DROP;
            // Pictures are told by their start, within half a frame.
            const qint64 half = r.frame / 2;
            // Example: frame 400,000 gives half 200,000; with to 25,000,000 a picture starting at
            // 24,800,000 ends the span and is dropped, and with from 20,000,000 one starting
            // before 19,800,000 is dropped.
            if (start >= r.to - half) {
                r.ended = true;
                ended = r.id;
                answer = GST_PAD_PROBE_DROP;
            } else if (start < r.from - half) {
                return GST_PAD_PROBE_DROP;
            }
        } else {
            GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
            switch (GST_EVENT_TYPE(event)) {
            case GST_EVENT_FLUSH_STOP:
                // Seeks are made one after the other: the first flush after a
                // request was made is its own.
                r.flushed = r.id != 0;
                break;
            case GST_EVENT_SEGMENT:
                if (r.flushed) {
                    const GstSegment* segment = nullptr;
                    gst_event_parse_segment(event, &segment);
                    // The segment is copied so that later buffers' timestamps can be turned into
                    // stream times.
                    r.segment = *segment;
                }
                break;
            case GST_EVENT_EOS:
                // An end of stream before the span's end still ends the request as complete.
                if (r.id && r.flushed && !r.ended) {
                    r.ended = true;
                    ended = r.id;
                }
                break;
            default:
                break;
            }
        }
    }
    if (ended)
        finish(ended, true);
    return answer;
}

GstFlowReturn TBackgroundDecoder::onSample(GstElement* sink, gpointer self)
{
    GstSample* pulled = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!pulled)
        return GST_FLOW_OK;
    // The appsink's sample may keep the caps of before a change while an
    // earlier one is kept; the pad's are those of this picture.
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    GstCaps* caps = pad ? gst_pad_get_current_caps(pad) : nullptr;
    if (caps)
        static_cast<TBackgroundDecoder*>(self)->keep(
            gst_sample_new(gst_sample_get_buffer(pulled), caps, gst_sample_get_segment(pulled), nullptr));
    gst_clear_caps(&caps);
    if (pad)
        gst_object_unref(pad);
    gst_sample_unref(pulled);
    return GST_FLOW_OK;
}

void TBackgroundDecoder::keep(GstSample* sample)
{
    quint64 id = 0;
    qint64 start = 0;
    qint64 end = 0;
    {
        QMutexLocker lock(&FLock);
        const TRequest& r = FRequest;
        const GstSegment* segment = gst_sample_get_segment(sample);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        // The same window as in the probe, checked again because the request may have changed
        // since the probe passed the buffer.
        if (r.id && r.flushed && segment && buffer && streamInterval(*segment, buffer, r.frame, start, end) &&
            start >= r.from - r.frame / 2 && start < r.to - r.frame / 2)
            id = r.id;
    }
    if (!id) {
        gst_sample_unref(sample);
        return;
    }
    // insertWaiting may wait for room in the cache; the predicate ends that wait once a newer
    // request exists, and a failed insert ends the request as incomplete.
    if (FCache.insertWaiting(sample, start, end, [this, id] { return FLatest != id; }))
        emit pictureKept(id, start, end);
    else
        finish(id, false);
}

void TBackgroundDecoder::finish(quint64 id, bool complete)
{
    {
        QMutexLocker lock(&FLock);
        // Marking the request ended makes the probe drop the rest of its pictures.
        if (FRequest.id == id)
            FRequest.ended = true;
    }
    // Only the newest request is reported; an older id ends silently.
    if (id == FLatest)
        emit finished(id, complete);
}

GstBusSyncReply TBackgroundDecoder::onBus(GstBus*, GstMessage* message, gpointer self)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        auto* decoder = static_cast<TBackgroundDecoder*>(self);
        // Broken from now on: every later start finishes false until takeDown resets the flag.
        decoder->FBroken = true;
        quint64 id = 0;
        {
            QMutexLocker lock(&decoder->FLock);
            // An error after the request has ended reports nothing more.
            if (!decoder->FRequest.ended)
                id = decoder->FRequest.id;
        }
        if (id)
            decoder->finish(id, false);
    }
    // Dropped, the message is ours: kept, it would keep its source element,
    // and with it the pipeline of every file shown.
    gst_message_unref(message);
    return GST_BUS_DROP;
}
