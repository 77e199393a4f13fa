/*
 * Finds the caps of each stream in a file by building a throwaway pipeline of filesrc, queue and
 * parsebin, with the byte patches applied to the source, and pausing it. Each pad that parsebin
 * exposes gets its own queue and fakesink from probePadAdded. That callback also records a
 * reference to the pad in a TProbe, which it shares under a mutex with the caller's wait loop.
 * qxProbeStreams polls the bus until the pipeline has prerolled and holds as many pads as the
 * largest stream collection announced, then reads each pad's caps with qxPadCaps and tears
 * everything down.
 */
#include "uStreamProbe.h"

#include "uQXFilters.h"

#include <algorithm>
#include <initializer_list>
#include <mutex>

namespace {

// State shared by the pad-added callback, which runs on a streaming thread, and the caller's wait
// loop; pads holds one reference per exposed stream, and qxProbeStreams releases them.
struct TProbe {
    GstElement* pipeline = nullptr;
    std::mutex lock;
    std::vector<GstPad*> pads;
};

// Gives each exposed pad a branch of its own so the pipeline can preroll; if either element cannot
// be made, the pad stays unlinked and is not recorded, so it never counts toward the announced
// streams.
void probePadAdded(GstElement*, GstPad* pad, gpointer data)
{
    auto* probe = static_cast<TProbe*>(data);
    GstElement* queue = gst_element_factory_make("queue", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (!queue || !sink) {
        if (queue)
            gst_object_unref(queue);
        if (sink)
            gst_object_unref(sink);
        return;
    }
    // Zero on all three limits makes the queue unbounded, so it never blocks on being full.
    g_object_set(queue, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time", guint64(0), nullptr);
    // Only picture and sound streams hold the preroll back; any other kind may never send data.
    GstCaps* caps = qxPadCaps(pad);
    const std::string kind = qxStreamKind(caps);
    gst_caps_unref(caps);
    // With sync off the sink consumes buffers at once instead of waiting on a clock; async decides
    // whether this sink takes part in the preroll that ends in the pipeline's ASYNC_DONE.
    g_object_set(sink, "sync", FALSE, "async", gboolean(kind == "video" || kind == "audio"), nullptr);
    gst_bin_add_many(GST_BIN(probe->pipeline), queue, sink, nullptr);
    gst_element_link(queue, sink);
    GstPad* queuePad = gst_element_get_static_pad(queue, "sink");
    gst_pad_link(pad, queuePad);
    gst_object_unref(queuePad);
    // Set after linking and sink first, so the sink is already paused when the queue starts
    // pushing into it.
    gst_element_sync_state_with_parent(sink);
    gst_element_sync_state_with_parent(queue);
    // Taken because the caller's loop reads the pad count while streaming threads add to it.
    std::lock_guard guard(probe->lock);
    probe->pads.push_back(GST_PAD(gst_object_ref(pad)));
}

} // namespace

GstCaps* qxPadCaps(GstPad* pad)
{
    // Current caps when the pad has negotiated, else the result of a caps query; either way the
    // caller gets its own reference.
    GstCaps* caps = gst_pad_get_current_caps(pad);
    return caps ? caps : gst_pad_query_caps(pad, nullptr);
}

guint qxCollectionSize(GstMessage* message)
{
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_STREAM_COLLECTION)
        return 0;
    GstStreamCollection* collection = nullptr;
    // The parsed collection carries a reference, released once its size is read.
    gst_message_parse_stream_collection(message, &collection);
    const guint size = collection ? gst_stream_collection_get_size(collection) : 0;
    if (collection)
        gst_object_unref(collection);
    return size;
}

bool qxProbeStreams(const std::string& location, guint timeoutMs, const std::vector<TBytePatch>& patches,
                    std::vector<GstCaps*>& caps)
{
    // Only regular files are probed; a missing path or a directory returns false before any
    // pipeline is built.
    if (!g_file_test(location.c_str(), G_FILE_TEST_IS_REGULAR))
        return false;
    // The probe lives on this stack frame, so the pad-added handler must be disconnected before
    // the function returns.
    TProbe probe;
    probe.pipeline = gst_pipeline_new(nullptr);
    // Through a queue parsebin runs in push mode: in pull mode a demuxer that fails
    // while parsebin activates it has its error swallowed, and the probe would
    // wait for its whole bound.
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* queue = gst_element_factory_make("queue", nullptr);
    GstElement* parser = gst_element_factory_make("parsebin", nullptr);
    if (!source || !queue || !parser) {
        // Releases whichever of the three elements were made before giving up.
        for (GstElement* e : {source, queue, parser})
            if (e)
                gst_object_unref(e);
        gst_object_unref(probe.pipeline);
        return false;
    }
    g_object_set(source, "location", location.c_str(), nullptr);
    qxPatchSource(source, patches);
    gst_bin_add_many(GST_BIN(probe.pipeline), source, queue, parser, nullptr);
    gst_element_link_many(source, queue, parser, nullptr);
    g_signal_connect(parser, "pad-added", G_CALLBACK(probePadAdded), &probe);

    // Prerolled once the pipeline is done and every stream the demuxer announced has its pad:
    // parsebin may expose a stream after the others' sinks have prerolled.
    bool prerolled = false;
    bool failed = gst_element_set_state(probe.pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE;
    // The largest stream count announced so far; while no collection has been posted it stays 0,
    // and the preroll alone then ends the wait.
    guint announced = 0;
    GstBus* bus = gst_element_get_bus(probe.pipeline);
    // Example: timeoutMs 3000 puts the deadline 3,000,000 microseconds after now.
    const gint64 deadline = g_get_monotonic_time() + gint64(timeoutMs) * G_TIME_SPAN_MILLISECOND;
    while (!failed) {
        {
            std::lock_guard guard(probe.lock);
            // Example: a collection announces 3 streams and ASYNC_DONE arrives with 2 pads; the
            // loop keeps waiting until the third pad is added or the deadline passes.
            if (prerolled && probe.pads.size() >= announced)
                break;
        }
        const gint64 left = deadline - g_get_monotonic_time();
        if (left <= 0) {
            failed = true;
            break;
        }
        // Each pop waits at most 20 ms, so the pad count is rechecked even when no message comes;
        // the microseconds left are turned into GstClockTime through GST_USECOND.
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, GstClockTime(std::min<gint64>(left, 20 * G_TIME_SPAN_MILLISECOND)) * GST_USECOND,
            GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_EOS |
                           GST_MESSAGE_STREAM_COLLECTION));
        if (!message)
            continue;
        const GstMessageType type = GST_MESSAGE_TYPE(message);
        // Every popped message is passed in; a message that is not a collection gives 0 and leaves
        // the count unchanged.
        announced = std::max(announced, qxCollectionSize(message));
        // Only the pipeline's own ASYNC_DONE means the whole pipeline has prerolled, not the
        // ASYNC_DONE of one of its children.
        if (type == GST_MESSAGE_ASYNC_DONE && GST_MESSAGE_SRC(message) == GST_OBJECT(probe.pipeline))
            prerolled = true;
        // An error, or an end of stream reached before the wait ends, makes the probe fail.
        failed = type == GST_MESSAGE_ERROR || type == GST_MESSAGE_EOS;
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    // A timeout or error that comes after ASYNC_DONE still makes the result false.
    prerolled = prerolled && !failed;
    // Disconnected before the pads are read and before the probe leaves scope, so no later
    // callback touches it.
    g_signal_handlers_disconnect_by_data(parser, &probe);
    if (prerolled) {
        std::lock_guard guard(probe.lock);
        for (GstPad* pad : probe.pads)
            caps.push_back(qxPadCaps(pad));
    }
    gst_element_set_state(probe.pipeline, GST_STATE_NULL);
    // The pad references are released whether or not the probe succeeded.
    for (GstPad* pad : probe.pads)
        gst_object_unref(pad);
    gst_object_unref(probe.pipeline);
    return prerolled && !caps.empty();
}

