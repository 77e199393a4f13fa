/*
 * Builds a bin that converts decoded video to BGRx, optionally scales it down, and hands the
 * pictures from an appsink to the user-interface side. The appsink callbacks call keep, which
 * records the frame's stream interval. keep then either parks the sample in FHeld while holding,
 * or posts it as FNewest. Posting emits sampleWaiting once until takeNewest clears FPosted. An
 * event probe on the converter's input tracks the stream's orientation tag. TVideoPicture maps the
 * newest sample with TVideoFrame, letterboxes, turns and paints it, and sets the renderer's scale
 * target from its destination. FLock guards every field the streaming threads share.
 */
#include "uVideoRenderer.h"

#include "uFrameCache.h"

#include <gst/app/gstappsink.h>

#include <QPainter>

#include <cmath>

namespace {

const char* const kRendererName = "QX VideoWindow";

GstCaps* rendererCaps(const QSize& size)
{
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
    if (!size.isEmpty())
        gst_caps_set_simple(caps, "width", G_TYPE_INT, size.width(), "height", G_TYPE_INT, size.height(), nullptr);
    return caps;
}

} // namespace

// Paints the parts of o outside i as up to four bands: full-height left and right strips, then top
// and bottom strips between them. Bands of no area are skipped. With o = 0,0 100x50 and i = 10,0
// 80x50, only x 0–10 and 90–100 are filled.
void fillBands(QPainter& p, const QRect& o, const QRect& i, const QColor& color)
{
    const auto band = [&](int l, int t, int r, int b) {
        if (r > l && b > t)
            p.fillRect(QRect(l, t, r - l, b - t), color);
    };
    const int oR = o.x() + o.width(), oB = o.y() + o.height();
    const int iR = i.x() + i.width(), iB = i.y() + i.height();
    band(o.x(), o.y(), i.x(), oB);
    band(iR, o.y(), oR, oB);
    band(i.x(), o.y(), iR, i.y());
    band(i.x(), iB, iR, oB);
}

// ---------------------------------------------------------------------------

std::unique_ptr<TVideoFrame> TVideoFrame::map(GstSample* sample)
{
    GstCaps* caps = sample ? gst_sample_get_caps(sample) : nullptr;
    GstBuffer* buffer = sample ? gst_sample_get_buffer(sample) : nullptr;
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return nullptr;
    const GstVideoFormat format = GST_VIDEO_INFO_FORMAT(&info);
    // Only BGRx and RGBA are accepted; they are wrapped as RGB32 and RGBA8888.
    if (format != GST_VIDEO_FORMAT_BGRx && format != GST_VIDEO_FORMAT_RGBA)
        return nullptr;
    std::unique_ptr<TVideoFrame> frame(new TVideoFrame);
    // A failed map destroys the frame before FSample is set, so the destructor neither unmaps nor
    // unrefs.
    if (!gst_video_frame_map(&frame->FFrame, &info, buffer, GST_MAP_READ))
        return nullptr;
    frame->FSample = gst_sample_ref(sample);
    // The QImage wraps the mapped plane without copying. It is valid only while the frame stays
    // mapped and the sample referenced.
    frame->FImage = QImage(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame->FFrame, 0)),
                           GST_VIDEO_FRAME_WIDTH(&frame->FFrame), GST_VIDEO_FRAME_HEIGHT(&frame->FFrame),
                           GST_VIDEO_FRAME_PLANE_STRIDE(&frame->FFrame, 0),
                           format == GST_VIDEO_FORMAT_BGRx ? QImage::Format_RGB32 : QImage::Format_RGBA8888);
    return frame;
}

TVideoFrame::~TVideoFrame()
{
    // The image goes first because it points into the memory unmapped next.
    FImage = QImage();
    if (FSample) {
        gst_video_frame_unmap(&FFrame);
        gst_sample_unref(FSample);
    }
}

// ---------------------------------------------------------------------------

TQXVideoRenderer::TQXVideoRenderer()
{
    FBin = gst_bin_new(kRendererName);
    // The renderer holds the bin's only owning reference.
    gst_object_ref_sink(FBin);
    GstElement* convert = gst_element_factory_make("videoconvertscale", nullptr);
    FCaps = gst_element_factory_make("capsfilter", nullptr);
    FSink = gst_element_factory_make("appsink", nullptr);
    // If any element cannot be made, every one that was made is released, and FCaps and FSink
    // become null. stepFrames, outputCaps and setScaleTarget then do nothing.
    if (!convert || !FCaps || !FSink) {
        for (GstElement* e : {convert, FCaps, FSink})
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        FCaps = FSink = nullptr;
        return;
    }
    GstCaps* caps = rendererCaps({});
    g_object_set(FCaps, "caps", caps, nullptr);
    gst_caps_unref(caps);
    // One queued buffer with drop on, so an older picture waiting in the sink is replaced by the
    // newer one.
    g_object_set(FSink, "sync", TRUE, "max-buffers", 1u, "drop", TRUE, "enable-last-sample", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(FBin), convert, FCaps, FSink, nullptr);
    gst_element_link_many(convert, FCaps, FSink, nullptr);
    FInput = gst_element_get_static_pad(convert, "sink");
    // The converter's input becomes the bin's "sink" pad, which nativeSize and pixelAspect read.
    gst_element_add_pad(FBin, gst_ghost_pad_new("sink", FInput));
    FEventProbe = gst_pad_add_probe(FInput, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onEvent, this, nullptr);

    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* sink, gpointer self) { return onSample(GST_ELEMENT(sink), self); };
    callbacks.new_preroll = [](GstAppSink* sink, gpointer self) { return onPreroll(GST_ELEMENT(sink), self); };
    gst_app_sink_set_callbacks(GST_APP_SINK(FSink), &callbacks, this, nullptr);
}

TQXVideoRenderer::~TQXVideoRenderer()
{
    {
        QMutexLocker lock(&FLock);
        // Once FClosed is set, a sample posted by a late callback no longer emits sampleWaiting.
        FClosed = true;
    }
    // Null stops the streaming threads before the callbacks' context goes.
    gst_element_set_state(FBin, GST_STATE_NULL);
    if (FSink) {
        GstAppSinkCallbacks none{};
        gst_app_sink_set_callbacks(GST_APP_SINK(FSink), &none, nullptr, nullptr);
    }
    if (FInput) {
        gst_pad_remove_probe(FInput, FEventProbe);
        gst_object_unref(FInput);
    }
    // clear releases FNewest, and holdPipeline(false) releases FHeld.
    clear();
    holdPipeline(false);
    gst_object_unref(FBin);
}

GstFlowReturn TQXVideoRenderer::onSample(GstElement* sink, gpointer self)
{
    // The pulled sample's reference passes to keep. A missing sample is not an error.
    if (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink)))
        static_cast<TQXVideoRenderer*>(self)->keep(sample);
    return GST_FLOW_OK;
}

GstFlowReturn TQXVideoRenderer::onPreroll(GstElement* sink, gpointer self)
{
    if (GstSample* sample = gst_app_sink_pull_preroll(GST_APP_SINK(sink)))
        static_cast<TQXVideoRenderer*>(self)->keep(sample);
    return GST_FLOW_OK;
}

GstPadProbeReturn TQXVideoRenderer::onEvent(GstPad*, GstPadProbeInfo* info, gpointer self)
{
    auto* renderer = static_cast<TQXVideoRenderer*>(self);
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    // A new stream forgets the previous orientation. A tag sets it only when orientationOfTag
    // recognises the text, so an unknown tag keeps the current one. Every event passes on.
    if (GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START) {
        QMutexLocker lock(&renderer->FLock);
        renderer->FOrientation.reset();
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_TAG) {
        GstTagList* tags = nullptr;
        gst_event_parse_tag(event, &tags);
        gchar* tag = nullptr;
        if (tags && gst_tag_list_get_string(tags, GST_TAG_IMAGE_ORIENTATION, &tag)) {
            const std::optional<TOrientation> orientation = orientationOfTag(tag);
            g_free(tag);
            if (orientation) {
                QMutexLocker lock(&renderer->FLock);
                renderer->FOrientation = orientation;
            }
        }
    }
    return GST_PAD_PROBE_OK;
}

std::optional<TOrientation> TQXVideoRenderer::streamOrientation() const
{
    QMutexLocker lock(&FLock);
    return FOrientation;
}

void TQXVideoRenderer::keep(GstSample* sample)
{
    qint64 start = 0;
    qint64 end = 0;
    const GstSegment* segment = gst_sample_get_segment(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    // placed is false without a segment or buffer, or when streamInterval fails; FHasFrame then
    // tells pipelineFrame there is no interval.
    const bool placed = segment && buffer && streamInterval(*segment, buffer, 0, start, end);
    GstSample* replaced = nullptr;
    bool held = false;
    {
        QMutexLocker lock(&FLock);
        FHasFrame = placed;
        FFrameStart = start;
        FFrameEnd = end;
        // The sample's reference passes to FHeld or FNewest. The sample it replaces is released
        // after the lock is dropped.
        if (FHolding) {
            held = true;
            replaced = std::exchange(FHeld, sample);
        }
    }
    if (replaced)
        gst_sample_unref(replaced);
    if (held)
        emit pipelineSampleHeld();
    else
        post(sample);
}

void TQXVideoRenderer::holdPipeline(bool hold)
{
    GstSample* dropped = nullptr;
    {
        QMutexLocker lock(&FLock);
        FHolding = hold;
        // Turning the hold off releases any parked sample; turning it on parks nothing yet.
        if (!hold)
            dropped = std::exchange(FHeld, nullptr);
    }
    if (dropped)
        gst_sample_unref(dropped);
}

GstSample* TQXVideoRenderer::takeHeld()
{
    QMutexLocker lock(&FLock);
    // The caller owns the returned sample, or gets null.
    return std::exchange(FHeld, nullptr);
}

void TQXVideoRenderer::present(GstSample* sample)
{
    // Takes ownership of the sample; null is ignored.
    if (sample)
        post(sample);
}

void TQXVideoRenderer::post(GstSample* sample)
{
    GstSample* replaced = nullptr;
    bool signal = false;
    {
        QMutexLocker lock(&FLock);
        // Only the newest sample is kept. If three arrive before the interface takes one, the
        // first two are released, one signal is sent and the third is taken.
        replaced = std::exchange(FNewest, sample);
        signal = !FPosted && !FClosed;
        FPosted = FPosted || signal;
    }
    if (replaced)
        gst_sample_unref(replaced);
    if (signal)
        emit sampleWaiting();
}

bool TQXVideoRenderer::stepFrames(int count)
{
    // A step of count buffers at rate 1.0 with flush; false for a count of 0 or less, or without a
    // sink.
    return FSink && count > 0 &&
           gst_element_send_event(FSink, gst_event_new_step(GST_FORMAT_BUFFERS, static_cast<guint64>(count), 1.0,
                                                            TRUE, FALSE));
}

bool TQXVideoRenderer::pipelineFrame(qint64& start, qint64& end) const
{
    QMutexLocker lock(&FLock);
    start = FFrameStart;
    end = FFrameEnd;
    return FHasFrame;
}

GstCaps* TQXVideoRenderer::outputCaps() const
{
    GstCaps* caps = nullptr;
    // The caller must unref the returned caps; null without a caps filter.
    if (FCaps)
        g_object_get(FCaps, "caps", &caps, nullptr);
    return caps;
}

bool TQXVideoRenderer::pictureWaiting() const
{
    QMutexLocker lock(&FLock);
    return FNewest != nullptr;
}

GstSample* TQXVideoRenderer::takeNewest()
{
    QMutexLocker lock(&FLock);
    FPosted = false;
    return std::exchange(FNewest, nullptr);
}

void TQXVideoRenderer::clear()
{
    if (GstSample* sample = takeNewest())
        gst_sample_unref(sample);
}

QSize TQXVideoRenderer::nativeSize() const
{
    QSize size;
    GstPad* pad = gst_element_get_static_pad(FBin, "sink");
    // The size before any scaling, read from the caps negotiated on the bin's input; empty before
    // negotiation.
    GstCaps* caps = pad ? gst_pad_get_current_caps(pad) : nullptr;
    GstVideoInfo info;
    if (caps && gst_video_info_from_caps(&info, caps))
        size = QSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
    if (caps)
        gst_caps_unref(caps);
    if (pad)
        gst_object_unref(pad);
    return size;
}

double TQXVideoRenderer::pixelAspect() const
{
    // 1.0 unless the input caps carry a positive pixel aspect ratio.
    double aspect = 1.0;
    GstPad* pad = gst_element_get_static_pad(FBin, "sink");
    GstCaps* caps = pad ? gst_pad_get_current_caps(pad) : nullptr;
    GstVideoInfo info;
    if (caps && gst_video_info_from_caps(&info, caps) && GST_VIDEO_INFO_PAR_D(&info) > 0 &&
        GST_VIDEO_INFO_PAR_N(&info) > 0)
        aspect = double(GST_VIDEO_INFO_PAR_N(&info)) / GST_VIDEO_INFO_PAR_D(&info);
    if (caps)
        gst_caps_unref(caps);
    if (pad)
        gst_object_unref(pad);
    return aspect;
}

void TQXVideoRenderer::setScaleTarget(const QSize& size)
{
    // An unchanged size sets nothing again. An empty size leaves only the format in the caps.
    if (!FCaps || size == FScaleTarget)
        return;
    FScaleTarget = size;
    GstCaps* caps = rendererCaps(size);
    g_object_set(FCaps, "caps", caps, nullptr);
    gst_caps_unref(caps);
}

// ---------------------------------------------------------------------------

TVideoPicture::TVideoPicture(TQXVideoRenderer& renderer) : FRenderer(renderer) {}

TVideoPicture::~TVideoPicture() = default;

bool TVideoPicture::take()
{
    GstSample* sample = FRenderer.takeNewest();
    // With no new sample, or one that cannot be mapped, false is returned and the previous picture
    // stays.
    if (!sample)
        return false;
    std::unique_ptr<TVideoFrame> frame = TVideoFrame::map(sample);
    gst_sample_unref(sample);
    if (!frame)
        return false;
    FFrame = std::move(frame);
    // The first picture of a new size tells what the pipeline may scale it to.
    if (const QSize native = FRenderer.nativeSize(); native != FLastNative) {
        FLastNative = native;
        updateScaleTarget();
    }
    return true;
}

void TVideoPicture::clear()
{
    FFrame.reset();
}

void TVideoPicture::setDestination(const QRect& dest)
{
    FDestination = dest;
    updateScaleTarget();
}

void TVideoPicture::setKeepAspect(bool keep)
{
    FKeepAspect = keep;
    updateScaleTarget();
}

void TVideoPicture::setLayer(const QImage& layer, double opacity)
{
    FLayer = layer;
    FLayerOpacity = opacity;
    FScaledLayer = QImage();
}

void TVideoPicture::setTurn(int quarters)
{
    // Any count becomes 0–3: -1 gives 3, and 5 gives 1.
    FTurn = ((quarters % 4) + 4) % 4;
    updateScaleTarget();
}

QImage TVideoPicture::image() const
{
    if (!FFrame)
        return QImage();
    // Both branches give an image of its own, which outlives the mapped frame.
    return FTurn == 0 ? FFrame->image().copy() : FFrame->image().transformed(QTransform().rotate(90 * FTurn));
}

QSize TVideoPicture::uprightSize() const
{
    const QSize native = FRenderer.nativeSize();
    return sideways() ? native.transposed() : native;
}

QSize TVideoPicture::shownSize() const
{
    const QSize native = FRenderer.nativeSize();
    // The width is widened by the pixel aspect: 720x576 at 16/15 shows as 768x576.
    const QSize shown(static_cast<int>(std::lround(native.width() * FRenderer.pixelAspect())), native.height());
    return sideways() ? shown.transposed() : shown;
}

QRect TVideoPicture::letterBox(const QRect& dest) const
{
    const QSize shown = shownSize();
    if (shown.isEmpty() || dest.isEmpty())
        return dest;
    const double dw = shown.width();
    const double dh = shown.height();
    int w = dest.width();
    int h = dest.height();
    // The largest rectangle of the shown aspect, centred in dest. For 768x576 in 1920x1080,
    // 1920·576 > 1080·768, so w = 1440, x is offset by 240, and h stays 1080.
    if (dest.width() * dh > dest.height() * dw)
        w = static_cast<int>(std::lround(dest.height() * dw / dh));
    else
        h = static_cast<int>(std::lround(dest.width() * dh / dw));
    return QRect(dest.x() + (dest.width() - w) / 2, dest.y() + (dest.height() - h) / 2, w, h);
}

void TVideoPicture::updateScaleTarget()
{
    // Painting a picture at its own size is a plain copy: a picture larger than
    // its place is made smaller by the conversion that runs anyway. The
    // conversion works on the picture before it is turned.
    const QRect shownPlace = FKeepAspect ? letterBox(FDestination) : FDestination;
    const QSize place = sideways() ? shownPlace.size().transposed() : shownPlace.size();
    const QSize native = FRenderer.nativeSize();
    // Scales only when the place is smaller than the native size in one direction. A 960x540 place
    // for 1920x1080 sets that size, while a 2000x1200 place leaves the size open.
    const bool smaller = !native.isEmpty() && !place.isEmpty() &&
                         (place.width() < native.width() || place.height() < native.height());
    FRenderer.setScaleTarget(smaller ? place : QSize());
}

void TVideoPicture::paint(QPainter& painter, const QRect& dest)
{
    if (!FFrame || dest.isEmpty())
        return;
    const QImage& image = FFrame->image();
    QRect place = dest;
    // With the aspect kept, the bands outside the letterbox are painted black.
    if (FKeepAspect) {
        place = letterBox(dest);
        fillBands(painter, dest, place, Qt::black);
    }
    // From the picture's pixels to the unit square, turned upright, mirrored
    // by the output rectangle, then onto the place.
    static const QTransform turns[] = {QTransform(), QTransform(0, 1, -1, 0, 1, 0), QTransform(-1, 0, 0, -1, 1, 1),
                                       QTransform(0, -1, 1, 0, 0, 1)};
    const TNormalizedRect& o = FOutputRect;
    const QTransform toPlace = QTransform::fromScale(1.0 / image.width(), 1.0 / image.height()) * turns[FTurn] *
                               QTransform(o.right - o.left, 0, 0, o.bottom - o.top, o.left, o.top) *
                               QTransform::fromScale(place.width(), place.height()) *
                               QTransform::fromTranslate(place.x(), place.y());
    const QSize upright = sideways() ? image.size().transposed() : image.size();
    painter.save();
    painter.setClipRect(place);
    painter.setTransform(toPlace);
    // Smoothing is used only when the upright picture's size differs from its place.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, upright != place.size());
    painter.drawImage(0, 0, image);
    painter.restore();
    if (!FLayer.isNull()) {
        painter.save();
        // The layer is drawn over the picture at the place's size, with opacity held to 0–1.
        painter.setOpacity(std::clamp(FLayerOpacity, 0.0, 1.0));
        painter.drawImage(place.topLeft(), scaledLayer(place.size()));
        painter.restore();
    }
    const GstClockTime pts = GST_BUFFER_PTS(FFrame->buffer());
    // FFrames counts distinct pictures: repainting the same buffer with the same timestamp does
    // not count.
    if (FFrame->buffer() != FLastPainted || pts != FLastPts) {
        FLastPainted = FFrame->buffer();
        FLastPts = pts;
        ++FFrames;
    }
}

const QImage& TVideoPicture::scaledLayer(const QSize& size)
{
    // A layer already the right size is used as it is. Otherwise a scaled copy is cached until the
    // size changes or setLayer clears it.
    if (FLayer.size() == size)
        return FLayer;
    if (FScaledLayer.size() != size)
        FScaledLayer = FLayer.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return FScaledLayer;
}
