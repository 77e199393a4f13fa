#include "uFileGraph.h"

#include "uAudioMan.h"
#include "uAudioNotifier.h"
#include "uDecoders.h"
#include "uPrivateLAV.h"
#include "uTimerNavMan.h"
#include "uVideoNotifier.h"
#include "uvideoman.h"

#include <QFile>

#include <algorithm>

namespace {

// A pad reference that lets go by itself.
class TPad {
public:
    explicit TPad(GstPad* pad = nullptr) : FPad(pad) {}
    ~TPad()
    {
        if (FPad)
            gst_object_unref(FPad);
    }
    TPad(const TPad&) = delete;
    TPad& operator=(const TPad&) = delete;
    GstPad* get() const { return FPad; }
    explicit operator bool() const { return FPad != nullptr; }

private:
    GstPad* FPad;
};

// Opens the file in the splitter source, waiting for its streams at most
// until the deadline; its streams are known afterwards.
bool loadFile(GstElement* splitter, const QString& file, const QDeadlineTimer& deadline)
{
    if (!g_signal_lookup("load", G_OBJECT_TYPE(splitter)))
        return false;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(splitter), "load-timeout"))
        g_object_set(splitter, "load-timeout", guint(std::max<qint64>(deadline.remainingTime(), 0)), nullptr);
    gboolean opened = FALSE;
    g_signal_emit_by_name(splitter, "load", QFile::encodeName(file).constData(), &opened);
    return opened;
}

// Whether the two pads have a stream format in common.
bool agree(GstPad* output, GstPad* input)
{
    GstCaps* offered = gst_pad_query_caps(output, nullptr);
    GstCaps* taken = gst_pad_query_caps(input, nullptr);
    const bool common = offered && taken && gst_caps_can_intersect(offered, taken);
    if (offered)
        gst_caps_unref(offered);
    if (taken)
        gst_caps_unref(taken);
    return common;
}

GstElement* element(const TFilterRec* record)
{
    return record ? record->iFilter : nullptr;
}

void removeRecord(TFilterRec* record)
{
    if (record)
        record->removeFromGraphe();
}

} // namespace

TFileGraph::TFileGraph(TTimerNavman* navman, TVideoMan* vidman, TAudioMan* audman, QObject* owner)
    : QObject(owner), FNavman(navman), FVidman(vidman), FAudman(audman)
{
    newNotifiers();
}

TFileGraph::~TFileGraph() = default;

bool TFileGraph::onUi(const std::function<void()>& fn)
{
    if (runOnUi)
        return runOnUi(fn);
    fn();
    return true;
}

void TFileGraph::newNotifiers()
{
    FVideoNotifier = std::make_unique<TVideoNotifier>();
    FAudioNotifier = std::make_unique<TAudioNotifier>();
}

bool TFileGraph::kill()
{
    // No message of the old file may act on the next one, and nothing streams
    // while the graph is taken apart.
    FNavman->nextGeneration();
    gst_element_set_state(FNavman->Graph(), GST_STATE_NULL);

    FVideoNotifier->setNotifierVideo(false);
    FNavman->frameSteps().detach();
    FNavman->DisconnectFilters();
    FNavman->RemoveFilter(FAudioNotifier->element());
    FNavman->RemoveFilter(FVideoNotifier->element());
    newNotifiers();
    FVidman->setFilterGraph(nullptr);
    FAudman->setFilterGraph(nullptr);
    removeRecord(SplitterSource);
    removeRecord(Videodecoder);
    removeRecord(AudioDecoder);
    // Filters of a set chosen since the last build are no longer named by the
    // three records; they go too, so the next file starts from an empty graph.
    FNavman->RemoveAllFilters();
    return true;
}

TFileGraph::TLink TFileGraph::connectStream(GstPad* stream, GstElement* notifier, GstElement* decoder,
                                            GstElement* renderer, bool direct)
{
    const TPad notifierIn(TGrapheMan::pin(notifier, 0));
    const TPad notifierOut(TGrapheMan::pin(notifier, 1));
    const TPad decoderIn(TGrapheMan::pin(decoder, 0));
    const TPad decoderOut(TGrapheMan::pin(decoder, 1));
    const TPad rendererIn(TGrapheMan::pin(renderer, 0));
    if (FNavman->ConnectDirect(stream, notifierIn.get()) != S_OK)
        return lkNone;
    if (decoderIn && FNavman->ConnectDirect(notifierOut.get(), decoderIn.get()) == S_OK) {
        if (FNavman->ConnectDirect(decoderOut.get(), rendererIn.get()) == S_OK)
            return lkDecoded;
        TGrapheMan::Disconnect(notifierOut.get());
    } else if (direct && agree(notifierOut.get(), rendererIn.get()) &&
               FNavman->ConnectDirect(notifierOut.get(), rendererIn.get()) == S_OK) {
        return lkDirect;
    }
    // The stream stays unlinked, so that the next stream of its kind is tried.
    TGrapheMan::Disconnect(notifierIn.get());
    return lkNone;
}

bool TFileGraph::preroll(const QDeadlineTimer& deadline)
{
    GstElement* graph = FNavman->Graph();
    if (gst_element_set_state(graph, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        return false;
    // In short slices, so that an error ends the wait at once.
    for (;;) {
        const qint64 left = std::max<qint64>(deadline.remainingTime(), 0);
        GstState current = GST_STATE_NULL;
        const GstStateChangeReturn answer =
            gst_element_get_state(graph, &current, nullptr, GstClockTime(std::min<qint64>(left, 20)) * GST_MSECOND);
        if (answer == GST_STATE_CHANGE_SUCCESS)
            return current == GST_STATE_PAUSED;
        if (answer == GST_STATE_CHANGE_FAILURE || FNavman->errorPosted() || left == 0)
            return false;
    }
}

TBuildResult TFileGraph::build(const QString& wFichier)
{
    const QDeadlineTimer deadline(kBuildBoundMs);
    kill();
    for (TFilterRec* record : {SplitterSource, Videodecoder, AudioDecoder}) {
        if (record)
            record->addToGraphe(FNavman);
    }
    FVidman->setFilterGraph(FNavman);
    FAudman->setGrapheMan(FNavman);
    FAudman->setFilterGraph(FNavman);

    GstElement* audioNotifier = FAudioNotifier->element();
    GstElement* videoNotifier = FVideoNotifier->element();
    if (FNavman->AddFilter(audioNotifier, QStringLiteral("QX Audio Notifier")) != S_OK ||
        FNavman->AddFilter(videoNotifier, QStringLiteral("QX Video Notifier")) != S_OK)
        return brError;

    GstElement* videoRenderer = FVidman->baseFilter();
    GstElement* audioRenderer = FAudman->renderer().element();
    {
        const TPad input(TGrapheMan::pin(videoRenderer, 0));
        TGrapheMan::Disconnect(input.get());
    }

    GstElement* splitter = element(SplitterSource);
    if (!splitter || !loadFile(splitter, wFichier, deadline))
        return brError;

    // Each kind takes its first stream that connects; a stream nothing decodes
    // is left out, and the next one of its kind is tried.
    TLink audio = lkNone;
    for (int num = 0; audio == lkNone; ++num) {
        const TPad stream(TGrapheMan::FindPin(splitter, QStringLiteral("auds"), num));
        if (!stream)
            break;
        audio = connectStream(stream.get(), audioNotifier, element(AudioDecoder), audioRenderer, true);
    }
    if (audio != lkNone) {
        if (audio == lkDirect)
            removeRecord(AudioDecoder);
        connect(FAudioNotifier.get(), &TAudioNotifier::audioFormat, FAudman, &TAudioMan::audioDescription,
                Qt::QueuedConnection);
        FAudioNotifier->setNotifierAudio(true);
    } else {
        removeRecord(AudioDecoder);
        FAudman->setFilterGraph(nullptr);
        FNavman->RemoveFilter(audioNotifier);
    }

    GstElement* videoDecoder = element(Videodecoder);
    TLink video = lkNone;
    for (int num = 0; video == lkNone; ++num) {
        const TPad stream(TGrapheMan::FindPin(splitter, QStringLiteral("vids"), num));
        if (!stream)
            break;
        video = connectStream(stream.get(), videoNotifier, videoDecoder, videoRenderer, false);
    }
    if (video != lkNone) {
        FNavman->frameSteps().attach(wFichier, videoDecoder, &FVidman->renderer(),
                                     audio != lkNone ? audioRenderer : nullptr);
        connect(FVideoNotifier.get(), &TVideoNotifier::timePerFrame, FNavman, &TTimerNavman::timePerFrameReported,
                Qt::QueuedConnection);
        FVideoNotifier->setNotifierTimeperframe(true);
        onUi([this] {
            FVidman->setVideoOk();
            if (OnVideoReady)
                OnVideoReady();
        });
        FVideoNotifier->setNotifierVideo(true);
    } else {
        removeRecord(Videodecoder);
        FVidman->setFilterGraph(nullptr);
        FNavman->RemoveFilter(videoNotifier);
    }
    const bool hasVideo = video != lkNone;
    const bool hasAudio = audio != lkNone;
    if (!hasVideo && !hasAudio)
        return brError;

    // The graph prerolls here, off the user-interface thread and within the
    // build's bound: the duration is known only then, and a stream that cannot
    // be decoded shows up now rather than as a picture that never comes.
    if (!preroll(deadline))
        return brError;
    // The time per frame came with the preroll's first sample, before the
    // reset: it is handed on again after it.
    const qint64 timePerFrame = hasVideo ? FVideoNotifier->lastTimePerFrame() : 0;
    onUi([this, timePerFrame] {
        FNavman->init();
        if (timePerFrame > 0)
            FNavman->setTimeperframe(timePerFrame);
    });

    if (hasVideo && hasAudio)
        return brOK;
    return hasVideo ? brVideoOnly : brAudioOnly;
}

void TFileGraph::usePrivateFilters()
{
    TFilterRecs& records = filterRecs();
    SplitterSource = records.find(LAVRecords::PrivateSplitterSource);
    Videodecoder = records.find(LAVRecords::PrivateVideo);
    AudioDecoder = records.find(LAVRecords::PrivateAudio);
    for (const QString& name : {LAVRecords::Video, LAVRecords::Audio, LAVRecords::SplitterSource}) {
        if (TFilterRec* record = records.find(name))
            record->setBaseFilter(nullptr);
    }
}

void TFileGraph::donotusePrivateFilters()
{
    TFilterRecs& records = filterRecs();
    SplitterSource = records.find(LAVRecords::SplitterSource);
    Videodecoder = records.find(LAVRecords::Video);
    AudioDecoder = records.find(LAVRecords::Audio);
    for (const QString& name : {LAVRecords::PrivateSplitterSource, LAVRecords::PrivateVideo, LAVRecords::PrivateAudio}) {
        if (TFilterRec* record = records.find(name))
            record->setBaseFilter(nullptr);
    }
}
