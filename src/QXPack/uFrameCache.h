#pragma once

#include <QList>
#include <QMutex>
#include <QWaitCondition>
#include <QtGlobal>

#include <gst/gst.h>

#include <functional>
#include <map>

// The stream-time interval [start, end) of a buffer in a time segment, in
// 100 ns units. Unlike gst_segment_to_stream_time it also places buffers that
// start before the segment (a frame decoded on the way to a sought position).
// A buffer without a duration lasts fallbackDuration; false when the buffer
// has no timestamp, the segment is not in time or plays backwards, or no
// duration is known.
bool streamInterval(const GstSegment& segment, GstBuffer* buffer, qint64 fallbackDuration, qint64& start,
                    qint64& end);

// Decoded pictures around the position shown, each with its stream-time
// interval: those the playback decoder made on the way to a sought position,
// as it gave them, and those decoded in the background, kept at the size shown
// in 4:2:0 (a fraction of the size). Keeping them lets a step show a picture
// without decoding its group again.
//
// Memory is bounded by a budget in bytes (256 MB by default, whatever the
// size of the video: 82 decoded pictures of 1920 x 1080 in 4:2:0, 20 of
// 3840 x 2160, or about 345 kept for a 960 x 540 panel). Past it, the
// pictures after the anchor (the position shown) but for the few nearest go
// first, then those farthest from it.
//
// Threads: filled from streaming threads, read on the user-interface thread;
// every member takes the lock.
class TFrameCache {
public:
    static constexpr qsizetype kDefaultBudget = qsizetype(256) * 1024 * 1024;
    // Pictures just after the anchor that stay for steps forward.
    static constexpr int kKeptAhead = 8;

    explicit TFrameCache(qsizetype budget = kDefaultBudget);
    ~TFrameCache();
    TFrameCache(const TFrameCache&) = delete;
    TFrameCache& operator=(const TFrameCache&) = delete;

    // Keeps a picture of the playback decoder (a reference, or a copy when the
    // buffer belongs to a bounded pool the decoder needs back) unless one with
    // the same start is kept. Pictures in other memory than the system's are
    // not kept. Never waits: past the budget the least wanted picture goes,
    // which may be this one.
    void insert(GstBuffer* buffer, GstCaps* caps, qint64 start, qint64 end);
    // Keeps a picture decoded in the background (the cache takes the sample
    // over), replacing one with the same start. Only pictures wanted less
    // (farther from the anchor, or after it past the few kept ahead) make room
    // for it; while there are none it waits, in rounds, for the anchor to move
    // on, until cancelled answers true or a minute has passed. False when the
    // picture was not kept.
    bool insertWaiting(GstSample* picture, qint64 start, qint64 end, const std::function<bool()>& cancelled);
    // Wakes the inserts waiting for room, so that they ask cancelled again.
    void wake();

    // The picture shown at the position (start <= position < end) with its
    // interval; the caller owns the sample. None when it is not kept.
    GstSample* find(qint64 position, qint64& start, qint64& end) const;
    // The start of the earliest picture of the unbroken run of kept pictures
    // that reaches back from the one shown at the position; false when that
    // one is not kept. Pictures less than half a frame apart count as touching.
    bool runStart(qint64 position, qint64& start) const;
    // Where the pictures to keep are centred.
    void setAnchor(qint64 position);
    void clear();

    qsizetype budget() const { return FBudget; }
    qsizetype bytes() const;
    int count() const;

private:
    struct TEntry {
        qint64 end = 0;
        qsizetype bytes = 0;
        GstSample* sample = nullptr;
    };
    using TEntries = std::map<qint64, TEntry>;

    // The picture to let go first; none when the cache is empty.
    TEntries::iterator leastWanted();
    // How little a picture starting there is wanted: pictures after the anchor
    // past the few kept ahead come before any other.
    qint64 remoteness(qint64 start) const;
    void release(TEntries::iterator entry, QList<GstSample*>& gone);

    const qsizetype FBudget;
    mutable QMutex FLock;
    QWaitCondition FRoom;
    TEntries FFrames;
    qsizetype FBytes = 0;
    qint64 FAnchor = 0;
};
