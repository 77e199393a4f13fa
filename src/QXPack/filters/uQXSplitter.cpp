/*
 * Registers two bin element types around parsebin and a multiqueue: a splitter source that opens a
 * file itself, and a splitter fed through a sink pad. For the source, the load action probes the
 * file and makes one ghost pad per probed stream on a multiqueue lane. parsebin's pads are later
 * linked to those lanes by kind and order of arrival. For the plain splitter, ghost pads are made
 * as parsebin adds pads, and the bin's PAUSED change stays async until the announced stream
 * collection is covered, no-more-pads arrives or an error is posted. The mutex in TSplitterPrivate
 * guards the shared stream state; location and loadTimeout use the object lock.
 */
#include "uQXFilters.h"
#include "uStreamProbe.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

// Splitter source and splitter: bins around parsebin, which picks the
// best-ranked demuxer and parsers for the file.
//
// The splitter source must answer which streams a file holds before the graph
// runs, while parsebin only finds them once data flows. So "load" probes the
// file (uStreamProbe), keeps each stream's caps and exposes a ghost pad per
// stream answering those caps. When the real graph starts, the bin's own
// parsebin exposes the same streams in the same order and each is linked to
// the stream of its kind and rank. Both read the file with its unreadable
// tracks hidden (uFileRepair), so one broken track does not lose the others.
//
// parsebin pushes every stream from the demuxer's one thread, so a sink that
// blocks to preroll would starve the others: each stream leaves the bin through
// a multiqueue, as a demuxer with threads of its own would deliver them.

namespace {

struct TStream {
    // kind is one of the four names qxStreamKind answers, which are also the prefixes of the
    // source pad templates.
    std::string kind;
    // The stream owns this caps reference; it is released in clearStreams, splitterPadRemoved or
    // splitterFinalize. These are the probed caps for the source and parsebin's pad caps for the
    // plain splitter.
    GstCaps* caps = nullptr;
    // The bin's source pad, a ghost of the lane's multiqueue source pad.
    GstPad* ghost = nullptr;
    GstPad* queueSink = nullptr; // the multiqueue's request pad of the stream
    const void* parsed = nullptr; // parsebin's pad feeding it (splitter only), only compared
};

struct TSplitterPrivate {
    std::mutex lock; // streams and matching, touched by parsebin's streaming threads
    std::string location;
    // loadTimeout and location are guarded by the object lock, not by lock.
    guint loadTimeout = 5000;
    // source is set only for the splitter source, by load. parser and queue are made by load
    // there, and by splitterInit for the plain splitter.
    GstElement* source = nullptr;
    GstElement* parser = nullptr;
    GstElement* queue = nullptr;
    std::vector<TStream> streams;
    // Counts how many of parsebin's pads of each kind have arrived, which gives a new pad its rank
    // among its kind; it is cleared on READY to PAUSED and by clearStreams.
    std::map<std::string, guint> exposed; // per kind, during a run
    bool asyncPending = false;            // the splitter holds its preroll until every stream has its pad
    // Stays 0 until a stream collection message gives a count; while it is 0,
    // asyncDoneWhenComplete never completes.
    guint announced = 0;                  // streams in the demuxer's collection
};

struct TSplitter {
    GstBin bin;
    TSplitterPrivate priv;
};

// Class data of one registered type, set once by registerSplitter.
struct TSplitterKind {
    const TQXElementNames* names;
    bool withSource;
};

struct TSplitterClass {
    GstBinClass parentClass;
    bool withSource;
    // The class slot that the "load" action signal runs.
    gboolean (*load)(GstElement* element, const gchar* location);
};

// Property id 0 is reserved, so PROP_0 takes it.
enum { PROP_0, PROP_LOCATION, PROP_LOAD_TIMEOUT };

// Both types derive from GstBin, so both class inits store the same parent here.
GstElementClass* gParentClass;

// The GstBin is the first member, so the instance pointer is also the TSplitter pointer.
TSplitter* self(gpointer object)
{
    return reinterpret_cast<TSplitter*>(object);
}

// One sometimes template per kind that qxStreamKind answers; srcTemplate looks them up by the kind
// plus "_%u".
GstStaticPadTemplate kSrcTemplates[] = {
    GST_STATIC_PAD_TEMPLATE("video_%u", GST_PAD_SRC, GST_PAD_SOMETIMES, GST_STATIC_CAPS_ANY),
    GST_STATIC_PAD_TEMPLATE("audio_%u", GST_PAD_SRC, GST_PAD_SOMETIMES, GST_STATIC_CAPS_ANY),
    GST_STATIC_PAD_TEMPLATE("subtitle_%u", GST_PAD_SRC, GST_PAD_SOMETIMES, GST_STATIC_CAPS_ANY),
    GST_STATIC_PAD_TEMPLATE("data_%u", GST_PAD_SRC, GST_PAD_SOMETIMES, GST_STATIC_CAPS_ANY),
};
GstStaticPadTemplate kSinkTemplate = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

GstPadTemplate* srcTemplate(gpointer object, const std::string& kind)
{
    return gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(object), (kind + "_%u").c_str());
}

// Names a new pad by the count of streams of its kind already kept: with video_0 and audio_0 kept,
// the next video pad is video_1. Callers hold lock.
std::string padName(const std::vector<TStream>& streams, const std::string& kind)
{
    const auto n = std::count_if(streams.begin(), streams.end(), [&](const TStream& s) { return s.kind == kind; });
    return kind + "_" + std::to_string(n);
}

// --- Matching parsebin's pads to the streams ---------------------------------

// Until parsebin feeds a stream, its pad answers the probed caps.
gboolean ghostQuery(GstPad* pad, GstObject* parent, GstQuery* query)
{
    if (GST_QUERY_TYPE(query) == GST_QUERY_CAPS) {
        // splitterLoad attaches the lane sink and the probed caps to each ghost. While that lane
        // sink is unlinked, parsebin has not yet fed the stream, so the caps query is answered
        // from the probed caps.
        auto* queueSink = static_cast<GstPad*>(g_object_get_data(G_OBJECT(pad), "qx-queue-sink"));
        if (!queueSink || !gst_pad_is_linked(queueSink)) {
            GstCaps* stored = static_cast<GstCaps*>(g_object_get_data(G_OBJECT(pad), "qx-stream-caps"));
            GstCaps* filter = nullptr;
            gst_query_parse_caps(query, &filter);
            // With a filter, the answer is the intersection in the filter's order; without one, it
            // is the probed caps as they are.
            GstCaps* result = filter ? gst_caps_intersect_full(filter, stored, GST_CAPS_INTERSECT_FIRST)
                                     : gst_caps_ref(stored);
            gst_query_set_caps_result(query, result);
            gst_caps_unref(result);
            return TRUE;
        }
    }
    // Once the lane is linked, and for every other query, the default handler forwards through the
    // ghost to the real stream.
    return gst_pad_query_default(pad, parent, query);
}

// Matches a parsebin pad to a probed stream by kind and order: the third audio pad parsebin adds
// goes to the third audio stream the probe found.
void sourcePadAdded(GstElement*, GstPad* pad, gpointer data)
{
    TSplitter* splitter = self(data);
    GstCaps* caps = qxPadCaps(pad);
    const std::string kind = qxStreamKind(caps);
    gst_caps_unref(caps);
    GstPad* queueSink = nullptr;
    {
        std::lock_guard guard(splitter->priv.lock);
        // rank counts from 0 in each run, because exposed is cleared on READY to PAUSED.
        const guint rank = splitter->priv.exposed[kind]++;
        guint seen = 0;
        for (TStream& stream : splitter->priv.streams) {
            if (stream.kind == kind && seen++ == rank) {
                queueSink = GST_PAD(gst_object_ref(stream.queueSink));
                break;
            }
        }
    }
    // A stream the probe did not see has no pad of the bin: it stays unlinked.
    if (queueSink) {
        // The lane pad is referenced under the lock and linked after it is released.
        gst_pad_link(pad, queueSink);
        gst_object_unref(queueSink);
    }
}

// A new lane of the multiqueue: its request sink pad and the source pad that goes with it.
bool addLane(GstElement* queue, GstPad*& sink, GstPad*& src)
{
    sink = queue ? gst_element_request_pad_simple(queue, "sink_%u") : nullptr;
    src = nullptr;
    if (!sink)
        return false;
    GstIterator* it = gst_pad_iterate_internal_links(sink);
    GValue item = G_VALUE_INIT;
    if (it && gst_iterator_next(it, &item) == GST_ITERATOR_OK)
        src = GST_PAD(g_value_dup_object(&item));
    g_value_unset(&item);
    if (it)
        gst_iterator_free(it);
    if (src)
        return true;
    gst_element_release_request_pad(queue, sink);
    gst_object_unref(sink);
    sink = nullptr;
    return false;
}

// Releases the lane's request pad and the reference kept on it, and nulls the pointer, so a second
// drop does nothing.
void dropLane(GstElement* queue, GstPad*& sink)
{
    if (!sink)
        return;
    if (queue)
        gst_element_release_request_pad(queue, sink);
    gst_object_unref(sink);
    sink = nullptr;
}

void asyncDoneWhenComplete(TSplitter* splitter);

// The splitter without a source exposes parsebin's streams as they come.
void splitterPadAdded(GstElement*, GstPad* pad, gpointer data)
{
    TSplitter* splitter = self(data);
    GstCaps* caps = qxPadCaps(pad);
    const std::string kind = qxStreamKind(caps);
    GstPad* laneSink = nullptr;
    GstPad* laneSrc = nullptr;
    // The caps reference from qxPadCaps passes into the new stream, or is dropped here when no
    // lane can be had.
    if (!addLane(splitter->priv.queue, laneSink, laneSrc)) {
        gst_caps_unref(caps);
        return;
    }
    gst_pad_link(pad, laneSink);
    GstPad* ghost = nullptr;
    {
        std::lock_guard guard(splitter->priv.lock);
        // Naming and pushing happen under one lock, so two pads of one kind added at once cannot
        // get the same name.
        const std::string name = padName(splitter->priv.streams, kind);
        ghost = gst_ghost_pad_new_from_template(name.c_str(), laneSrc, srcTemplate(splitter, kind));
        // parsed records parsebin's pad so that splitterPadRemoved can find the stream again.
        splitter->priv.streams.push_back({kind, caps, ghost, laneSink, pad});
    }
    gst_object_unref(laneSrc);
    gst_pad_set_active(ghost, TRUE);
    gst_element_add_pad(GST_ELEMENT(splitter), ghost);
    // Each new pad may be the last one the announced collection is waiting for.
    asyncDoneWhenComplete(splitter);
}

void splitterPadRemoved(GstElement*, GstPad* pad, gpointer data)
{
    TSplitter* splitter = self(data);
    TStream removed;
    {
        std::lock_guard guard(splitter->priv.lock);
        auto& streams = splitter->priv.streams;
        // A pad that matches no kept stream is ignored; a matching stream is taken out under the
        // lock, and its pad, lane and caps are released after it.
        const auto it = std::find_if(streams.begin(), streams.end(), [pad](const TStream& s) { return s.parsed == pad; });
        if (it == streams.end())
            return;
        removed = *it;
        streams.erase(it);
    }
    gst_element_remove_pad(GST_ELEMENT(splitter), removed.ghost);
    dropLane(splitter->priv.queue, removed.queueSink);
    gst_caps_unref(removed.caps);
}

// Without a source, parsebin may run in pull mode, where it neither holds the
// preroll nor says when its last pad came; the splitter holds the preroll until
// every stream of the demuxer's collection has its pad, as a demuxer does.
void asyncStart(TSplitter* splitter)
{
    {
        std::lock_guard guard(splitter->priv.lock);
        splitter->priv.asyncPending = true;
    }
    // The message goes to GstBin's own handler, not through splitterHandleMessage.
    GST_BIN_CLASS(gParentClass)->handle_message(GST_BIN(splitter), gst_message_new_async_start(GST_OBJECT(splitter)));
}

void asyncDone(TSplitter* splitter)
{
    {
        std::lock_guard guard(splitter->priv.lock);
        // The exchange lets async-done be posted at most once per asyncStart, whichever comes
        // first: a complete collection, no-more-pads, an error or a state change.
        if (!std::exchange(splitter->priv.asyncPending, false))
            return;
    }
    GST_BIN_CLASS(gParentClass)->handle_message(
        GST_BIN(splitter), gst_message_new_async_done(GST_OBJECT(splitter), GST_CLOCK_TIME_NONE));
}

void asyncDoneWhenComplete(TSplitter* splitter)
{
    bool complete = false;
    {
        std::lock_guard guard(splitter->priv.lock);
        // Complete once a collection has been announced and as many streams have pads. With 3
        // announced, the third pad completes it; with none announced, it never completes.
        complete = splitter->priv.announced > 0 && splitter->priv.streams.size() >= splitter->priv.announced;
    }
    if (complete)
        asyncDone(splitter);
}

void splitterHandleMessage(GstBin* bin, GstMessage* message)
{
    TSplitter* splitter = self(bin);
    const bool withSource = reinterpret_cast<TSplitterClass*>(G_OBJECT_GET_CLASS(bin))->withSource;
    // The size and type are read before the message is handed to the parent handler, which takes
    // it.
    const guint size = qxCollectionSize(message);
    const bool error = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
    GST_BIN_CLASS(gParentClass)->handle_message(bin, message);
    // Only the plain splitter holds an async preroll, so the splitter source goes no further.
    if (withSource)
        return;
    if (size > 0) {
        {
            std::lock_guard guard(splitter->priv.lock);
            splitter->priv.announced = size;
        }
        asyncDoneWhenComplete(splitter);
    }
    // An error ends any pending preroll, so the state change does not go on waiting.
    if (error)
        asyncDone(splitter);
}

void splitterNoMorePads(GstElement*, gpointer data)
{
    // parsebin's no-more-pads is passed on as the bin's own and ends any pending preroll.
    gst_element_no_more_pads(GST_ELEMENT(data));
    asyncDone(self(data));
}

// --- Loading -----------------------------------------------------------------

void clearStreams(TSplitter* splitter)
{
    // Streams are swapped out under the lock, and their pads, lanes and caps are released
    // afterwards, outside it.
    std::vector<TStream> streams;
    {
        std::lock_guard guard(splitter->priv.lock);
        streams.swap(splitter->priv.streams);
        splitter->priv.exposed.clear();
    }
    for (TStream& stream : streams) {
        gst_element_remove_pad(GST_ELEMENT(splitter), stream.ghost);
        dropLane(splitter->priv.queue, stream.queueSink);
        gst_caps_unref(stream.caps);
    }
}

void removeChild(TSplitter* splitter, GstElement*& child)
{
    if (!child)
        return;
    // Setting the child to NULL before removing it stops its streaming; removal drops the bin's
    // reference, and the pointer is cleared.
    gst_element_set_state(child, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(splitter), child);
    child = nullptr;
}

gboolean splitterLoad(GstElement* element, const gchar* location)
{
    TSplitter* splitter = self(element);
    GstState state = GST_STATE_NULL;
    gst_element_get_state(element, &state, nullptr, 0);
    // Loads only at READY or below and with a location. Any earlier load's streams and children
    // are torn down first, and location stays empty until the new load succeeds.
    if (state > GST_STATE_READY || !location)
        return FALSE;

    clearStreams(splitter);
    removeChild(splitter, splitter->priv.queue);
    removeChild(splitter, splitter->priv.parser);
    removeChild(splitter, splitter->priv.source);
    GST_OBJECT_LOCK(element);
    splitter->priv.location.clear();
    const guint timeout = splitter->priv.loadTimeout;
    GST_OBJECT_UNLOCK(element);

    // The probe and the real source get the same patches, so both see the same tracks.
    const std::vector<TBytePatch> patches = qxHideUnreadableTracks(location);
    std::vector<GstCaps*> found;
    // found receives caps that this function then owns. On failure the bin is left with no
    // children and no streams.
    if (!qxProbeStreams(location, timeout, patches, found))
        return FALSE;

    GstElement* source = gst_element_factory_make("filesrc", "source");
    GstElement* parser = gst_element_factory_make("parsebin", "parser");
    GstElement* queue = gst_element_factory_make("multiqueue", "queue");
    if (!source || !parser || !queue) {
        for (GstElement* e : {source, parser, queue})
            if (e)
                gst_object_unref(e);
        for (GstCaps* caps : found)
            gst_caps_unref(caps);
        return FALSE;
    }
    g_object_set(source, "location", location, nullptr);
    qxPatchSource(source, patches);
    // After this the bin owns the three elements; priv only keeps pointers to them, which
    // removeChild clears.
    gst_bin_add_many(GST_BIN(element), source, parser, queue, nullptr);
    // parsebin is not linked to the multiqueue here: its pads appear only once data flows, and
    // sourcePadAdded links them then.
    gst_element_link(source, parser);
    g_signal_connect(parser, "pad-added", G_CALLBACK(sourcePadAdded), element);
    splitter->priv.source = source;
    splitter->priv.parser = parser;
    splitter->priv.queue = queue;

    std::vector<GstPad*> pads;
    {
        std::lock_guard guard(splitter->priv.lock);
        for (GstCaps* caps : found) {
            GstPad* laneSink = nullptr;
            GstPad* laneSrc = nullptr;
            // A probed stream whose lane cannot be made is skipped and its caps released, so it
            // gets no pad.
            if (!addLane(queue, laneSink, laneSrc)) {
                gst_caps_unref(caps);
                continue;
            }
            const std::string kind = qxStreamKind(caps);
            const std::string name = padName(splitter->priv.streams, kind);
            GstPad* ghost = gst_ghost_pad_new_from_template(name.c_str(), laneSrc, srcTemplate(element, kind));
            gst_object_unref(laneSrc);
            // The ghost holds its own caps reference, freed with it, plus an unowned pointer to
            // the lane sink; ghostQuery uses both.
            g_object_set_data_full(G_OBJECT(ghost), "qx-stream-caps", gst_caps_ref(caps),
                                   reinterpret_cast<GDestroyNotify>(gst_caps_unref));
            g_object_set_data(G_OBJECT(ghost), "qx-queue-sink", laneSink);
            gst_pad_set_query_function(ghost, ghostQuery);
            // The stream keeps the caps reference that came from found.
            splitter->priv.streams.push_back({kind, caps, ghost, laneSink});
            pads.push_back(ghost);
        }
    }
    // Pads are added after the lock is released; adding a pad emits pad-added.
    for (GstPad* pad : pads)
        gst_element_add_pad(element, pad);
    // Every pad exists before the graph runs, so no-more-pads is signalled at once.
    gst_element_no_more_pads(element);
    for (GstElement* e : {source, parser, queue})
        gst_element_sync_state_with_parent(e);

    GST_OBJECT_LOCK(element);
    // location is set last, so it names a file only after a complete load.
    splitter->priv.location = location;
    GST_OBJECT_UNLOCK(element);
    return TRUE;
}

// --- GObject -------------------------------------------------------------------

GstStateChangeReturn splitterChangeState(GstElement* element, GstStateChange transition)
{
    TSplitter* splitter = self(element);
    const bool withSource = reinterpret_cast<TSplitterClass*>(G_OBJECT_GET_CLASS(element))->withSource;
    // A new run matches pads from rank 0 again and waits for a new collection count. The plain
    // splitter starts its async preroll before the parent changes state, so pads arriving during
    // the change can already complete it.
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
        {
            std::lock_guard guard(splitter->priv.lock);
            splitter->priv.exposed.clear();
            splitter->priv.announced = 0;
        }
        if (!withSource)
            asyncStart(splitter);
    }
    GstStateChangeReturn result = gParentClass->change_state(element, transition);
    // A failed change, or leaving PAUSED, ends any pending preroll.
    if (result == GST_STATE_CHANGE_FAILURE || transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
        asyncDone(splitter);
        return result;
    }
    // If the preroll is still pending after the parent's change, the change is reported ASYNC; if
    // the last pad has already come, the parent's result stands.
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED && !withSource) {
        std::lock_guard guard(splitter->priv.lock);
        if (splitter->priv.asyncPending)
            result = GST_STATE_CHANGE_ASYNC;
    }
    return result;
}

void splitterSetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec)
{
    // Only load-timeout is writable; location is set by load alone.
    if (id != PROP_LOAD_TIMEOUT) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        return;
    }
    GST_OBJECT_LOCK(object);
    self(object)->priv.loadTimeout = g_value_get_uint(value);
    GST_OBJECT_UNLOCK(object);
}

void splitterGetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec)
{
    GST_OBJECT_LOCK(object);
    if (id == PROP_LOCATION)
        g_value_set_string(value, self(object)->priv.location.c_str());
    else if (id == PROP_LOAD_TIMEOUT)
        g_value_set_uint(value, self(object)->priv.loadTimeout);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    GST_OBJECT_UNLOCK(object);
}

void splitterFinalize(GObject* object)
{
    TSplitter* splitter = self(object);
    // Releases the caps and lane references the streams still hold.
    for (TStream& stream : splitter->priv.streams) {
        gst_caps_unref(stream.caps);
        if (stream.queueSink)
            gst_object_unref(stream.queueSink);
    }
    // priv was built by placement new in splitterInit, so its destructor is called by hand before
    // chaining up.
    splitter->priv.~TSplitterPrivate();
    G_OBJECT_CLASS(gParentClass)->finalize(object);
}

void splitterInit(GTypeInstance* instance, gpointer klass)
{
    TSplitter* splitter = self(instance);
    new (&splitter->priv) TSplitterPrivate();
    // The splitter source gets its children in load.
    if (reinterpret_cast<TSplitterClass*>(klass)->withSource)
        return;
    GstElement* parser = gst_element_factory_make("parsebin", "parser");
    GstElement* queue = gst_element_factory_make("multiqueue", "queue");
    // If either element cannot be made, the plain splitter is left without children or a sink pad.
    if (!parser || !queue) {
        if (parser)
            gst_object_unref(parser);
        if (queue)
            gst_object_unref(queue);
        return;
    }
    gst_bin_add_many(GST_BIN(instance), parser, queue, nullptr);
    splitter->priv.parser = parser;
    splitter->priv.queue = queue;
    GstPad* target = gst_element_get_static_pad(parser, "sink");
    // The bin's sink ghost pad targets parsebin's sink directly.
    GstPad* sink = gst_ghost_pad_new_from_template("sink", target, gst_element_class_get_pad_template(GST_ELEMENT_CLASS(klass), "sink"));
    gst_object_unref(target);
    gst_element_add_pad(GST_ELEMENT(instance), sink);
    g_signal_connect(parser, "pad-added", G_CALLBACK(splitterPadAdded), instance);
    g_signal_connect(parser, "pad-removed", G_CALLBACK(splitterPadRemoved), instance);
    g_signal_connect(parser, "no-more-pads", G_CALLBACK(splitterNoMorePads), instance);
}

void splitterClassInit(gpointer klass, gpointer data)
{
    auto* splitterClass = static_cast<TSplitterClass*>(klass);
    const auto* kind = static_cast<const TSplitterKind*>(data);
    const TQXElementNames* names = kind->names;
    const bool withSource = kind->withSource;
    splitterClass->withSource = withSource;
    // Both kinds store the same GstBin class here, so a second class init writes the same value.
    gParentClass = GST_ELEMENT_CLASS(g_type_class_peek_parent(klass));

    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = splitterSetProperty;
    objectClass->get_property = splitterGetProperty;
    objectClass->finalize = splitterFinalize;

    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    elementClass->change_state = splitterChangeState;
    GST_BIN_CLASS(klass)->handle_message = splitterHandleMessage;
    // Both kinds share the source templates and the state and message handlers.
    for (GstStaticPadTemplate& templ : kSrcTemplates)
        gst_element_class_add_static_pad_template(elementClass, &templ);
    gst_element_class_set_static_metadata(
        elementClass, names->longName, withSource ? "Source/Demuxer" : "Codec/Demuxer",
        withSource ? "Opens a file and exposes one pad per stream before the graph runs"
                   : "Splits a container into its streams with the best demuxer and parsers",
        "Tessaly");
    gst_element_class_add_static_metadata(elementClass, "clsid", names->clsid);

    // Only the plain splitter gets a sink template; only the splitter source gets location,
    // load-timeout and the load signal.
    if (!withSource) {
        gst_element_class_add_static_pad_template(elementClass, &kSinkTemplate);
        return;
    }
    g_object_class_install_property(
        objectClass, PROP_LOCATION,
        g_param_spec_string("location", "Location", "The loaded file", "",
                            GParamFlags(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(
        objectClass, PROP_LOAD_TIMEOUT,
        g_param_spec_uint("load-timeout", "Load time-out", "Longest wait of load for the streams, in ms", 0,
                          G_MAXUINT, 5000, GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    splitterClass->load = splitterLoad;
    // An action signal: the application emits "load" with a path and gets a boolean back, from the
    // class's load slot, that is from splitterLoad.
    g_signal_new("load", G_TYPE_FROM_CLASS(klass), GSignalFlags(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION),
                 G_STRUCT_OFFSET(TSplitterClass, load), nullptr, nullptr, nullptr, G_TYPE_BOOLEAN, 1,
                 G_TYPE_STRING);
}

gboolean registerSplitter(GstPlugin* plugin, const TQXElementNames& names, bool withSource)
{
    gchar* typeName = g_strconcat(names.typePrefix, withSource ? "SplitterSource" : "Splitter", nullptr);
    // The GType is registered once per type name and reused when a plugin registers it again.
    GType type = g_type_from_name(typeName);
    if (!type) {
        // Lives as long as the type, that is as long as the process.
        auto* kind = g_new0(TSplitterKind, 1);
        *kind = {&names, withSource};
        const GTypeInfo info = {sizeof(TSplitterClass), nullptr, nullptr, splitterClassInit, nullptr, kind,
                                sizeof(TSplitter), 0, splitterInit, nullptr};
        type = g_type_register_static(GST_TYPE_BIN, typeName, &info, GTypeFlags(0));
    }
    g_free(typeName);
    // With no rank, autoplugging elements do not pick the factory on their own.
    return gst_element_register(plugin, names.factory, GST_RANK_NONE, type);
}

} // namespace

const char* qxStreamKind(const GstCaps* caps)
{
    // Classifies by the media type name of the first structure only. Null or empty caps give an
    // empty name and thus "data". For example, "image/jpeg" is video, "application/x-ssa" is
    // subtitle and "application/x-id3" is data.
    const GstStructure* s = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    const char* name = s ? gst_structure_get_name(s) : "";
    if (g_str_has_prefix(name, "video/") || g_str_has_prefix(name, "image/"))
        return "video";
    if (g_str_has_prefix(name, "audio/"))
        return "audio";
    if (g_str_has_prefix(name, "text/") || g_str_has_prefix(name, "subpicture/") ||
        g_str_has_prefix(name, "application/x-subtitle") || g_str_has_prefix(name, "application/x-ssa") ||
        g_str_has_prefix(name, "application/x-ass"))
        return "subtitle";
    return "data";
}

gboolean qxRegisterSplitterSource(GstPlugin* plugin, const TQXElementNames& names)
{
    return registerSplitter(plugin, names, true);
}

gboolean qxRegisterSplitter(GstPlugin* plugin, const TQXElementNames& names)
{
    return registerSplitter(plugin, names, false);
}
