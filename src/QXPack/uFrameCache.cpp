/*
 * Keeps decoded video pictures keyed by their start time in 100 ns units, within a byte budget,
 * and drops the least wanted ones when the budget is passed. How much a picture is wanted comes
 * from remoteness, its distance from the anchor that setAnchor moves. insert makes room at once,
 * while insertWaiting holds the caller in rounds on FRoom until room frees up; setAnchor, clear
 * and wake end a round early. All map and byte state is guarded by FLock, and samples are unreffed
 * only after it is released.
 */
#include "uFrameCache.h"

#include <gst/video/video.h>

#include <QDeadlineTimer>
#include <QList>

#include <algorithm>
#include <iterator>

namespace {

// Buffer times are in nanoseconds; the cache counts in 100 ns units.
constexpr qint64 kNanosPerUnit = 100;

// A buffer of a pool with a fixed number of buffers would hold the decoder
// back while it waits here.
bool fromBoundedPool(GstBuffer* buffer)
{
    if (!buffer->pool)
        return false;
    GstStructure* config = gst_buffer_pool_get_config(buffer->pool);
    guint minimum = 0;
    guint maximum = 0;
    gst_buffer_pool_config_get_params(config, nullptr, nullptr, &minimum, &maximum);
    gst_structure_free(config);
    // A pool maximum of 0 means no limit, so only a nonzero maximum counts as bounded.
    return maximum > 0;
}

bool inSystemMemory(GstCaps* caps)
{
    const GstCapsFeatures* features = gst_caps_get_features(caps, 0);
    // Caps with no features count as system memory.
    return !features || gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY);
}

} // namespace

// Maps the buffer's PTS to stream time and converts it to 100 ns units; fallbackDuration is
// already in those units. Example: PTS 5 s, segment start 4 s, segment time 10 s gives start
// 110,000,000; a 40 ms duration gives end 110,400,000.
bool streamInterval(const GstSegment& segment, GstBuffer* buffer, qint64 fallbackDuration, qint64& start, qint64& end)
{
    if (segment.format != GST_FORMAT_TIME || segment.rate <= 0 || !GST_BUFFER_PTS_IS_VALID(buffer))
        return false;
    const qint64 pts = static_cast<qint64>(GST_BUFFER_PTS(buffer));
    const qint64 duration = GST_BUFFER_DURATION_IS_VALID(buffer)
                                ? static_cast<qint64>(GST_BUFFER_DURATION(buffer)) / kNanosPerUnit
                                : fallbackDuration;
    if (duration <= 0)
        return false;
    const qint64 streamNs = pts - static_cast<qint64>(segment.start) + static_cast<qint64>(segment.time);
    start = streamNs / kNanosPerUnit;
    end = start + duration;
    return true;
}

TFrameCache::TFrameCache(qsizetype budget) : FBudget(budget) {}

TFrameCache::~TFrameCache()
{
    clear();
}

qint64 TFrameCache::remoteness(qint64 start) const
{
    // Far beyond any distance between two positions of a video.
    constexpr qint64 kPastTheKeptAhead = qint64(1) << 60;
    // Pictures at or before the anchor rank by how far back they lie.
    if (start <= FAnchor)
        return FAnchor - start;
    // Counts the kept pictures strictly between the anchor and start; from kKeptAhead of them
    // onward, the picture ranks behind every picture at or before the anchor.
    const auto ahead = std::distance(FFrames.upper_bound(FAnchor), FFrames.lower_bound(start));
    return ahead >= kKeptAhead ? kPastTheKeptAhead + (start - FAnchor) : start - FAnchor;
}

TFrameCache::TEntries::iterator TFrameCache::leastWanted()
{
    if (FFrames.empty())
        return FFrames.end();
    // Remoteness grows towards both ends.
    const auto first = FFrames.begin();
    const auto last = std::prev(FFrames.end());
    // On a tie the last picture is the one dropped.
    return remoteness(first->first) > remoteness(last->first) ? first : last;
}

void TFrameCache::release(TEntries::iterator entry, QList<GstSample*>& gone)
{
    FBytes -= entry->second.bytes;
    gone.append(entry->second.sample);
    FFrames.erase(entry);
}

void TFrameCache::insert(GstBuffer* buffer, GstCaps* caps, qint64 start, qint64 end)
{
    GstVideoInfo info;
    if (!buffer || !caps || end <= start || !inSystemMemory(caps) || !gst_video_info_from_caps(&info, caps))
        return;
    {
        QMutexLocker lock(&FLock);
        // A picture already kept at this start is not replaced; the check is made early to spare
        // the copy, and try_emplace checks again because the lock was let go in between.
        if (FFrames.count(start))
            return;
    }
    GstBuffer* kept = fromBoundedPool(buffer) ? gst_buffer_copy_deep(buffer) : gst_buffer_ref(buffer);
    GstSample* sample = gst_sample_new(kept, caps, nullptr, nullptr);
    gst_buffer_unref(kept);
    const auto bytes = static_cast<qsizetype>(GST_VIDEO_INFO_SIZE(&info));

    QList<GstSample*> gone;
    {
        QMutexLocker lock(&FLock);
        const auto [entry, added] = FFrames.try_emplace(start, TEntry{end, bytes, sample});
        if (added)
            FBytes += bytes;
        else
            gone.append(sample);
        // At least one picture stays, even one that alone passes the budget.
        while (FBytes > FBudget && FFrames.size() > 1)
            release(leastWanted(), gone);
    }
    for (GstSample* s : gone)
        gst_sample_unref(s);
}

bool TFrameCache::insertWaiting(GstSample* picture, qint64 start, qint64 end, const std::function<bool()>& cancelled)
{
    constexpr int kRoundMs = 100;
    constexpr int kLongestWaitMs = 60000;
    GstVideoInfo info;
    GstCaps* caps = picture ? gst_sample_get_caps(picture) : nullptr;
    if (!caps || end <= start || !gst_video_info_from_caps(&info, caps)) {
        if (picture)
            gst_sample_unref(picture);
        return false;
    }
    const auto bytes = static_cast<qsizetype>(GST_VIDEO_INFO_SIZE(&info));
    // A deep copy frees the decoder's pool buffer before the wait below.
    if (GstBuffer* buffer = gst_sample_get_buffer(picture); buffer && fromBoundedPool(buffer)) {
        GstBuffer* copy = gst_buffer_copy_deep(buffer);
        GstSample* own = gst_sample_new(copy, caps, gst_sample_get_segment(picture), nullptr);
        gst_buffer_unref(copy);
        gst_sample_unref(picture);
        picture = own;
    }
    QList<GstSample*> gone;
    bool kept = false;
    {
        QMutexLocker lock(&FLock);
        // Unlike insert, a picture kept at the same start is replaced.
        if (const auto same = FFrames.find(start); same != FFrames.end())
            release(same, gone);
        QDeadlineTimer deadline(kLongestWaitMs);
        while (true) {
            const qint64 mine = remoteness(start);
            // Only pictures more remote than this one are dropped; if that still leaves too little
            // room, the loop waits for pictures to be shown.
            for (auto victim = leastWanted(); FBytes + bytes > FBudget && victim != FFrames.end() &&
                                              remoteness(victim->first) > mine;
                 victim = leastWanted())
                release(victim, gone);
            if (FBytes + bytes <= FBudget) {
                FFrames[start] = {end, bytes, picture};
                FBytes += bytes;
                kept = true;
                break;
            }
            if (cancelled() || deadline.hasExpired())
                break;
            // The wait lets go of FLock, and each round lasts at most 100 ms, so cancelled is
            // polled even when nothing wakes the wait.
            FRoom.wait(&FLock, QDeadlineTimer(std::min<qint64>(kRoundMs, deadline.remainingTime())));
        }
    }
    // The caller's reference is used up whether or not the picture was kept.
    if (!kept)
        gone.append(picture);
    for (GstSample* s : gone)
        gst_sample_unref(s);
    return kept;
}

void TFrameCache::wake()
{
    QMutexLocker lock(&FLock);
    FRoom.wakeAll();
}

GstSample* TFrameCache::find(qint64 position, qint64& start, qint64& end) const
{
    QMutexLocker lock(&FLock);
    // Takes the last picture starting at or before position; it covers position only if position
    // comes before its end.
    auto it = FFrames.upper_bound(position);
    if (it == FFrames.begin())
        return nullptr;
    --it;
    if (position >= it->second.end)
        return nullptr;
    start = it->first;
    end = it->second.end;
    // The caller owns the returned reference.
    return gst_sample_ref(it->second.sample);
}

bool TFrameCache::runStart(qint64 position, qint64& start) const
{
    QMutexLocker lock(&FLock);
    auto it = FFrames.upper_bound(position);
    if (it == FFrames.begin() || position >= std::prev(it)->second.end)
        return false;
    // Walks back over adjoining pictures, and a gap of at least half the later picture's length
    // ends the run. Example: [0,400000), [400000,800000), [1000000,1400000) at 1200000 gives a gap
    // of 200000 ≥ 200000, so start is 1000000.
    for (--it; it != FFrames.begin(); --it) {
        const auto before = std::prev(it);
        const qint64 halfFrame = (it->second.end - it->first) / 2;
        if (it->first - before->second.end >= halfFrame)
            break;
    }
    start = it->first;
    return true;
}

void TFrameCache::setAnchor(qint64 position)
{
    QMutexLocker lock(&FLock);
    FAnchor = position;
    // A moved anchor changes every remoteness, so waiting inserters check again.
    FRoom.wakeAll();
}

void TFrameCache::clear()
{
    TEntries gone;
    {
        QMutexLocker lock(&FLock);
        // The swap lets the samples be unreffed outside the lock, and the waiters woken here find
        // the room.
        gone.swap(FFrames);
        FBytes = 0;
        FRoom.wakeAll();
    }
    for (auto& [start, entry] : gone)
        gst_sample_unref(entry.sample);
}

qsizetype TFrameCache::bytes() const
{
    QMutexLocker lock(&FLock);
    return FBytes;
}

int TFrameCache::count() const
{
    QMutexLocker lock(&FLock);
    return static_cast<int>(FFrames.size());
}
