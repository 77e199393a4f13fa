/*
 * Checks that the file graph builds a GStreamer pipeline for audio-and-video, video-only and
 * audio-only clips, refuses files its splitter cannot open, switches between the private and
 * registered filter sets, and passes preroll stream reports on to the navigation and audio
 * managers. A fixture owns a host widget, the three managers and a TFileGraph wired to them. Each
 * test builds through the graph, then reads the filters back through the navigation manager with
 * names(). The last two tests drive TBuildThread alone. They check that queued requests collapse
 * to the newest one, that each build is bracketed by its before and after calls, and that suspend
 * waits for a running build without running its user-interface calls.
 */
#include "MediaClips.h"
#include "TestSupport.h"
#include "uAudioMan.h"
#include "uBuildThread.h"
#include "uDecoders.h"
#include "uFileGraph.h"
#include "uPrivateLAV.h"
#include "uTimerNavMan.h"
#include "uvideoman.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <atomic>

namespace {

// Sorted names of the graph's current filters, so a comparison does not depend on the order the
// graph lists them; an empty graph gives an empty list.
QStringList names(TGrapheMan& graph)
{
    QStringList result;
    for (GstElement* element : graph.filters()) {
        result.append(QString::fromUtf8(GST_OBJECT_NAME(element)));
        // Each element from filters() is released once its name is copied, so no reference
        // outlives the call.
        gst_object_unref(element);
    }
    result.sort();
    return result;
}

// The player's managers and a file graph over them, with the built private set.
class FileGraphTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, registering the private LAV filters from the
    // LAV folder under the built private folder.
    static void SetUpTestSuite()
    {
        registerPrivateLAV(MediaClips::builtPrivateFolder() + QStringLiteral("LAV/"));
    }

    // Before each test the host becomes the video manager's 640 x 360 window and the graph is told
    // to pick the private filters, so every test starts from the private set.
    void SetUp() override
    {
        host.resize(640, 360);
        vidman.setWindow(&host);
        graph.usePrivateFilters();
    }

    // The filter records outlive the test; they must not go on naming its graph.
    void TearDown() override { graph.kill(); }

    QWidget host;
    TTimerNavman navman;
    TVideoMan vidman;
    TAudioMan audman;
    // Built from pointers to the managers above; member order makes them exist before the graph
    // and be destroyed after it.
    TFileGraph graph{&navman, &vidman, &audman};
};

} // namespace

// Builds four clips one after another on the same graph without killing it in between; the exact
// filter list after each build shows that a build replaces the previous filters.
TEST_F(FileGraphTest, BuildsEachKindOfFileAndTearsItDown)
{
    // Each case gives the clip, the result build must return, and the sorted filter names: no
    // video decoder or window for the audio-only clip, and no audio decoder or renderer for the
    // video-only one.
    const struct {
        QString clip;
        TBuildResult result;
        QStringList elements;
    } cases[] = {
        {MediaClips::h264AacMp4(), brOK,
         {QStringLiteral("Private LAV Audio Decoder"), QStringLiteral("Private LAV Splitter Source"),
          QStringLiteral("Private LAV Video Decoder"), QStringLiteral("QX Audio Notifier"),
          QStringLiteral("QX Audio Renderer"), QStringLiteral("QX Video Notifier"), QStringLiteral("QX VideoWindow")}},
        {MediaClips::h264AacMov(), brOK,
         {QStringLiteral("Private LAV Audio Decoder"), QStringLiteral("Private LAV Splitter Source"),
          QStringLiteral("Private LAV Video Decoder"), QStringLiteral("QX Audio Notifier"),
          QStringLiteral("QX Audio Renderer"), QStringLiteral("QX Video Notifier"), QStringLiteral("QX VideoWindow")}},
        {MediaClips::h264OnlyMp4(), brVideoOnly,
         {QStringLiteral("Private LAV Splitter Source"), QStringLiteral("Private LAV Video Decoder"),
          QStringLiteral("QX Video Notifier"), QStringLiteral("QX VideoWindow")}},
        {MediaClips::aacOnlyMp4(), brAudioOnly,
         {QStringLiteral("Private LAV Audio Decoder"), QStringLiteral("Private LAV Splitter Source"),
          QStringLiteral("QX Audio Notifier"), QStringLiteral("QX Audio Renderer")}},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.clip.isEmpty());
        EXPECT_EQ(graph.build(c.clip), c.result) << qPrintable(c.clip);
        // The navigation manager binds to names' TGrapheMan& parameter, so the filters listed are
        // the ones it navigates.
        EXPECT_EQ(names(navman), c.elements) << qPrintable(c.clip);
        // The video manager holds a filter graph exactly when the build found video: brOK and
        // brVideoOnly give one, brAudioOnly none.
        EXPECT_EQ(vidman.FilterGraph() != nullptr, c.result != brAudioOnly) << qPrintable(c.clip);
        // The graph prerolls to its first frame.
        ASSERT_TRUE(navman.pause());
        qint64 duration = 0;
        EXPECT_TRUE(navman.getDuration(duration)) << qPrintable(c.clip);
        // Every clip must last more than one second in the graph's units, and the cached duration
        // must equal what getDuration filled in.
        EXPECT_GT(duration, kUnitsPerSecond) << qPrintable(c.clip);
        EXPECT_EQ(navman.duration(), duration);
        // Stopped before the next case builds over it.
        navman.stop();
    }
    // kill reports success and leaves the graph with no filters at all.
    EXPECT_TRUE(graph.kill());
    EXPECT_TRUE(names(navman).isEmpty());
}

// A truncated file, an MP4 holding only text and a path that does not exist all give brError; a
// later good clip still builds, so a failed build leaves the graph usable.
TEST_F(FileGraphTest, FilesTheSplitterCannotOpenAreBuildErrors)
{
    const QString missing = QStringLiteral("/nonexistent/folder/clip.mp4");
    for (const QString& clip : {MediaClips::truncatedMp4(), MediaClips::textMp4(), missing})
        EXPECT_EQ(graph.build(clip), brError) << qPrintable(clip);
    // The next file still builds.
    EXPECT_EQ(graph.build(MediaClips::h264AacMp4()), brOK);
}

TEST_F(FileGraphTest, TheRegisteredSetPlaysTooAndTheChoiceCanGoBack)
{
    // The registered set's splitter has no Private prefix; the choice holds for later builds until
    // usePrivateFilters switches back.
    graph.donotusePrivateFilters();
    EXPECT_EQ(graph.build(MediaClips::h264AacMp4()), brOK);
    EXPECT_TRUE(names(navman).contains(QStringLiteral("LAV Splitter Source")));
    graph.usePrivateFilters();
    EXPECT_EQ(graph.build(MediaClips::h264AacMp4()), brOK);
    // After switching back, the rebuilt graph holds only the private splitter.
    const QStringList now = names(navman);
    EXPECT_FALSE(now.contains(QStringLiteral("LAV Splitter Source")));
    EXPECT_TRUE(now.contains(QStringLiteral("Private LAV Splitter Source")));
}

TEST_F(FileGraphTest, TheStreamReportsOfThePrerollReachTheNavigationAndTheAudioManager)
{
    ASSERT_EQ(graph.build(MediaClips::h264AacMp4()), brOK);
    // 400000 per frame is 25 frames a second in 100 ns units, and Fin, the start of the last
    // frame, is one frame before the end.
    EXPECT_EQ(navman.timeperframe(), 400000);
    EXPECT_EQ(navman.Fin(), navman.duration() - 400000);
    // The notifiers' own reports, handled later: the same time per frame, and the sound's format.
    EXPECT_TRUE(pumpUntil([this] { return audman.AudioDescription().SampleRate != 0; }, 5000));
    EXPECT_EQ(navman.timeperframe(), 400000);
    EXPECT_EQ(audman.AudioDescription().SampleRate, 48000);
    EXPECT_EQ(audman.AudioDescription().Channels, 1);
}

// OnBuild runs away from the user-interface thread, so the list it writes is guarded by a mutex;
// the before and after callbacks append to calls on the thread pumping events here.
TEST(BuildThread, BuildsTheNewestRequestBracketedOnTheUserInterfaceThread)
{
    TBuildThread thread;
    QStringList built;
    QStringList calls;
    std::atomic<bool> release{false};
    // Each build records one marker before it and another after it; the expected list only checks
    // that they alternate, one pair per build.
    thread.OnBefore = [&calls] { calls.append(QStringLiteral("3029")); };
    thread.OnAfter = [&calls, &thread] {
        calls.append(QStringLiteral("3027"));
        EXPECT_EQ(thread.BuildResult(), brOK);
    };
    QMutex builtLock;
    thread.OnBuild = [&](const QString& file) {
        {
            QMutexLocker hold(&builtLock);
            built.append(file);
        }
        // Holds the first build open until release is set, so the ten later requests arrive while
        // it runs.
        while (file == QStringLiteral("first") && !release)
            QThread::msleep(5);
        return brOK;
    };
    thread.request(QStringLiteral("first"));
    pumpUntil([&thread] { return thread.isBuilding(); });
    for (int i = 0; i < 10; ++i)
        thread.request(QStringLiteral("tile %1").arg(i));
    EXPECT_TRUE(thread.hasPending());
    release = true;
    // Two builds and four calls are expected: the first request and only the newest of the ten,
    // tile 9, each bracketed by its before and after call.
    pumpUntil([&] {
        QMutexLocker hold(&builtLock);
        return built.size() == 2 && calls.size() == 4;
    });
    EXPECT_EQ(built, (QStringList{QStringLiteral("first"), QStringLiteral("tile 9")}));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("3029"), QStringLiteral("3027"), QStringLiteral("3029"),
                                  QStringLiteral("3027")}));
}

TEST(BuildThread, SuspendWaitsForTheBuildWithoutRunningItsCalls)
{
    TBuildThread thread;
    std::atomic<bool> started{false};
    bool ranAfter = false;
    // Starts true, so the later check shows that runOnUi returned false rather than that it was
    // never reached.
    bool ranInside = true;
    thread.OnBuild = [&](const QString&) {
        started = true;
        QThread::msleep(100);
        // The sleep makes this call come while the test thread is blocked inside suspend.
        ranInside = thread.runOnUi([] {});
        return brOK;
    };
    thread.OnAfter = [&ranAfter] { ranAfter = true; };
    thread.request(QStringLiteral("clip"));
    // Spins until the build has begun, so suspend meets a running build.
    while (!started)
        QThread::msleep(1);
    // The user-interface thread blocks here; the build's calls to it are skipped.
    thread.suspend();
    EXPECT_FALSE(thread.isBuilding());
    EXPECT_FALSE(ranInside);
    // Delivers anything queued for the user-interface thread; OnAfter must still not have run.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ranAfter);
    thread.resume();
}
