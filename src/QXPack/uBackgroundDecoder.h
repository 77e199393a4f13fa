#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <gst/gst.h>

#include <atomic>

class TFrameCache;

// A second, private decoding pipeline on the file being played: the file read
// again, a new element of the playback's video decoder, the renderer's
// conversion and an appsink, without a clock. Asked for a span of the file, it
// decodes from the keyframe before it and keeps the span's pictures in the
// frame cache, converted to the caps asked for: going back, the pictures
// before those kept are made while those are being shown.
//
// A span's pictures that do not fit wait for room (the cache's bounded
// rounds), so the pipeline goes on only as fast as pictures are shown.
//
// Threads: the public members run on the user-interface thread. The pipeline
// is built, sought and taken down on a thread of the decoder's own, so that a
// flush never holds the user-interface thread; pictures are decoded,
// converted and kept on its streaming threads, which emit the signals.
class TBackgroundDecoder : public QObject {
    Q_OBJECT
public:
    explicit TBackgroundDecoder(TFrameCache& cache, QObject* parent = nullptr);
    ~TBackgroundDecoder() override;

    // The file and the factory of the playback's video decoder; the pipeline
    // is built and prerolled in the background with the first request.
    void open(const QString& file, GstElementFactory* decoder);
    void close();
    bool isOpen() const { return FOpen; }

    // Decodes from the keyframe at or before target and keeps, converted to
    // caps, the pictures that start in [from, to) (100 ns; frame is the time
    // per frame, for rounding). Ends the request under way. Answers the
    // request's number, 0 when the decoder is not open.
    quint64 decode(qint64 target, qint64 from, qint64 to, qint64 frame, GstCaps* caps);
    // Ends the request under way; the pipeline stops, paused.
    void cancel();

signals:
    // A picture of the request is kept.
    void pictureKept(quint64 request, qint64 start, qint64 end);
    // The request has kept its span (to its end or the file's), or failed.
    // A request that another ended says nothing.
    void finished(quint64 request, bool complete);

private:
    struct TRequest {
        quint64 id = 0;
        qint64 from = 0;
        qint64 to = 0;
        qint64 frame = 0;
        // Its seek has flushed the pipeline: what comes next is its own.
        bool flushed = false;
        bool ended = false;
        GstSegment segment{};
    };

    // On the decoder's thread.
    void build(const QString& file, GstElementFactory* factory);
    void start(quint64 id, qint64 target, qint64 from, qint64 to, qint64 frame, GstCaps* caps);
    void rest(quint64 id);
    void takeDown();
    // On the streaming threads.
    static void padAdded(GstElement* parser, GstPad* pad, gpointer self);
    static GstPadProbeReturn onDecoded(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    static GstFlowReturn onSample(GstElement* sink, gpointer self);
    static GstBusSyncReply onBus(GstBus* bus, GstMessage* message, gpointer self);
    GstPadProbeReturn decoded(GstPadProbeInfo* info);
    void keep(GstSample* sample);
    void finish(quint64 id, bool complete);

    TFrameCache& FCache;
    QThread FThread;
    QObject* FContext = nullptr;
    bool FOpen = false;
    QString FFile;
    GstElementFactory* FFactory = nullptr;
    quint64 FCounter = 0;
    // The newest request; a picture of an older one is no longer wanted.
    std::atomic<quint64> FLatest{0};

    // The decoder's thread only.
    GstElement* FPipeline = nullptr;
    GstElement* FDecoder = nullptr;
    GstElement* FCaps = nullptr;

    // Shared with the streaming threads.
    std::atomic<bool> FBroken{false};
    QMutex FLock;
    TRequest FRequest;
};
