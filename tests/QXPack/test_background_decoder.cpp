/*
 * Tests the background decoder filling a frame cache from a 640 x 360 clip with ten-second groups
 * of pictures, scaled to 320 x 180 BGRx. Each decode() returns a nonzero request id; the decoder
 * emits pictureKept per picture stored and finished with the id and a success flag. The second
 * test gives the cache a budget of five pictures and an anchor, so that requests far from the
 * anchor wait for room and are replaced by newer ones.
 */
#include "MediaClips.h"
#include "TestSupport.h"
#include "uBackgroundDecoder.h"
#include "uFrameCache.h"
#include "uGrapheMan.h"

#include <QSignalSpy>

#include <gst/video/video.h>

namespace {

// One frame at 25 fps is 400000 units, so one unit is 100 ns.
constexpr qint64 kFrame = 400000; // 25 fps

qint64 at(double seconds)
{
    // Rounded rather than truncated: 14.98 s times the units per second can fall a hair below the
    // exact frame start in floating point.
    return static_cast<qint64>(seconds * kUnitsPerSecond + 0.5);
}

// A ten-second group of pictures at 25 fps, decoded by the plain H.264
// decoder into pictures of 320 x 180.
class BackgroundDecoder : public ::testing::Test {
protected:
    void SetUp() override
    {
        initMediaGraph();
        clip = MediaClips::longGopMp4(20, QStringLiteral("640x360"), 10);
        ASSERT_FALSE(clip.isEmpty());
        factory = gst_element_factory_find("avdec_h264");
        ASSERT_NE(factory, nullptr);
        // Half the clip's size in each direction, so the decoder scales every picture it keeps.
        caps = gst_caps_from_string("video/x-raw,format=BGRx,width=320,height=180");
    }

    void TearDown() override
    {
        if (factory)
            gst_object_unref(factory);
        // Clears to null as well, so a SetUp that stopped before making the caps is handled.
        gst_clear_caps(&caps);
    }

    // The pictures of [from, to) are kept, each in the caps asked for.
    void expectKept(const TFrameCache& cache, qint64 from, qint64 to)
    {
        // start must equal each frame start exactly: kept pictures are aligned to their frames.
        for (qint64 position = from; position < to; position += kFrame) {
            qint64 start = 0;
            qint64 end = 0;
            GstSample* picture = cache.find(position, start, end);
            ASSERT_NE(picture, nullptr) << position;
            EXPECT_EQ(start, position);
            EXPECT_TRUE(gst_caps_is_subset(gst_sample_get_caps(picture), caps)) << position;
            gst_sample_unref(picture);
        }
    }

    QString clip;
    GstElementFactory* factory = nullptr;
    GstCaps* caps = nullptr;
};

} // namespace

TEST_F(BackgroundDecoder, KeepsTheSpanAskedForFromItsGroupOfPictures)
{
    TFrameCache cache;
    TBackgroundDecoder decoder(cache);
    QSignalSpy finished(&decoder, &TBackgroundDecoder::finished);
    QSignalSpy kept(&decoder, &TBackgroundDecoder::pictureKept);
    decoder.open(clip, factory);

    const struct {
        const char* name;
        qint64 target, from, to;
        // What is kept: a span reaching before the group's keyframe starts there.
        qint64 first;
    } spans[] = {
        {"mid-way into a group", at(14.98), at(14.2), at(15.0), at(14.2)},
        {"across a keyframe", at(10.2), at(9.6), at(10.4), at(10.0)},
        {"the file's start", 0, 0, at(0.2), 0},
    };
    // The count is (to − first)/kFrame: 14.2 to 15.0 gives 20 pictures; across the keyframe at
    // 10.0 only 10.0 to 10.4, 10 pictures, since 9.6 to 10.0 belongs to the previous group; 0 to
    // 0.2 gives 5.
    for (const auto& s : spans) {
        cache.clear();
        finished.clear();
        kept.clear();
        const quint64 request = decoder.decode(s.target, s.from, s.to, kFrame, caps);
        ASSERT_NE(request, 0u);
        ASSERT_TRUE(pumpUntil([&] { return !finished.isEmpty(); }, 30000)) << s.name;
        EXPECT_EQ(finished.takeFirst(), (QList<QVariant>{request, true})) << s.name;
        EXPECT_EQ(cache.count(), (s.to - s.first) / kFrame) << s.name;
        EXPECT_EQ(kept.size(), cache.count()) << s.name;
        expectKept(cache, s.first, s.to);
        qint64 start = 0;
        // The run ending at the last picture reaches back to the first: nothing in between is
        // missing.
        EXPECT_TRUE(cache.runStart(s.to - 1, start));
        EXPECT_EQ(start, s.first) << s.name;
    }
}

// Pictures nearer the position shown fill the cache: a span farther away
// waits for room, gives way to a new request while waiting (and says nothing
// more), and goes on once the anchor has moved to it.
TEST_F(BackgroundDecoder, WaitsForRoomAndGivesWayToTheNextRequest)
{
    GstVideoInfo info;
    gst_video_info_from_caps(&info, caps);
    // Room for five pictures; the anchor at 20 s with five pictures from 16.0 to 16.2 fills it.
    TFrameCache cache(static_cast<qsizetype>(GST_VIDEO_INFO_SIZE(&info)) * 5);
    cache.setAnchor(at(20));
    for (int n = 0; n < 5; ++n) {
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
        cache.insert(buffer, caps, at(16) + n * kFrame, at(16) + (n + 1) * kFrame);
        gst_buffer_unref(buffer);
    }
    TBackgroundDecoder decoder(cache);
    QSignalSpy finished(&decoder, &TBackgroundDecoder::finished);
    QSignalSpy kept(&decoder, &TBackgroundDecoder::pictureKept);
    decoder.open(clip, factory);

    // 14.2 to 15.0 lies farther from the anchor than every kept picture, so it waits for room.
    const quint64 waiting = decoder.decode(at(14.98), at(14.2), at(15.0), kFrame, caps);
    // Only pumps events for 300 ms before the second request.
    ASSERT_TRUE(pumpUntil([&] { return false; }, 300) || true);
    // 16.2 to 16.4 is nearer the anchor than the pictures kept, so its five pictures take their
    // room.
    const quint64 nearer = decoder.decode(at(16.38), at(16.2), at(16.4), kFrame, caps);
    ASSERT_TRUE(pumpUntil([&] { return !finished.isEmpty(); }, 30000));
    EXPECT_EQ(finished.takeFirst(), (QList<QVariant>{nearer, true}));
    expectKept(cache, at(16.2), at(16.4));
    for (const QList<QVariant>& k : std::as_const(kept))
        EXPECT_NE(k.at(0).toULongLong(), waiting) << "nothing farther than every kept picture is kept";

    const quint64 moved = decoder.decode(at(14.98), at(14.2), at(15.0), kFrame, caps);
    // Once the anchor moves to 15.0, only the five nearest it, 14.8 to 15.0, fit the budget; one
    // finished signal comes, for the new request.
    cache.setAnchor(at(15.0));
    ASSERT_TRUE(pumpUntil([&] { return !finished.isEmpty(); }, 30000));
    EXPECT_EQ(finished.takeFirst(), (QList<QVariant>{moved, true}));
    expectKept(cache, at(14.8), at(15.0));
    EXPECT_EQ(cache.count(), 5);
    EXPECT_TRUE(finished.isEmpty());
}
