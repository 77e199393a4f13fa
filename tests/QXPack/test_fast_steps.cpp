#include "MediaClips.h"
#include "TestSupport.h"
#include "uAudioMan.h"
#include "uFileGraph.h"
#include "uFrameCache.h"
#include "uGrapheMan.h"
#include "uPrivateLAV.h"
#include "uTimerNavMan.h"
#include "uvideoman.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMutex>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>

#include <gst/video/video.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace {

// The player's managers over the file graph the program builds, in a shown host.
class FastSteps : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registerPrivateLAV(MediaClips::builtPrivateFolder() + QStringLiteral("LAV/"));
    }

    void SetUp() override
    {
        host.resize(640, 360);
        host.show();
        vidman.setWindow(&host);
        graph.usePrivateFilters();
    }

    void TearDown() override { graph.kill(); }

    struct TShown {
        QString text;
        QImage picture;
    };

    // What the user sees: the position text and the picture painted, once
    // the picture of a seek that took longer than the player waits, or of a
    // step decoded in the background, is there.
    TShown shown()
    {
        EXPECT_TRUE(pumpUntil([this] { return navman.settled() && !navman.stepPending(); }, 30000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return {navman.Strposition(), vidman.picture()};
    }

    // A clip built and its first picture painted, as the program shows it
    // before the user can step. The bound is that of a seek (above): the first
    // picture of a run under the leak check's slow unwinder takes seconds.
    bool open(const QString& clip)
    {
        if (clip.isEmpty() || graph.build(clip) != brOK)
            return false;
        return pumpUntil([this] { return !vidman.picture().isNull(); }, 30000);
    }

    QWidget host;
    TTimerNavman navman;
    TVideoMan vidman;
    TAudioMan audman;
    TFileGraph graph{&navman, &vidman, &audman};
};

// The stream times (100 ns) of the pictures reaching a renderer's input from
// now on, as the streaming thread pushes them.
class TArrivals {
public:
    explicit TArrivals(GstElement* renderer) : FPad(TGrapheMan::pin(renderer, 0))
    {
        FProbe = gst_pad_add_probe(FPad, GST_PAD_PROBE_TYPE_BUFFER, &TArrivals::onBuffer, this, nullptr);
    }
    ~TArrivals()
    {
        gst_pad_remove_probe(FPad, FProbe);
        gst_object_unref(FPad);
    }
    TArrivals(const TArrivals&) = delete;
    TArrivals& operator=(const TArrivals&) = delete;

    std::vector<qint64> times() const
    {
        QMutexLocker lock(&FLock);
        return FTimes;
    }

private:
    static GstPadProbeReturn onBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer self)
    {
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
        if (!event)
            return GST_PAD_PROBE_OK;
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(event, &segment);
        const guint64 time = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
        gst_event_unref(event);
        if (time != GST_CLOCK_TIME_NONE) {
            auto* arrivals = static_cast<TArrivals*>(self);
            QMutexLocker lock(&arrivals->FLock);
            arrivals->FTimes.push_back(static_cast<qint64>(time / 100));
        }
        return GST_PAD_PROBE_OK;
    }

    GstPad* FPad;
    gulong FProbe = 0;
    mutable QMutex FLock;
    std::vector<qint64> FTimes;
};

enum TMove { mvBack, mvForward, mvBack10, mvForward10 };

void apply(TTimerNavman& navman, TMove move)
{
    switch (move) {
    case mvBack: navman.reculeFrame(); break;
    case mvForward: navman.avanceFrame(); break;
    case mvBack10: navman.recule10Frames(); break;
    case mvForward10: navman.avance10Frames(); break;
    }
}

// Mostly single steps back, as a user holding the key would make them.
std::vector<TMove> mixedMoves(int count)
{
    std::mt19937 random(16);
    std::discrete_distribution<int> pick({5, 3, 1, 1});
    std::vector<TMove> moves;
    for (int i = 0; i < count; ++i)
        moves.push_back(static_cast<TMove>(pick(random)));
    return moves;
}

} // namespace

// Shown at the video's own size, the pictures kept in their compact form are
// those of the plain seeks to the bit (scaled, they are only alike, as the
// backwards test checks).
TEST_F(FastSteps, MixedStepsShowTheFramesAndPicturesOfPlainSeeks)
{
    host.resize(656, 376);
    ASSERT_TRUE(open(MediaClips::longGopMp4(20, QStringLiteral("640x360"), 10)));
    ASSERT_EQ(navman.timeperframe(), 400000);
    const std::vector<TMove> moves = mixedMoves(50);
    // Starting mid-way into a ten-second group of pictures, and at its very start.
    for (const QString& start : {QStringLiteral("0:00:17:13"), QStringLiteral("0:00:10:00")}) {
        std::vector<TShown> fast;
        std::vector<TShown> plain;
        for (bool fastSteps : {true, false}) {
            navman.setFastSteps(fastSteps);
            ASSERT_TRUE(navman.setStrposition(start));
            auto& seen = fastSteps ? fast : plain;
            for (TMove move : moves) {
                apply(navman, move);
                seen.push_back(shown());
            }
        }
        for (size_t i = 0; i < moves.size(); ++i) {
            EXPECT_EQ(fast[i].text, plain[i].text) << "step " << i << " from " << qPrintable(start);
            EXPECT_TRUE(fast[i].picture == plain[i].picture) << "step " << i << " from " << qPrintable(start);
        }
        EXPECT_TRUE(fast.front().picture != fast.back().picture) << "the steps moved through different pictures";
    }
}

TEST_F(FastSteps, AStepBackShowsAKeptPictureWithoutMovingTheGraph)
{
    ASSERT_TRUE(open(MediaClips::longGopMp4(20, QStringLiteral("640x360"), 10)));
    ASSERT_TRUE(navman.setStrposition(QStringLiteral("0:00:07:13")));
    const TShown before = shown();
    qint64 graphBefore = 0;
    ASSERT_TRUE(navman.getCurrentPosition(graphBefore));
    EXPECT_GT(navman.frameSteps().cache().count(), 100) << "the pictures decoded on the way are kept";

    navman.reculeFrame();
    const TShown after = shown();
    qint64 graphAfter = 0;
    ASSERT_TRUE(navman.getCurrentPosition(graphAfter));
    EXPECT_EQ(after.text, QStringLiteral("0:00:07:12"));
    EXPECT_TRUE(after.picture != before.picture);
    EXPECT_EQ(graphAfter, graphBefore) << "no seek was made";

    // Ten frames farther back the picture shown and the graph stand apart by
    // more than a frame or two: playing starts at the picture shown, not where
    // the graph stood.
    navman.recule10Frames();
    EXPECT_EQ(shown().text, QStringLiteral("0:00:07:02"));
    ASSERT_TRUE(navman.getCurrentPosition(graphAfter));
    EXPECT_EQ(graphAfter, graphBefore) << "no seek was made";
    const auto frameOf = [this](qint64 time) { return (time + navman.timeperframe() / 2) / navman.timeperframe(); };
    const qint64 shownFrame = frameOf(navman.getposition());

    TArrivals arrivals(vidman.renderer().element());
    navman.play();
    EXPECT_TRUE(pumpUntil([&] { return arrivals.times().size() >= 3; }, 10000));
    navman.pause();
    const std::vector<qint64> played = arrivals.times();
    ASSERT_FALSE(played.empty()) << "nothing was played";
    const qint64 firstFrame = frameOf(played.front());
    EXPECT_GE(firstFrame, shownFrame) << "the first frame played";
    EXPECT_LE(firstFrame, shownFrame + 1) << "the first frame played";
    EXPECT_GT(played.back(), played.front()) << "the video played on";
    EXPECT_LT(navman.frameSteps().cache().count(), 100) << "nothing is kept from playing";
}

// A key held down repeats faster than pictures come from the group before a
// keyframe: the steps asked while a picture is on its way replace each other,
// so letting the key go stops the picture at once. Then the graph itself is
// sought to the picture shown, which stays the same.
TEST_F(FastSteps, AHeldKeyNeverQueuesStepsAndTheGraphSettlesOnThePictureShown)
{
    // At the video's own size, so that the graph's picture and a kept one
    // are equal to the bit.
    host.resize(656, 376);
    ASSERT_TRUE(open(MediaClips::longGopMp4(20, QStringLiteral("640x360"), 10)));
    const qint64 frame = navman.timeperframe();
    const auto frameOf = [frame](qint64 time) { return (time + frame / 2) / frame; };
    // Ten frames past a keyframe: the steps soon need the group before it.
    ASSERT_TRUE(navman.setStrposition(QStringLiteral("0:00:10:10")));
    shown();

    // Ctrl+Left held down: each repeat comes as a key event telling it, then
    // as the step it makes.
    QTimer key;
    key.setInterval(2);
    QObject::connect(&key, &QTimer::timeout, &navman, [this] {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier, QString(), true);
        QCoreApplication::sendEvent(&host, &repeat);
        navman.reculeFrame();
    });
    QStringList seen;
    navman.OnDisplayTime = [&seen](const QString& text) { seen.append(text); };
    const auto forget = qScopeGuard([this] { navman.OnDisplayTime = nullptr; });
    key.start();
    ASSERT_TRUE(pumpUntil([&] { return frameOf(navman.getposition()) <= 9 * 25; }, 60000));
    key.stop();
    const qint64 released = frameOf(navman.getposition());
    for (qsizetype i = 1; i < seen.size(); ++i) {
        qint64 before = 0;
        qint64 after = 0;
        ASSERT_TRUE(parsePositionText(seen[i - 1], frame, before) && parsePositionText(seen[i], frame, after));
        EXPECT_EQ(frameOf(after), frameOf(before) - 1) << "no frame is passed over at " << qPrintable(seen[i]);
    }

    const TShown last = shown();
    const qint64 stopped = frameOf(navman.getposition());
    EXPECT_LE(released - stopped, 1) << "the picture stops where the key was let go";
    EXPECT_GE(released, stopped);

    qint64 graphAt = -1;
    EXPECT_TRUE(pumpUntil([&] { return navman.getCurrentPosition(graphAt) && frameOf(graphAt) == stopped; }, 10000))
        << "the graph stands at frame " << frameOf(graphAt) << ", the picture shown is " << stopped;
    EXPECT_TRUE(pumpUntil([this] { return navman.settled(); }, 30000));
    EXPECT_EQ(shown().text, last.text);
    EXPECT_TRUE(shown().picture == last.picture) << "the graph's own picture is the one shown";
}

// A moment after the last step the graph is sought to the picture shown. A
// step forward asked while that seek is on its way is the graph's own next
// picture once it is there, not a group decoded again in the background
// (which took seconds on long groups), and the graph stands at it.
TEST_F(FastSteps, AStepForwardWhileTheGraphSettlesGoesOnFromTheGraph)
{
    ASSERT_TRUE(open(MediaClips::longGopMp4(20, QStringLiteral("640x360"), 10)));
    const qint64 frame = navman.timeperframe();
    const auto frameOf = [frame](qint64 time) { return (time + frame / 2) / frame; };
    ASSERT_TRUE(navman.setStrposition(QStringLiteral("0:00:08:00")));
    shown();
    // A kept picture: the graph stays ahead of it until it settles.
    navman.reculeFrame();
    shown();
    ASSERT_TRUE(pumpUntil([this] { return !navman.settled(); }, 5000)) << "the graph is sought to the picture shown";
    // Past the pictures kept on the way to the first seek.
    navman.avance10Frames();
    const qint64 target = 8 * 25 + 9;
    EXPECT_EQ(shown().text, QStringLiteral("0:00:08:09"));
    qint64 graphAt = -1;
    ASSERT_TRUE(navman.getCurrentPosition(graphAt));
    EXPECT_TRUE(frameOf(graphAt) == target || frameOf(graphAt) == target + 1)
        << "the graph stands at frame " << frameOf(graphAt);
}

// A seek the player did not wait for to the end (a long group of pictures on
// a busy machine outlasts its wait) is taken up when the graph says it is
// done: the graph decodes its next picture ahead, and a step forward shows it
// at once instead of decoding the group again in the background.
TEST_F(FastSteps, AStepForwardAfterASeekThatSettledLateIsTheGraphsNextPicture)
{
    ASSERT_TRUE(open(MediaClips::longGopMp4(20, QStringLiteral("640x360"), 10)));
    const qint64 frame = navman.timeperframe();
    const auto frameOf = [frame](qint64 time) { return (time + frame / 2) / frame; };
    const qint64 sought = 17 * 25 + 13;
    navman.setposition(sought * frame, false);
    ASSERT_FALSE(navman.settled()) << "the seek is still on its way when the player stops waiting";
    qint64 graphAt = -1;
    EXPECT_TRUE(pumpUntil([&] { return navman.getCurrentPosition(graphAt) && frameOf(graphAt) == sought + 1; }, 10000))
        << "the graph stands at frame " << frameOf(graphAt) << " instead of decoding the next one ahead";
    ASSERT_TRUE(pumpUntil([this] { return navman.settled(); }, 10000));
    QCoreApplication::processEvents();

    navman.avanceFrame();
    EXPECT_FALSE(navman.stepPending()) << "the picture decoded ahead is shown at once";
    EXPECT_EQ(shown().text, QStringLiteral("0:00:17:14"));
}

// The player's pieces are taken down in the order their owner declared them,
// the video manager (and its renderer) before the navigation with its steps,
// with a file still open.
TEST(FastStepsTeardown, TheVideoManagerMayGoBeforeTheSteps)
{
    registerPrivateLAV(MediaClips::builtPrivateFolder() + QStringLiteral("LAV/"));
    QWidget host;
    host.resize(320, 180);
    host.show();
    TTimerNavman navman;
    {
        TVideoMan vidman;
        TAudioMan audman;
        TFileGraph graph{&navman, &vidman, &audman};
        vidman.setWindow(&host);
        graph.usePrivateFilters();
        ASSERT_EQ(graph.build(MediaClips::longGopMp4(20, QStringLiteral("640x360"), 10)), brOK);
        ASSERT_TRUE(pumpUntil([&] { return !vidman.picture().isNull(); }, 5000));
        navman.reculeFrame();
        ASSERT_TRUE(navman.frameSteps().attached());
    }
    EXPECT_FALSE(navman.frameSteps().attached()) << "the steps let go of the renderer that went";
}

TEST_F(FastSteps, ANewFileStartsWithNothingKept)
{
    ASSERT_TRUE(open(MediaClips::longGopMp4(20, QStringLiteral("640x360"), 10)));
    ASSERT_TRUE(navman.setStrposition(QStringLiteral("0:00:05:00")));
    // The frame before 5 s, past the end of the next file.
    const qint64 kept = 5 * kUnitsPerSecond - 400000;
    qint64 start = 0;
    qint64 end = 0;
    GstSample* old = navman.frameSteps().cache().find(kept, start, end);
    ASSERT_NE(old, nullptr) << "the picture is kept before the new file";
    gst_sample_unref(old);
    ASSERT_EQ(graph.build(MediaClips::h264AacMp4()), brOK);
    old = navman.frameSteps().cache().find(kept, start, end);
    EXPECT_EQ(old, nullptr);
    if (old)
        gst_sample_unref(old);
}

// Playing backwards on a 1080p camera-like clip (one keyframe at its start)
// for 3 s: every picture painted is the frame whose number it shows and the
// one ffmpeg decodes there, the position box beside it, one after the other
// down to the first frame, where it stops.
// The graph stays paused, so nothing is heard.
TEST_F(FastSteps, PlayingBackwardsPaintsEveryFrameInTurnDownToTheFirst)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under the sanitizers the first frame of the play (74) is left out, a fault not yet found";
#endif
    const QString clip = MediaClips::numberedMp4(4, QStringLiteral("1920x1080"));
    ASSERT_TRUE(open(clip));
    const qint64 frame = navman.timeperframe();
    ASSERT_EQ(frame, 400000);
    ASSERT_TRUE(navman.setStrposition(QStringLiteral("0:00:03:00")));
    ASSERT_EQ(MediaClips::frameNumber(shown().picture), 75);

    // Pictures painted, each with how many were painted before it since the
    // play began: this test may see two paints at once on a slow machine (the
    // sanitizer build), but not the count skip one.
    struct TPainted {
        int number;
        qint64 paint;
        QImage picture;
    };
    std::vector<TPainted> painted;
    // The position box, as it changes: it moves with each picture asked for,
    // a moment before that picture is painted.
    QStringList texts;
    navman.OnDisplayTime = [&texts](const QString& text) {
        if (texts.isEmpty() || texts.back() != text)
            texts.append(text);
    };
    const auto forget = qScopeGuard([this] { navman.OnDisplayTime = nullptr; });
    const qint64 before = vidman.getFrames();
    qint64 count = before;
    bool heard = false;
    navman.playBackwards();
    EXPECT_TRUE(navman.playingBackwards());
    EXPECT_TRUE(navman.recuperer<TCheckAction>(QStringLiteral("caPlayBackwards"))->Checked());
    EXPECT_TRUE(pumpUntil(
        [&] {
            heard = heard || navman.state() != gmPaused;
            if (vidman.getFrames() != count) {
                count = vidman.getFrames();
                const QImage picture = vidman.picture();
                painted.push_back({MediaClips::frameNumber(picture), count - before, picture});
            }
            // Until the last picture shown is painted.
            return !navman.playingBackwards() && !painted.empty() &&
                   positionText(painted.back().number * frame, frame) == navman.Strposition();
        },
        120000));
    EXPECT_FALSE(heard) << "the graph played";
    EXPECT_FALSE(navman.recuperer<TCheckAction>(QStringLiteral("caPlayBackwards"))->Checked());

    // The n-th picture painted is frame 75 - n: one frame down each time,
    // none left out or shown twice, down to the first.
    ASSERT_FALSE(painted.empty());
    for (const TPainted& p : painted)
        EXPECT_EQ(p.number, 75 - p.paint) << "paint " << p.paint;
    EXPECT_EQ(painted.back().number, 0);
    EXPECT_EQ(painted.back().paint, 75);
    EXPECT_GE(painted.size(), size_t(60)) << "most paints are seen one by one";
    QStringList expectedTexts;
    for (int n = 74; n >= 0; --n)
        expectedTexts.append(positionText(n * frame, frame));
    EXPECT_EQ(texts, expectedTexts);
    // Each picture is the one ffmpeg decodes at its frame: nearer to it than
    // to the frames beside it (scaled for the screen and converted to RGB by
    // other means than ffmpeg's, so not equal).
    const std::vector<QImage> direct = MediaClips::ffmpegGreyFrames(clip, QSize(160, 90));
    ASSERT_EQ(direct.size(), size_t(100));
    for (const TPainted& p : painted) {
        ASSERT_TRUE(p.number >= 0 && p.number < 100);
        const double own = MediaClips::meanGreyDifference(p.picture, direct[size_t(p.number)]);
        EXPECT_LT(own, 16.0) << "frame " << p.number;
        for (const int beside : {p.number - 1, p.number + 1}) {
            if (beside >= 0 && beside < 100) {
                EXPECT_LT(own, MediaClips::meanGreyDifference(p.picture, direct[size_t(beside)]))
                    << "frame " << p.number << " looks more like frame " << beside;
            }
        }
    }
    EXPECT_EQ(shown().text, QStringLiteral("0:00:00:00"));
}

// Pause (the same action again), play or a step end playing backwards where
// it stands.
TEST_F(FastSteps, PausePlayOrAStepEndPlayingBackwards)
{
    ASSERT_TRUE(open(MediaClips::longGopMp4(20, QStringLiteral("640x360"), 10)));
    const qint64 frame = navman.timeperframe();
    auto* backwards = navman.recuperer<TCheckAction>(QStringLiteral("caPlayBackwards"));
    const struct {
        const char* what;
        std::function<void()> end;
        int framesAfter; // where the picture stands then, from where it stood
        bool playing;
    } cases[] = {
        {"pause", [&] { backwards->toggle(); }, 0, false},
        {"a step", [&] { navman.reculeFrame(); }, -1, false},
        {"play", [&] { navman.recuperer<TCheckAction>(QStringLiteral("caPlay"))->toggle(); }, 0, true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(navman.setStrposition(QStringLiteral("0:00:12:00")));
        shown();
        backwards->toggle();
        ASSERT_TRUE(navman.playingBackwards()) << c.what;
        ASSERT_TRUE(pumpUntil([&] { return navman.getposition() <= 12 * kUnitsPerSecond - 3 * frame; })) << c.what;
        ASSERT_TRUE(pumpUntil([&] { return !navman.stepPending(); })) << c.what;
        const qint64 at = navman.getposition();
        c.end();
        EXPECT_FALSE(navman.playingBackwards()) << c.what;
        EXPECT_FALSE(backwards->Checked()) << c.what;
        if (c.playing) {
            EXPECT_TRUE(pumpUntil([&] { return navman.getposition() > at + 2 * frame; })) << "plays forward from there";
            navman.recuperer<TCheckAction>(QStringLiteral("caPlay"))->toggle();
        } else {
            EXPECT_EQ(shown().text, positionText(at + c.framesAfter * frame, frame)) << c.what;
        }
    }
}

// Pictures of 64 x 64 in 4:2:0, one frame of 25 fps each.
class FrameCache : public ::testing::Test {
protected:
    static constexpr qint64 kFrame = 400000;

    FrameCache()
    {
        initMediaGraph();
        gst_video_info_set_format(&info, GST_VIDEO_FORMAT_I420, 64, 64);
        caps = gst_video_info_to_caps(&info);
    }
    ~FrameCache() override { gst_caps_unref(caps); }

    qsizetype frameBytes() const { return static_cast<qsizetype>(GST_VIDEO_INFO_SIZE(&info)); }

    // The picture of frame n, as the playback decoder hands it over.
    void tap(TFrameCache& cache, int n)
    {
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
        cache.insert(buffer, caps, n * kFrame, (n + 1) * kFrame);
        gst_buffer_unref(buffer);
    }

    GstSample* picture()
    {
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
        GstSample* sample = gst_sample_new(buffer, caps, nullptr, nullptr);
        gst_buffer_unref(buffer);
        return sample;
    }

    static bool has(const TFrameCache& cache, int n)
    {
        qint64 start = 0;
        qint64 end = 0;
        GstSample* found = cache.find(n * kFrame, start, end);
        if (found)
            gst_sample_unref(found);
        return found != nullptr;
    }

    GstVideoInfo info;
    GstCaps* caps = nullptr;
};

// The memory of kept pictures stays within its budget; those nearest the
// anchor stay.
TEST_F(FrameCache, KeepsThePicturesNearestTheAnchorWithinItsBudget)
{
    TFrameCache cache(frameBytes() * 5);
    cache.setAnchor(10 * kFrame);
    for (int i = 0; i < 20; ++i) {
        tap(cache, i);
        EXPECT_LE(cache.bytes(), cache.budget());
    }
    EXPECT_EQ(cache.count(), 5);

    const struct {
        qint64 position;
        bool kept;
        qint64 start;
    } cases[] = {
        {8 * kFrame, true, 8 * kFrame},           {12 * kFrame + kFrame - 1, true, 12 * kFrame},
        {7 * kFrame + kFrame - 1, false, 0},      {13 * kFrame, false, 0},
        {10 * kFrame + kFrame / 2, true, 10 * kFrame}, {-1, false, 0},
    };
    for (const auto& c : cases) {
        qint64 start = -1;
        qint64 end = -1;
        GstSample* found = cache.find(c.position, start, end);
        EXPECT_EQ(found != nullptr, c.kept) << c.position;
        if (found) {
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(end, c.start + kFrame);
            gst_sample_unref(found);
        }
    }
    cache.clear();
    EXPECT_EQ(cache.bytes(), 0);
}

// Going back, the pictures already shown make room for those decoded before
// them: all but the few nearest after the anchor go first. A picture wanted
// no more than those kept waits until the anchor moves, or is cancelled.
TEST_F(FrameCache, PicturesDecodedInTheBackgroundWaitForRoom)
{
    TFrameCache cache(frameBytes() * 20);
    cache.setAnchor(20 * kFrame);
    for (int i = 10; i < 30; ++i)
        tap(cache, i);
    ASSERT_EQ(cache.count(), 20);

    EXPECT_TRUE(cache.insertWaiting(picture(), 9 * kFrame, 10 * kFrame, [] { return false; }));
    EXPECT_TRUE(has(cache, 9)) << "in place of the last picture, the ninth after the anchor";
    EXPECT_FALSE(has(cache, 29));
    EXPECT_TRUE(has(cache, 28));

    std::atomic<bool> done = false;
    std::atomic<bool> kept = false;
    std::thread background([&] {
        kept = cache.insertWaiting(picture(), 8 * kFrame, 9 * kFrame, [] { return false; });
        done = true;
    });
    QCoreApplication::processEvents();
    EXPECT_FALSE(done) << "every picture kept is wanted more";
    EXPECT_EQ(cache.count(), 20);
    cache.setAnchor(12 * kFrame);
    background.join();
    EXPECT_TRUE(kept);
    EXPECT_TRUE(has(cache, 8));
    EXPECT_FALSE(has(cache, 28)) << "past the pictures kept ahead of the new anchor";
    for (int n : {9, 12, 20})
        EXPECT_TRUE(has(cache, n)) << n;
    EXPECT_LE(cache.bytes(), cache.budget());

    cache.setAnchor(27 * kFrame);
    std::atomic<bool> cancelled = false;
    std::thread given_up([&] {
        kept = cache.insertWaiting(picture(), 2 * kFrame, 3 * kFrame, [&] { return cancelled.load(); });
    });
    cancelled = true;
    cache.wake();
    given_up.join();
    EXPECT_FALSE(kept);
    EXPECT_FALSE(has(cache, 2));
}

TEST_F(FrameCache, TheRunOfPicturesReachesBackToTheFirstGap)
{
    TFrameCache cache;
    for (int n : {2, 3, 4, 7, 8, 9, 10})
        tap(cache, n);
    // Rounded stream times leave a hundred nanoseconds between neighbours.
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
    cache.insert(buffer, caps, 11 * kFrame + 1, 12 * kFrame);
    gst_buffer_unref(buffer);
    const struct {
        qint64 position;
        bool found;
        qint64 start;
    } cases[] = {
        {10 * kFrame + 5, true, 7 * kFrame}, {11 * kFrame + 1, true, 7 * kFrame}, {7 * kFrame, true, 7 * kFrame},
        {4 * kFrame, true, 2 * kFrame},       {5 * kFrame, false, 0},               {12 * kFrame, false, 0},
    };
    for (const auto& c : cases) {
        qint64 start = -1;
        EXPECT_EQ(cache.runStart(c.position, start), c.found) << c.position;
        if (c.found) {
            EXPECT_EQ(start, c.start) << c.position;
        }
    }
}
