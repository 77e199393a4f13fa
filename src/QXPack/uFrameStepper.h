#pragma once

#include "uBackgroundDecoder.h"
#include "uFrameCache.h"
#include "uFrameConverter.h"
#include "uFrameTap.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <gst/gst.h>

#include <optional>

class TQXVideoRenderer;

// Frame steps that answer without a new seek of the paused graph. A step
// shows, in this order: the graph's next picture, decoded ahead and held back
// by the renderer (forward); a picture kept in the frame cache, from decoding
// on the way to a sought position or from the background decoder; or, once it
// is decoded, the graph's picture after a frame step of its sinks (forward)
// or a span of pictures decoded in the background. Whatever it shows is the
// frame a frame-accurate seek to the same position shows, and the same picture
// to the bit but for those of the background decoder shown scaled (kept at the
// size shown in 4:2:0, they are scaled before their colours are converted);
// when none of these can, the caller seeks.
//
// While the user goes back, the background decoder keeps decoding the span
// before the pictures kept, so that the next pictures are there before they
// are asked for. When the user stops, settle lets the graph seek to the
// picture shown, so that it holds it at full size again.
//
// The graph's video and audio sinks step together: the graph stays in step
// with itself and plays from where it stands without a seek.
//
// Threads: the user-interface thread; attach and detach run while the file's
// graph is built or torn down, with navigation suspended.
class TFrameStepper : public QObject {
    Q_OBJECT
public:
    enum TShow {
        // The picture is shown.
        shShown,
        // It is on its way: shown() follows (or unavailable()), unless
        // another show, a seek or playing replaces it.
        shPending,
        // Not without a seek: nothing was shown.
        shSeek,
    };

    explicit TFrameStepper(QObject* parent = nullptr);
    ~TFrameStepper() override;

    // The graph's video decoder and renderers; the file is read again by the
    // background decoder. The audio renderer may be none.
    bool attach(const QString& file, GstElement* videoDecoder, TQXVideoRenderer* renderer, GstElement* audioRenderer);
    void detach();
    bool attached() const { return !FRenderer.isNull(); }

    // The graph is about to be sought to the position: the pictures kept make
    // way for those decoded on the way there, and the graph's own pictures are
    // shown again.
    void seeking(qint64 position);
    // The graph stands where it was sought to (or paused); when it has its
    // picture (settled), it decodes its next one ahead.
    void sought(bool settled);
    // While playing nothing is kept, decoded ahead or in the background.
    void setPlaying(bool playing);

    // Shows the picture at target (100 ns) in the paused graph; frameTime is
    // the time per frame, graphSettled tells that the graph has its picture.
    // Asked again for the target on its way, it changes nothing.
    TShow show(qint64 target, qint64 frameTime, bool graphSettled);
    bool pending() const { return FPending.has_value(); }
    // Forgets the picture on its way.
    void cancelPending();

    // The graph stands neither at the picture shown nor at the one after it,
    // or its sinks owe a step: it must be sought before it plays.
    bool needsSeekBeforePlay();
    // The picture shown is not the graph's: true when the caller is to seek
    // the graph to it now, without waiting; the picture the seek brings is
    // the same and becomes the one shown.
    bool settle();

    const TFrameCache& cache() const { return FCache; }
    // The last picture shown is not painted yet.
    bool pictureWaiting() const;

signals:
    // The picture a show left on its way is shown.
    void shown(qint64 target);
    // The picture a show left on its way cannot be shown without a seek.
    void unavailable(qint64 target);

private:
    struct TPending {
        qint64 target = 0;
        // The background request that brings it; 0: the graph's next picture.
        quint64 request = 0;
    };
    // The span the background decoder is decoding.
    struct TSpan {
        quint64 request = 0;
        qint64 from = 0;
        qint64 to = 0;
        // It goes back from the pictures kept.
        bool filling = false;
    };
    enum TExpected { exNothing, exStep, exSettle };

    void letGo();
    bool showHeld(qint64 target);
    bool showKept(qint64 target);
    void shownAt(qint64 start, qint64 end);
    bool graphAt(qint64 position) const;
    void stepGraph(int count);
    void decodeAhead();
    void heldArrived();
    // The graph did not bring the pictures of its step in time.
    void stepLost();
    // The request that brings the target, 0 when there is none.
    quint64 decodeFor(qint64 target);
    quint64 decodeSpan(qint64 target, qint64 from, qint64 to, bool filling);
    void fillBack();
    // The form the background decoder keeps its pictures in; none when the
    // renderer has not said yet.
    GstCaps* keptCaps() const;
    // Pictures in a span: those of the size shown that fit in a share of the budget.
    qint64 spanLength() const;
    void forgetOldSize();
    // The picture on its way is asked of the background decoder instead, or
    // shown from the cache now; either or unavailable.
    void pendingToDecoder();
    void showPendingKept();
    void onKept(quint64 request, qint64 start, qint64 end);
    void onFinished(quint64 request, bool complete);
    void dropHeld();

    TFrameCache FCache;
    TFrameTap FTap{FCache};
    TFrameConverter FConverter;
    TBackgroundDecoder FDecoder{FCache};
    // The renderer goes with the video manager, which may go first.
    QPointer<TQXVideoRenderer> FRenderer;
    GstElement* FAudio = nullptr;
    bool FPlaying = false;
    qint64 FFrame = 1;
    GstCaps* FOutputCaps = nullptr;

    // The picture on screen, when this stepper put it there or knows it to be
    // the graph's.
    bool FKnown = false;
    qint64 FShownStart = 0;
    qint64 FShownEnd = 0;
    std::optional<TPending> FPending;

    // The graph's last picture, held back by the renderer, and what the graph
    // was last asked to do.
    GstSample* FHeld = nullptr;
    qint64 FHeldStart = 0;
    qint64 FHeldEnd = 0;
    TExpected FExpected = exNothing;
    bool FStepLost = false;
    qint64 FStepFrom = 0;
    int FStepRounds = 0;
    QTimer FStepWatch;

    TSpan FSpan;
    // Where the pictures kept began when the last filling span was asked
    // for, and a run start from which filling brought nothing.
    qint64 FFilledFrom = -1;
    qint64 FStuckAt = -1;
};
