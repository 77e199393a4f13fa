#include "uFrameStepper.h"

#include "uVideoRenderer.h"

#include <gst/video/video.h>

#include <algorithm>

namespace {

constexpr qint64 kNanosPerUnit = 100;
// A step farther than this is left to the background decoder or a seek.
constexpr qint64 kMostFramesStepped = 300;
// Rounds of stepping the graph towards a target when its pictures are not as
// long as one time per frame.
constexpr int kStepRounds = 4;
// Two spans fit in the cache beside the pictures kept ahead, so that the next
// one is decoded while the last one is shown, without waiting for room.
constexpr qint64 kSpansInBudget = 2;
constexpr int kFewestInSpan = 8;
constexpr int kMostInSpan = 240;
// Forward past the pictures kept, a short span: the graph's own steps take
// over once the picture is shown.
constexpr int kForwardSpan = 30;
// How long a step of the graph may take before its pictures are asked of the
// background decoder instead: a paused sink now and then drops a step asked
// just after a seek.
constexpr int kStepWaitMs = 500;
constexpr int kStepWaitPerFrameMs = 20;

} // namespace

TFrameStepper::TFrameStepper(QObject* parent) : QObject(parent)
{
    connect(&FDecoder, &TBackgroundDecoder::pictureKept, this, &TFrameStepper::onKept);
    connect(&FDecoder, &TBackgroundDecoder::finished, this, &TFrameStepper::onFinished);
    FStepWatch.setSingleShot(true);
    connect(&FStepWatch, &QTimer::timeout, this, &TFrameStepper::stepLost);
}

TFrameStepper::~TFrameStepper()
{
    detach();
}

bool TFrameStepper::attach(const QString& file, GstElement* videoDecoder, TQXVideoRenderer* renderer,
                           GstElement* audioRenderer)
{
    detach();
    if (!renderer || !FTap.attach(videoDecoder))
        return false;
    FRenderer = renderer;
    connect(FRenderer, &TQXVideoRenderer::pipelineSampleHeld, this, &TFrameStepper::heldArrived,
            Qt::QueuedConnection);
    if (audioRenderer)
        FAudio = GST_ELEMENT(gst_object_ref(audioRenderer));
    if (GstElementFactory* factory = gst_element_get_factory(videoDecoder))
        FDecoder.open(file, factory);
    return true;
}

void TFrameStepper::detach()
{
    letGo();
    FDecoder.close();
    FTap.detach();
    if (FRenderer)
        disconnect(FRenderer, nullptr, this, nullptr);
    FRenderer = nullptr;
    if (FAudio)
        gst_object_unref(FAudio);
    FAudio = nullptr;
    FPlaying = false;
    gst_clear_caps(&FOutputCaps);
}

void TFrameStepper::letGo()
{
    FPending.reset();
    if (FRenderer)
        FRenderer->holdPipeline(false);
    dropHeld();
    FExpected = exNothing;
    FStepLost = false;
    FStepWatch.stop();
    FKnown = false;
    FDecoder.cancel();
    FSpan = {};
    FStuckAt = -1;
    FCache.clear();
}

void TFrameStepper::seeking(qint64 position)
{
    letGo();
    FCache.setAnchor(position);
}

void TFrameStepper::sought(bool settled)
{
    qint64 start = 0;
    qint64 end = 0;
    // Unsettled, the graph shows its picture itself when it comes.
    if (!FRenderer || FPlaying || !settled || !FRenderer->pipelineFrame(start, end))
        return;
    FRenderer->holdPipeline(true);
    shownAt(start, end);
}

void TFrameStepper::setPlaying(bool playing)
{
    FPlaying = playing;
    FTap.setCapturing(!playing);
    if (playing)
        letGo();
}

TFrameStepper::TShow TFrameStepper::show(qint64 target, qint64 frameTime, bool graphSettled)
{
    if (!FRenderer || FPlaying)
        return shSeek;
    FFrame = std::max<qint64>(frameTime, 1);
    if (FPending && FPending->target == target)
        return shPending;
    FPending.reset();
    forgetOldSize();
    FCache.setAnchor(target);
    if (showHeld(target) || showKept(target))
        return shShown;

    qint64 start = 0;
    qint64 end = 0;
    const bool ahead = FKnown && target >= FShownEnd && FRenderer->pipelineFrame(start, end) &&
                       (target - end) / FFrame < kMostFramesStepped;
    // Forward from the graph's own picture: its next pictures, decoded by its
    // own decoder, from where it stands.
    if (ahead && FExpected == exNothing && graphSettled && graphAt(FShownStart)) {
        FStepRounds = kStepRounds;
        stepGraph(static_cast<int>(1 + (target - end) / FFrame));
        FPending = TPending{target, 0};
        return shPending;
    }
    // A step on its way, or the graph being sought to the picture shown: its
    // own steps go on from there.
    const bool settlingBefore = FExpected == exSettle && FKnown && target >= FShownEnd &&
                                (target - FShownEnd) / FFrame < kMostFramesStepped;
    if ((ahead && FExpected == exStep) || settlingBefore) {
        FPending = TPending{target, 0};
        return shPending;
    }
    if (const quint64 request = decodeFor(target)) {
        FPending = TPending{target, request};
        return shPending;
    }
    return shSeek;
}

void TFrameStepper::cancelPending()
{
    FPending.reset();
}

bool TFrameStepper::needsSeekBeforePlay()
{
    if (!FRenderer || !FKnown)
        return false;
    // A step of the sinks still on its way, or ended but not yet taken over
    // (the audio not stepped as far), leaves a sink stepping while the graph
    // plays, which then stops it at the next picture: the graph is sought away
    // from it. Only a play asked within moments of a step or a seek pays that.
    if (FExpected == exStep)
        FStepLost = true;
    return FStepLost || (!graphAt(FShownStart) && !graphAt(FShownEnd));
}

bool TFrameStepper::pictureWaiting() const
{
    return FRenderer && FRenderer->pictureWaiting();
}

bool TFrameStepper::settle()
{
    if (!FRenderer || FPlaying || !FKnown || FPending || FExpected != exNothing ||
        (graphAt(FShownStart) && !FStepLost))
        return false;
    // The seek flushes whatever step the sinks still owe.
    dropHeld();
    FStepLost = false;
    FExpected = exSettle;
    return true;
}

// ---------------------------------------------------------------------------

bool TFrameStepper::showHeld(qint64 target)
{
    if (!FHeld || target < FHeldStart || target >= FHeldEnd)
        return false;
    FRenderer->present(std::exchange(FHeld, nullptr));
    shownAt(FHeldStart, FHeldEnd);
    return true;
}

bool TFrameStepper::showKept(qint64 target)
{
    qint64 start = 0;
    qint64 end = 0;
    GstSample* kept = FCache.find(target, start, end);
    if (!kept)
        return false;
    // Pictures are converted for the screen when shown, by the renderer's own
    // means: those of the playback decoder as decoded, those of the
    // background decoder from their compact form at the size shown.
    GstSample* picture = gst_caps_is_subset(gst_sample_get_caps(kept), FOutputCaps)
                             ? gst_sample_ref(kept)
                             : FConverter.convert(kept, FOutputCaps);
    gst_sample_unref(kept);
    if (!picture)
        return false;
    FRenderer->present(picture);
    shownAt(start, end);
    return true;
}

void TFrameStepper::shownAt(qint64 start, qint64 end)
{
    FKnown = true;
    FShownStart = start;
    FShownEnd = end;
    FCache.setAnchor(start);
    decodeAhead();
    fillBack();
}

bool TFrameStepper::graphAt(qint64 position) const
{
    qint64 start = 0;
    qint64 end = 0;
    return FRenderer->pipelineFrame(start, end) && start - FFrame / 2 <= position && position < end;
}

void TFrameStepper::stepGraph(int count)
{
    qint64 end = 0;
    FRenderer->pipelineFrame(FStepFrom, end);
    dropHeld();
    FExpected = FRenderer->stepFrames(count) ? exStep : exNothing;
    if (FExpected == exStep)
        FStepWatch.start(kStepWaitMs + kStepWaitPerFrameMs * count);
}

void TFrameStepper::decodeAhead()
{
    if (FPlaying || FExpected != exNothing || !graphAt(FShownStart))
        return;
    FStepRounds = 1;
    stepGraph(1);
}

void TFrameStepper::heldArrived()
{
    GstSample* sample = FRenderer ? FRenderer->takeHeld() : nullptr;
    qint64 start = 0;
    qint64 end = 0;
    if (!sample || !FRenderer->pipelineFrame(start, end)) {
        if (sample)
            gst_sample_unref(sample);
        return;
    }
    dropHeld();
    FHeld = sample;
    FHeldStart = start;
    FHeldEnd = end;
    const TExpected expected = std::exchange(FExpected, exNothing);
    FStepWatch.stop();
    // The audio goes as far as the video went, so the graph plays from there.
    if (expected == exStep && FAudio && start > FStepFrom)
        gst_element_send_event(FAudio, gst_event_new_step(GST_FORMAT_TIME, static_cast<guint64>(start - FStepFrom) *
                                                                                 kNanosPerUnit,
                                                          1.0, TRUE, FALSE));
    if (expected == exSettle) {
        // The same picture as the one shown, now the graph's own at full size;
        // a step forward asked meanwhile goes on from it.
        if (!FPending)
            showHeld(FShownStart);
        else if (FPending->request == 0 && FPending->target >= end) {
            FStepRounds = kStepRounds;
            stepGraph(static_cast<int>(1 + (FPending->target - end) / FFrame));
        }
        return;
    }
    if (!FPending || FPending->request != 0)
        return;
    const qint64 target = FPending->target;
    if (showHeld(target)) {
        FPending.reset();
        emit shown(target);
        return;
    }
    if (expected == exStep && start < target && --FStepRounds > 0) {
        stepGraph(static_cast<int>(1 + std::max<qint64>(target - end, 0) / FFrame));
        return;
    }
    // The graph went past it: the background decoder may still bring it.
    pendingToDecoder();
}

void TFrameStepper::stepLost()
{
    if (FExpected != exStep)
        return;
    // The sinks may still owe the step: the graph is sought before it plays.
    FExpected = exNothing;
    FStepLost = true;
    if (FPending && FPending->request == 0)
        pendingToDecoder();
}

quint64 TFrameStepper::decodeFor(qint64 target)
{
    if (!FDecoder.isOpen())
        return 0;
    // A span on its way that holds the target brings it.
    if (FSpan.request && target >= FSpan.from - FFrame / 2 && target < FSpan.to - FFrame / 2)
        return FSpan.request;
    const qint64 n = spanLength();
    qint64 from = target;
    qint64 to = target + std::min<qint64>(n, kForwardSpan) * FFrame;
    if (FKnown && target < FShownStart) {
        // Going back: the span reaching the pictures kept, or one that ends
        // with the target when that is too far.
        qint64 run = FShownStart;
        FCache.runStart(FShownStart, run);
        to = target >= run - n * FFrame ? run : target + FFrame;
        from = to - n * FFrame;
    }
    return decodeSpan(target, from, to, false);
}

quint64 TFrameStepper::decodeSpan(qint64 target, qint64 from, qint64 to, bool filling)
{
    GstCaps* compact = keptCaps();
    const quint64 request =
        compact ? FDecoder.decode(target, std::max<qint64>(from, 0), to, FFrame, compact) : 0;
    gst_clear_caps(&compact);
    FSpan = request ? TSpan{request, from, to, filling} : TSpan{};
    return request;
}

void TFrameStepper::fillBack()
{
    if (!FDecoder.isOpen() || FPlaying || !FKnown || FSpan.request)
        return;
    qint64 run = FShownStart;
    FCache.runStart(FShownStart, run);
    const qint64 n = spanLength();
    // The file's first picture is kept, a span of pictures waits behind the
    // one shown, or the last span brought nothing.
    if (run < FFrame / 2 || FShownStart - run >= n * FFrame || run == FStuckAt)
        return;
    // From the group of the picture just before those kept, and over the
    // first two of them: the graph's next picture, decoded ahead, may push the
    // earliest one out meanwhile.
    FFilledFrom = run;
    decodeSpan(run - FFrame / 2, run - n * FFrame, std::min(run + 2 * FFrame, FShownStart), true);
}

GstCaps* TFrameStepper::keptCaps() const
{
    if (!FOutputCaps || gst_caps_is_empty(FOutputCaps) || gst_caps_is_any(FOutputCaps))
        return nullptr;
    // At the size shown, in 4:2:0: less than half the bytes of the screen's
    // own form, so that a span is as long again, and converted when shown.
    // The decoder's own colours are kept: the renderer's colorimetry is that of
    // its screen form.
    GstCaps* caps = gst_caps_copy(FOutputCaps);
    for (guint i = 0; i < gst_caps_get_size(caps); ++i)
        gst_structure_remove_fields(gst_caps_get_structure(caps, i), "colorimetry", "chroma-site", nullptr);
    gst_caps_set_simple(caps, "format", G_TYPE_STRING, "I420", nullptr);
    return caps;
}

qint64 TFrameStepper::spanLength() const
{
    GstVideoInfo info;
    QSize size;
    if (FOutputCaps && gst_video_info_from_caps(&info, FOutputCaps))
        size = QSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
    else
        size = FRenderer->nativeSize();
    const qint64 bytes = std::max<qint64>(qint64(size.width()) * size.height() * 3 / 2, 1);
    const qint64 room = FCache.budget() / bytes - TFrameCache::kKeptAhead - 1;
    return std::clamp<qint64>(room / kSpansInBudget, kFewestInSpan, kMostInSpan);
}

void TFrameStepper::forgetOldSize()
{
    GstCaps* caps = FRenderer->outputCaps();
    if (FOutputCaps && caps && !gst_caps_is_equal(caps, FOutputCaps)) {
        // Pictures converted for another size are not those the renderer
        // would show now.
        dropHeld();
        FDecoder.cancel();
        FSpan = {};
        FCache.clear();
    }
    gst_caps_replace(&FOutputCaps, caps);
    gst_clear_caps(&caps);
}

void TFrameStepper::onKept(quint64 request, qint64 start, qint64 end)
{
    if (!FPending || FPending->request != request || FPending->target < start || FPending->target >= end)
        return;
    showPendingKept();
}

void TFrameStepper::onFinished(quint64 request, bool complete)
{
    if (request != FSpan.request)
        return;
    const TSpan done = std::exchange(FSpan, {});
    if (done.filling) {
        qint64 run = FShownStart;
        if (!complete || !FCache.runStart(FShownStart, run) || run >= FFilledFrom)
            FStuckAt = FFilledFrom;
    }
    if (FPending && FPending->request == request) {
        // Its span is decoded without it: past the end of the file.
        showPendingKept();
        return;
    }
    fillBack();
}

void TFrameStepper::pendingToDecoder()
{
    const qint64 target = FPending->target;
    FPending.reset();
    if (const quint64 request = decodeFor(target))
        FPending = TPending{target, request};
    else
        emit unavailable(target);
}

void TFrameStepper::showPendingKept()
{
    const qint64 target = FPending->target;
    FPending.reset();
    if (showKept(target))
        emit shown(target);
    else
        emit unavailable(target);
}

void TFrameStepper::dropHeld()
{
    if (FHeld)
        gst_sample_unref(FHeld);
    FHeld = nullptr;
}
