#pragma once

#include "uOrientation.h"

#include <QEvent>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QRect>
#include <QSize>

#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <memory>
#include <optional>

class QPainter;

// A decoded picture as the renderer's sink handed it over: the sample stays
// mapped for as long as the image over its memory lives, so painting reads the
// decoder's converted pixels without a copy.
class TVideoFrame {
public:
    // None when the sample holds no mappable BGRx or RGBA picture.
    static std::unique_ptr<TVideoFrame> map(GstSample* sample);
    ~TVideoFrame();
    TVideoFrame(const TVideoFrame&) = delete;
    TVideoFrame& operator=(const TVideoFrame&) = delete;

    const QImage& image() const { return FImage; }
    GstBuffer* buffer() const { return FFrame.buffer; }

private:
    TVideoFrame() = default;

    GstSample* FSample = nullptr;
    GstVideoFrame FFrame{};
    QImage FImage;
};

// The renderer "QX VideoWindow": a bin whose sink pad (pin 0) takes any raw
// video, converts it once (and scales it down to the size asked for) into
// BGRx, and ends in an appsink. The streaming thread keeps only the newest
// sample, the preroll one included, and signals it once until the
// user-interface thread has taken it. It also notes the orientation tag of
// the stream, which comes before the stream's first picture.
class TQXVideoRenderer : public QObject {
    Q_OBJECT
public:
    TQXVideoRenderer();
    ~TQXVideoRenderer() override;

    GstElement* element() const { return FBin; }
    // The waiting sample (the caller owns it), or none; the next one posts again.
    GstSample* takeNewest();
    // A picture waits to be painted.
    bool pictureWaiting() const;
    // Shows a picture that did not come through the pipeline (the renderer
    // takes the sample over), as if it had.
    void present(GstSample* sample);
    // Forgets the waiting sample.
    void clear();
    // While held, the pipeline's pictures are kept aside instead of shown,
    // each signalled by pipelineSampleHeld: the holder shows pictures of its
    // own (present) and the pipeline's when it wants them (takeHeld). Let go,
    // the pipeline's pictures are shown again.
    void holdPipeline(bool hold);
    // The pipeline's last picture kept aside (the caller owns it), or none.
    GstSample* takeHeld();
    // The size and pixel aspect of the video reaching the sink pad; empty before caps.
    QSize nativeSize() const;
    double pixelAspect() const;
    // The orientation the stream's tags give; none when they give none.
    std::optional<TOrientation> streamOrientation() const;
    // Pictures wider or taller than this are scaled down in the pipeline;
    // an empty size converts at the native size.
    void setScaleTarget(const QSize& size);
    // What the renderer converts its next picture to, as its caps filter asks
    // (the caller owns them), or none.
    GstCaps* outputCaps() const;

    // Frame steps of the paused pipeline: the sink lets count pictures go and
    // prerolls on the next one.
    bool stepFrames(int count);
    // The stream-time interval (100 ns) of the pipeline's last picture.
    bool pipelineFrame(qint64& start, qint64& end) const;

private:
    static GstFlowReturn onSample(GstElement* sink, gpointer self);
    static GstFlowReturn onPreroll(GstElement* sink, gpointer self);
    static GstPadProbeReturn onEvent(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    void keep(GstSample* sample);
    void post(GstSample* sample);

    GstElement* FBin = nullptr;
    GstElement* FCaps = nullptr;
    GstElement* FSink = nullptr;
    GstPad* FInput = nullptr;
    gulong FEventProbe = 0;
    mutable QMutex FLock;
    std::optional<TOrientation> FOrientation;
    GstSample* FNewest = nullptr;
    bool FPosted = false;
    bool FHolding = false;
    GstSample* FHeld = nullptr;
    bool FHasFrame = false;
    qint64 FFrameStart = 0;
    qint64 FFrameEnd = 0;
    bool FClosed = false;
    QSize FScaleTarget;

signals:
    // A sample waits, from the streaming thread: connect it queued.
    void sampleWaiting();
    // A picture of the pipeline was kept aside while held, from the streaming
    // thread: connect it queued.
    void pipelineSampleHeld();
};

// The mixer's output rectangle of the video stream, normalised to 0..1; left
// above right mirrors horizontally, top above bottom vertically.
struct TNormalizedRect {
    float left = 0;
    float top = 0;
    float right = 1;
    float bottom = 1;
    bool operator==(const TNormalizedRect&) const = default;
};

// The picture shown and the way it reaches the screen: the renderer's newest
// frame, turned by quarter turns to stand upright, scaled into a destination
// rectangle (by the renderer's conversion when smaller), mirrored through the
// output rectangle, letter-boxed on request, with an overlay layer laid over
// it. Everything after the turn sees the upright picture. Counts the frames
// painted.
//
// Threads: the user-interface thread, but for the frame count, which may be
// read and reset from any thread.
class TVideoPicture {
public:
    explicit TVideoPicture(TQXVideoRenderer& renderer);
    ~TVideoPicture();
    TVideoPicture(const TVideoPicture&) = delete;
    TVideoPicture& operator=(const TVideoPicture&) = delete;

    // Takes the renderer's waiting sample; true when it is a new picture to paint.
    bool take();
    // Forgets the picture.
    void clear();
    bool isEmpty() const { return !FFrame; }
    // The picture as it is painted, upright, before the flips and the layer;
    // null before the first.
    QImage image() const;

    // Clockwise quarter turns that make the decoded picture upright.
    void setTurn(int quarters);
    int turn() const { return FTurn; }
    // The native size of the upright picture, in pixels; and in the
    // proportions it is shown in (its pixels' aspect applied). Empty before caps.
    QSize uprightSize() const;
    QSize shownSize() const;

    // Where the picture is painted next: pictures larger than their place
    // there are made smaller by the renderer's conversion.
    void setDestination(const QRect& dest);
    void setOutputRect(const TNormalizedRect& rect) { FOutputRect = rect; }
    void setKeepAspect(bool keep);
    // The overlay, laid over the whole picture at that opacity; a null image for none.
    void setLayer(const QImage& layer, double opacity);

    // The picture, its letter-box bands and the layer inside dest.
    void paint(QPainter& painter, const QRect& dest);

    // Frames painted since the last reset.
    qint64 frames() const { return FFrames.load(); }
    void resetFrames() { FFrames = 0; }

private:
    bool sideways() const { return FTurn % 2 != 0; }
    QRect letterBox(const QRect& dest) const;
    void updateScaleTarget();
    const QImage& scaledLayer(const QSize& size);

    TQXVideoRenderer& FRenderer;
    std::unique_ptr<TVideoFrame> FFrame;
    // The picture last counted as painted: the preroll picture comes again when playing starts.
    GstBuffer* FLastPainted = nullptr;
    GstClockTime FLastPts = GST_CLOCK_TIME_NONE;
    std::atomic<qint64> FFrames{0};
    QSize FLastNative;
    int FTurn = 0;
    QRect FDestination;
    TNormalizedRect FOutputRect;
    bool FKeepAspect = false;
    QImage FLayer;
    QImage FScaledLayer;
    double FLayerOpacity = 1.0;
};

// The four bands between an outer and an inner rectangle, filled with a colour.
void fillBands(QPainter& painter, const QRect& outer, const QRect& inner, const QColor& color);
