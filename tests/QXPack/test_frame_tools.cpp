/*
 * Tests the frame review tools: frame-number arithmetic and parsing, and the keyframe index read
 * from MP4 and QuickTime files, checked against ffprobe. Through a fixture that wires the file
 * graph, navigation bar, video manager and TFrameTools into a shown host, it also tests the frame
 * label, keyframe stepping and its overlay line, saving and copying frames, the commands and their
 * menu, and loop marks with looped play. Most tests open a generated clip whose pictures encode
 * their own frame number as grey levels. frameIn reads that number back from a shown or saved
 * picture, and TPictureLog reads it from each buffer reaching the renderer. Clips are made from
 * ffmpeg arguments through MediaClips, and an empty clip path stops a test.
 */
#include "MediaClips.h"
#include "TestSupport.h"
#include "uAudioMan.h"
#include "uFileGraph.h"
#include "uFrameGrab.h"
#include "uFrameNumber.h"
#include "uFrameTools.h"
#include "uKeyFrames.h"
#include "uNavBar.h"
#include "uPrivateLAV.h"
#include "uScriptAction.h"
#include "uTimerNavMan.h"
#include "uvideoman.h"

#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMutex>
#include <QSlider>
#include <QTest>
#include <QWidget>
#include <QtEndian>

#include <gst/video/video.h>

#include <functional>
#include <vector>

namespace {

// Time per frame at 25 frames a second: 10 000 000 units of 100 ns divided by 25.
constexpr qint64 kTpf25 = 400000;

// Four seconds at 25 frames a second whose pictures tell their frame number:
// the left half is grey by tens (luma 16 + 16 x tens), the right half by units
// (16 + 20 x units); H.264 at 640 x 360 with B-frames and a keyframe every ten frames.
QString countingClip()
{
    // Chroma fixed at 128 keeps the picture grey. -sc_threshold 0 stops scene changes from adding
    // keyframes, and -g 10 with -keyint_min 10 puts one on every tenth frame; the low -crf keeps
    // the grey levels readable. Frame 37 has left luma 16 + 16 x 3 = 64 and right luma 16 + 20 x 7
    // = 156.
    return MediaClips::make(QStringLiteral("counting_640x360.mp4"),
                            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("color=c=black:size=640x360:rate=25:duration=4"), QStringLiteral("-vf"),
                             QStringLiteral("geq=lum=if(lt(X\\,W/2)\\,16+16*trunc(N/10)\\,16+20*mod(N\\,10)):cb=128:cr=128"), QStringLiteral("-c:v"),
                             QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("medium"),
                             QStringLiteral("-crf"), QStringLiteral("12"), QStringLiteral("-bf"), QStringLiteral("2"),
                             QStringLiteral("-b_strategy"), QStringLiteral("0"),
                             QStringLiteral("-g"), QStringLiteral("10"), QStringLiteral("-keyint_min"),
                             QStringLiteral("10"), QStringLiteral("-sc_threshold"), QStringLiteral("0"),
                             QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}

// The keyframe times ffprobe reads from a clip (100 ns).
std::vector<qint64> ffprobeKeys(const QString& clip)
{
    // Lists each packet of the first video stream as pts_time,flags, one per line.
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                            QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                            QStringLiteral("packet=pts_time,flags"), QStringLiteral("-of"),
                                            QStringLiteral("csv=p=0"), clip});
    std::vector<qint64> keys;
    // If ffprobe cannot start or does not finish within 30 seconds, the list comes back empty and
    // the caller's size check fails.
    if (!probe.waitForFinished(30000))
        return keys;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        // Only packets whose flags begin with K are keyframes; seconds times 1e7 give 100 ns
        // units, so 0.4 s becomes 4 000 000.
        if (fields.size() >= 2 && fields[1].startsWith('K'))
            keys.push_back(qRound64(fields[0].toDouble() * 1e7));
    }
    // Sorted by time, because packets come in decoding order.
    std::sort(keys.begin(), keys.end());
    return keys;
}

QString encoded(const QString& name, const QString& source, const QStringList& codec)
{
    // A lavfi source as the input, followed by the caller's codec arguments.
    return MediaClips::make(name, QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source}
                                      + codec);
}

// The frame number a picture of the counting clip shows.
int frameIn(const QImage& picture)
{
    // A null picture gives -1, which matches no frame.
    if (picture.isNull())
        return -1;
    const auto luma = [&picture](int x) {
        // Samples the middle row; the green channel of a grey RGB pixel times 219 / 255 gives back
        // the luma above 16.
        return picture.pixelColor(x, picture.height() / 2).green() * 219.0 / 255.0;
    };
    // Tens are read a quarter across and units three quarters across, each in the middle of its
    // half. Frame 37 gives 48 / 16 = 3 on the left and 140 / 20 = 7 on the right, so 3 x 10 + 7 =
    // 37.
    return qRound(luma(picture.width() / 4) / 16) * 10 + qRound(luma(picture.width() * 3 / 4) / 20);
}

// The frame numbers of the counting clip's pictures reaching a renderer, in
// the order the streaming thread pushes them, read from their luma.
class TPictureLog {
public:
    // Takes the renderer's first pad and probes every buffer pushed into it; onBuffer runs on the
    // streaming thread with this log as its data.
    explicit TPictureLog(GstElement* renderer) : FPad(TGrapheMan::pin(renderer, 0))
    {
        FProbe = gst_pad_add_probe(FPad, GST_PAD_PROBE_TYPE_BUFFER, &TPictureLog::onBuffer, this, nullptr);
    }
    // Removes the probe before releasing the pad, so onBuffer is not called on a destroyed log.
    ~TPictureLog()
    {
        gst_pad_remove_probe(FPad, FProbe);
        gst_object_unref(FPad);
    }
    // Returns a copy taken under the lock, because the streaming thread may be appending at the
    // same time.
    std::vector<int> frames() const
    {
        const QMutexLocker lock(&FLock);
        return FFrames;
    }

private:
    // Buffers whose caps are missing or do not map as video pass through unlogged.
    static GstPadProbeReturn onBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer self)
    {
        GstCaps* caps = gst_pad_get_current_caps(pad);
        GstVideoInfo video;
        GstVideoFrame frame;
        if (caps && gst_video_info_from_caps(&video, caps)
            && gst_video_frame_map(&frame, &video, GST_PAD_PROBE_INFO_BUFFER(info), GST_MAP_READ)) {
            const auto luma = [&frame](int x) {
                const auto* row = static_cast<const guint8*>(GST_VIDEO_FRAME_COMP_DATA(&frame, 0))
                                  + GST_VIDEO_FRAME_COMP_STRIDE(&frame, 0) * (GST_VIDEO_FRAME_HEIGHT(&frame) / 2);
                // Plane 0 is the raw luma, so only the offset of 16 is removed, with no scaling as
                // for RGB in frameIn.
                return row[x * GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, 0)] - 16.0;
            };
            const int width = GST_VIDEO_FRAME_WIDTH(&frame);
            const int number = qRound(luma(width / 4) / 16) * 10 + qRound(luma(width * 3 / 4) / 20);
            gst_video_frame_unmap(&frame);
            auto* log = static_cast<TPictureLog*>(self);
            const QMutexLocker lock(&log->FLock);
            log->FFrames.push_back(number);
        }
        if (caps)
            gst_caps_unref(caps);
        // The buffer always passes on unchanged; the probe only reads it.
        return GST_PAD_PROBE_OK;
    }

    // Holds a reference to the watched pad, released in the destructor.
    GstPad* FPad;
    gulong FProbe = 0;
    // Mutable so that frames() can lock it in a const method.
    mutable QMutex FLock;
    std::vector<int> FFrames;
};

// The player's managers over the file graph the program builds, its bar and
// the tools, in a shown host.
class FrameTools : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerPrivateLAV(MediaClips::builtPrivateFolder() + QStringLiteral("LAV/")); }

    // The video widget is 400 x 300, smaller than the 640 x 360 clip, so a saved frame's size
    // shows whether it comes from the video or from the screen. The host is shown because tests
    // check whether the loop marks and the menu are visible.
    void SetUp() override
    {
        host.resize(800, 600);
        bar.setParent(&host);
        bar.setGeometry(0, 460, 394, 115);
        video.setParent(&host);
        video.setGeometry(0, 0, 400, 300);
        host.show();
        navman.setNavBar(&bar);
        vidman.setWindow(&video);
        tools.setNavBar(&bar);
        graph.usePrivateFilters();
    }

    void TearDown() override { graph.kill(); }

    // Accepts only full or video-only builds, hands the file to the tools and returns to the
    // start. It then waits up to 5000 until a picture is shown and the time per frame is more than
    // 1.
    bool open(const QString& clip)
    {
        if (clip.isEmpty())
            return false;
        const TBuildResult built = graph.build(clip);
        if (built != brOK && built != brVideoOnly)
            return false;
        tools.setVideo(clip);
        navman.reculeDebut();
        return pumpUntil([this] { return !vidman.picture().isNull() && navman.timeperframe() > 1; }, 5000);
    }

    // The seek or the step has shown its picture: a step may bring it later,
    // from a decoder in the background, and a step asked before that is let go.
    void settle()
    {
        // Waits up to 30000 for the seek to settle and for no step to be pending.
        EXPECT_TRUE(pumpUntil([this] { return navman.settled() && !navman.stepPending(); }, 30000));
    }

    // The picture once the seek has shown it.
    QImage picture()
    {
        settle();
        // Delivers posted events first, so a picture queued for the user-interface thread is the
        // one returned.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return vidman.picture();
    }

    // The saved picture of the frame shown, from a fresh folder.
    QImage saved(QString* path = nullptr)
    {
        // saveFrame returns the written path, or an empty one on failure, and then the image is
        // null.
        const QString written = tools.saveFrame();
        if (path)
            *path = written;
        return QImage(written);
    }

    QWidget host;
    QWidget video;
    TNavBar bar;
    TTimerNavman navman;
    TVideoMan vidman;
    TAudioMan audman;
    TFileGraph graph{&navman, &vidman, &audman};
    TFrameTools tools{&navman, &vidman};
    TempFolder exports;
    QString status;

    // Saves go to the test's temporary folder, and the last message the tools report is kept in
    // status.
    FrameTools()
    {
        tools.exportFolder = [this] { return exports.path(); };
        tools.setStatusText = [this](const QString& text) { status = text; };
    }
};

} // namespace

// frameOfPosition rounds to the nearest frame: 7 x 400000 + 199999 stays on frame 7, while 7 x
// 400000 + 200000 is frame 8. Negative positions and a zero time per frame give 0.
TEST(FrameNumbers, PositionsFramesAndTypedNumbers)
{
    const struct {
        qint64 position;
        qint64 tpf;
        qint64 frame;
    } positions[] = {
        {0, kTpf25, 0},           {kTpf25 * 7, kTpf25, 7}, {kTpf25 * 7 + kTpf25 / 2 - 1, kTpf25, 7},
        {kTpf25 * 7 + kTpf25 / 2, kTpf25, 8}, {-5, kTpf25, 0}, {kTpf25 * 9, 0, 0},
        // 29.97 frames a second: frame 1799 starts at 1799 x 333 666.7.
        {600266266, 333667, 1799},
    };
    // At 29.97 frames a second the time per frame rounds up to 333667, so 600266266 / 333667 is
    // 1798.998: truncation would give 1798, rounding gives 1799.
    for (const auto& p : positions)
        EXPECT_EQ(frameOfPosition(p.position, p.tpf), p.frame) << p.position << " at " << p.tpf;
    // Four seconds, 40 000 000 units, at 400000 a frame make 100 frames.
    EXPECT_EQ(frameCount(40000000, kTpf25), 100);
    EXPECT_EQ(positionOfFrame(1234, kTpf25), 1234 * kTpf25);
    EXPECT_EQ(frameNumberText(1234, 5000), QStringLiteral("1234 / 5000"));

    // Only a plain non-negative count, with spaces around it trimmed, is accepted; a time text, a
    // sign, letters, an empty text and a sixteen-digit number are refused. The frame is checked
    // only when the text is accepted.
    const struct {
        const char* text;
        bool plain;
        qint64 frame;
    } typed[] = {
        {"1234", true, 1234}, {" 7 ", true, 7}, {"0", true, 0}, {"0:00:01:00", false, 0}, {"-3", false, 0},
        {"", false, 0},       {"12a", false, 0}, {"1234567890123456", false, 0},
    };
    for (const auto& t : typed) {
        qint64 frame = -1;
        EXPECT_EQ(plainFrameNumber(QString::fromLatin1(t.text), frame), t.plain) << t.text;
        if (t.plain) {
            EXPECT_EQ(frame, t.frame) << t.text;
        }
    }
}

// Each move starts where the last ended, so the frames add up: 3, 13, 12 and 2. Then 0:00:01:05 is
// 25 + 5 = 30, 57 is typed, a second on is 57 + 25 = 82, and 11 back from 82 gives 71, across the
// keyframe at 80.
TEST_F(FrameTools, TheFrameNumberFollowsThePictureAndThePositionText)
{
    ASSERT_TRUE(open(countingClip()));
    ASSERT_EQ(navman.timeperframe(), kTpf25);
    EXPECT_EQ(tools.frameLabel()->accessibleName(), QStringLiteral("Frame number"));
    // The label sits left of the position box, not over it.
    EXPECT_LE(tools.frameLabel()->geometry().right(), bar.CurrentEdit->geometry().left());

    const struct {
        const char* what;
        std::function<void()> move;
        int frame;
    } moves[] = {
        {"the start", [] {}, 0},
        // Asked one after the other without waiting, as a macro does.
        {"three frames on", [this] { navman.avanceFrame(); navman.avanceFrame(); navman.avanceFrame(); }, 3},
        {"ten frames on", [this] { navman.avance10Frames(); }, 13},
        {"a frame back", [this] { navman.reculeFrame(); }, 12},
        {"ten frames back", [this] { navman.recule10Frames(); }, 2},
        {"a typed position", [this] { navman.setStrposition(QStringLiteral("0:00:01:05")); }, 30},
        {"a typed frame number", [this] { navman.setStrposition(QStringLiteral("57")); }, 57},
        {"a second on", [this] { navman.avanceSeconde(); }, 82},
        {"back across a keyframe", [this] { navman.recule10Frames(); navman.reculeFrame(); }, 71},
        {"the slider", [this] { navman.setKposition(512); }, 50},
    };
    // After each move, the decoded picture, the label over 100 frames and the position box must
    // all show the same frame.
    for (const auto& m : moves) {
        m.move();
        const QImage shown = picture();
        EXPECT_EQ(frameIn(shown), m.frame) << m.what;
        EXPECT_EQ(tools.frameLabel()->text(), frameNumberText(m.frame, 100)) << m.what;
        EXPECT_EQ(bar.CurrentEdit->text(), positionText(m.frame * kTpf25, kTpf25)) << m.what;
    }
}

// Typing 64 and Return in the position box is taken as a frame number, not a time, and shows frame
// 64.
TEST_F(FrameTools, ANumberTypedInThePositionBoxGoesToThatFrame)
{
    ASSERT_TRUE(open(countingClip()));
    bar.CurrentEdit->setFocus();
    bar.CurrentEdit->selectAll();
    QTest::keyClicks(bar.CurrentEdit, QStringLiteral("64"));
    QTest::keyClick(bar.CurrentEdit, Qt::Key_Return);
    EXPECT_EQ(frameIn(picture()), 64);
    EXPECT_EQ(tools.frameLabel()->text(), QStringLiteral("64 / 100"));
}

// The label is empty before any video and filled once one is open. It is empty again after the
// graph is killed and the tools get an empty path.
TEST_F(FrameTools, WithoutAVideoTheLabelIsEmpty)
{
    EXPECT_TRUE(tools.frameLabel()->text().isEmpty());
    ASSERT_TRUE(open(countingClip()));
    EXPECT_FALSE(tools.frameLabel()->text().isEmpty());
    graph.kill();
    tools.setVideo(QString());
    EXPECT_TRUE(tools.frameLabel()->text().isEmpty());
}

// Each clip's keyframe times must match ffprobe's in count and within 20 units, 2 µs, each; at
// least two keyframes are required, so an empty probe cannot pass.
TEST(KeyFrameIndex, TheSyncSamplesOfEachKindOfTrackAreFound)
{
    const QString testsrc = QStringLiteral("testsrc=size=160x120:rate=%1:duration=3");
    const QStringList x264{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                           QStringLiteral("medium"), QStringLiteral("-sc_threshold"), QStringLiteral("0"),
                           QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    const struct {
        const char* what;
        QString clip;
    } clips[] = {
        {"B-frames, a keyframe every ten frames", countingClip()},
        {"29.97 frames a second in QuickTime, B-frames",
         encoded(QStringLiteral("keys_2997.mov"), testsrc.arg(QStringLiteral("30000/1001")),
                 x264 + QStringList{QStringLiteral("-bf"), QStringLiteral("3"), QStringLiteral("-g"), QStringLiteral("15")})},
        {"no B-frames, a keyframe every seven frames",
         encoded(QStringLiteral("keys_24_nob.mp4"), testsrc.arg(24),
                 x264 + QStringList{QStringLiteral("-bf"), QStringLiteral("0"), QStringLiteral("-g"), QStringLiteral("7")})},
        {"intra-only pictures mark no sync samples",
         encoded(QStringLiteral("keys_mjpeg.mov"), testsrc.arg(25),
                 {QStringLiteral("-c:v"), QStringLiteral("mjpeg"), QStringLiteral("-q:v"), QStringLiteral("5")})},
        // Fragmented files keep their samples' flags in each fragment, not in the movie box.
        {"fragmented, a fragment per keyframe, B-frames",
         encoded(QStringLiteral("keys_fragmented.mp4"), testsrc.arg(25),
                 x264 + QStringList{QStringLiteral("-g"), QStringLiteral("10"), QStringLiteral("-movflags"),
                                    QStringLiteral("frag_keyframe+empty_moov+default_base_moof")})},
        {"fragmented every half second, keyframes inside fragments",
         encoded(QStringLiteral("keys_fragmented_by_time.mp4"), testsrc.arg(30),
                 x264 + QStringList{QStringLiteral("-bf"), QStringLiteral("0"), QStringLiteral("-g"), QStringLiteral("7"),
                                    QStringLiteral("-movflags"), QStringLiteral("empty_moov"),
                                    QStringLiteral("-frag_duration"), QStringLiteral("500000")})},
    };
    for (const auto& c : clips) {
        ASSERT_FALSE(c.clip.isEmpty()) << c.what;
        const std::vector<qint64> expected = ffprobeKeys(c.clip);
        const std::vector<qint64> found = keyFrameTimes(c.clip);
        ASSERT_GT(expected.size(), 1u) << c.what;
        ASSERT_EQ(found.size(), expected.size()) << c.what;
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR(found[i], expected[i], 20) << c.what << ", keyframe " << i;
    }
    // A damaged time table claiming four billion samples more is read no further than a long film.
    QFile counting(countingClip());
    ASSERT_TRUE(counting.open(QIODevice::ReadOnly));
    QByteArray damaged = counting.readAll();
    const qsizetype stts = damaged.indexOf("stts");
    ASSERT_GT(stts, 0);
    // indexOf finds the box type. After it come 4 bytes of version and flags and 4 of entry count,
    // so +12 is the first entry's sample count, here set to 0xFFFFFFFF. With the sync table still
    // there, the same keyframes must come back.
    qToBigEndian<quint32>(0xFFFFFFFF, damaged.data() + stts + 12);
    QBuffer damagedFile(&damaged);
    ASSERT_TRUE(damagedFile.open(QIODevice::ReadOnly));
    // The reader takes an open device as well as a path.
    EXPECT_EQ(keyFrameTimes(damagedFile), keyFrameTimes(countingClip()));
    // Without its sync table every one of those samples would be a keyframe.
    const qsizetype stss = damaged.indexOf("stss");
    ASSERT_GT(stss, 0);
    // With its type renamed to free, the box is skipped, so the file has no sync table and every
    // sample counts as a keyframe.
    damaged.replace(stss, 4, "free");
    // Closed and opened again so the buffer reads from its start.
    damagedFile.close();
    ASSERT_TRUE(damagedFile.open(QIODevice::ReadOnly));
    const std::vector<qint64> every = keyFrameTimes(damagedFile);
    // More than the 100 real frames shows the damaged count is followed, and fewer than five
    // million that it is bounded.
    EXPECT_GT(every.size(), 100u);
    EXPECT_LT(every.size(), 5'000'000u) << "no more keyframes than a long film holds";
    // A file with no video track, a truncated file and a missing path all give no keyframes.
    EXPECT_TRUE(keyFrameTimes(MediaClips::textMp4()).empty());
    EXPECT_TRUE(keyFrameTimes(MediaClips::truncatedMp4()).empty());
    EXPECT_TRUE(keyFrameTimes(QStringLiteral("/nonexistent.mp4")).empty());
}

// Keyframes sit at frames 0, 10 and 20, and a position counts as the frame it rounds to: half a
// frame before 10 is on keyframe 10, and 9 x 400000 + 199999 is still frame 9. Next and previous
// are strictly after and before that frame, with none past the last or before the first.
TEST(KeyFrameIndex, NextPreviousAndOnAKeyFrame)
{
    const std::vector<qint64> keys{0, 10 * kTpf25, 20 * kTpf25};
    const struct {
        qint64 frame;
        qint64 offset;
        std::optional<qint64> next;
        std::optional<qint64> previous;
        bool onKey;
    } cases[] = {
        {0, 0, 10, std::nullopt, true},  {5, 0, 10, 0, false},   {10, 0, 20, 0, true},
        {10, -kTpf25 / 2, 20, 0, true},  {9, kTpf25 / 2 - 1, 10, 0, false},
        {11, 0, 20, 10, false},          {20, 0, std::nullopt, 10, true}, {30, 0, std::nullopt, 20, false},
    };
    for (const auto& c : cases) {
        const qint64 position = c.frame * kTpf25 + c.offset;
        const auto inFrames = [](std::optional<qint64> time) {
            // Converts times back to frame numbers so the table can be written in frames.
            return time ? std::optional<qint64>(*time / kTpf25) : std::nullopt;
        };
        EXPECT_EQ(inFrames(nextKeyFrame(keys, position, kTpf25)), c.next) << "from " << position;
        EXPECT_EQ(inFrames(previousKeyFrame(keys, position, kTpf25)), c.previous) << "from " << position;
        EXPECT_EQ(isKeyFrame(keys, position, kTpf25), c.onKey) << "at " << position;
    }
}

TEST_F(FrameTools, KeyFrameStepsLandOnTheKeyFramesAndTheOverlaySaysSo)
{
    ASSERT_TRUE(open(countingClip()));
    // insertText turns the overlay on; the keyframe line stays off until the paused video is
    // moved.
    vidman.insertText();
    // Only moving through the paused video is reviewing it: a video just opened says nothing.
    EXPECT_FALSE(vidman.lignes[TFrameTools::kKeyFrameLine].fActive);
    const struct {
        const char* what;
        std::function<void()> move;
        int frame;
    } moves[] = {
        {"next from the start", [this] { tools.nrNextKeyFrame->doExecute(); }, 10},
        {"next again", [this] { tools.nrNextKeyFrame->doExecute(); }, 20},
        {"a frame on", [this] { navman.avanceFrame(); }, 21},
        {"previous from inside a group", [this] { tools.nrPreviousKeyFrame->doExecute(); }, 20},
        {"typed into the last group", [this] { navman.setStrposition(QStringLiteral("95")); }, 95},
        {"no keyframe after the last", [this] { tools.nrNextKeyFrame->doExecute(); }, 95},
        {"previous back into it", [this] { tools.nrPreviousKeyFrame->doExecute(); }, 90},
        {"previous across groups", [this] { tools.nrPreviousKeyFrame->doExecute(); }, 80},
        {"to the start", [this] { navman.reculeDebut(); }, 0},
        {"no keyframe before the first", [this] { tools.nrPreviousKeyFrame->doExecute(); }, 0},
    };
    for (const auto& m : moves) {
        m.move();
        EXPECT_EQ(frameIn(picture()), m.frame) << m.what;
        EXPECT_EQ(tools.frameLabel()->text(), frameNumberText(m.frame, 100)) << m.what;
        const Tligne& line = vidman.lignes[TFrameTools::kKeyFrameLine];
        // Every move shows the line, even one that stays put because there is no keyframe that
        // way.
        EXPECT_TRUE(line.fActive) << m.what;
        EXPECT_EQ(line.text, m.frame % 10 == 0 ? QStringLiteral("Key frame") : QStringLiteral("Not a key frame"))
            << m.what;
    }
    // The overlay shown is drawn again when the answer changes.
    const QImage onKey = vidman.textBitmap();
    // From keyframe 0 to frame 1 the line's text changes, so the overlay bitmap must differ.
    navman.avanceFrame();
    picture();
    EXPECT_TRUE(vidman.textBitmap() != onKey);
    // Played, it is watched, not reviewed: the line goes.
    navman.play();
    EXPECT_TRUE(pumpUntil([this] { return !vidman.lignes[TFrameTools::kKeyFrameLine].fActive; }, 5000));
    navman.pause();
}

TEST_F(FrameTools, SavedFramesHaveTheVideosOwnSizeUprightAndNeverReplaceAFile)
{
    ASSERT_TRUE(open(countingClip()));
    // 0:00:01:12 is frame 25 + 12 = 37.
    ASSERT_TRUE(navman.setStrposition(QStringLiteral("0:00:01:12")));
    ASSERT_EQ(frameIn(picture()), 37);
    ASSERT_LT(vidman.picture().width(), 640) << "the player shows the clip smaller than it is";

    QString first;
    const QImage frame = saved(&first);
    // The name is the clip's base name and the position, with its colons turned into dashes.
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("counting_640x360_0-00-01-12.png"));
    EXPECT_EQ(status, QStringLiteral("Frame saved as ") + first);
    EXPECT_EQ(frame.size(), QSize(640, 360));
    EXPECT_EQ(frameIn(frame), 37);
    EXPECT_EQ(frame.depth(), 32) << "8 bits a channel";

    QString second;
    saved(&second);
    // Saving the same frame again adds (2) to the name instead of overwriting the first file.
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("counting_640x360_0-00-01-12 (2).png"));
    EXPECT_EQ(QImage(first), frame) << "the first file is kept as it was";

    // Flipped as shown.
    vidman.caFlipHorizontal->_setcheck(true);
    vidman.caFlipVertical->_setcheck(true);
    // With both flips set, the saved picture is the first one turned both ways.
    EXPECT_EQ(saved(), frame.mirrored(true, true));
}

// Each clip is displayed with the rotation that matches its turn, so the saved frame is upright,
// 180 x 320 for the turned clips. It must be within a grey distance of 3 of what ffmpeg decodes
// for frame 5.
TEST_F(FrameTools, SavedFramesOfTurnedAndTenBitClipsAreThoseFfmpegDecodes)
{
    const struct {
        const char* what;
        QString clip;
        int quarters;
        QSize size;
    } clips[] = {
        {"turned a quarter clockwise", MediaClips::turnedMp4(90, false), 1, QSize(180, 320)},
        {"turned three quarters", MediaClips::turnedMp4(270, false), 3, QSize(180, 320)},
        {"10-bit 4:2:0",
         encoded(QStringLiteral("ten_bit.mp4"), QStringLiteral("testsrc=size=320x240:rate=25:duration=1"),
                 {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-profile:v"),
                  QStringLiteral("high10"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p10le")}),
         0, QSize(320, 240)},
    };
    for (const auto& c : clips) {
        ASSERT_TRUE(open(c.clip)) << c.what;
        vidman.setRotation(c.quarters * 90);
        navman.setStrposition(QStringLiteral("5"));
        picture();
        const QImage frame = saved();
        EXPECT_EQ(frame.size(), c.size) << c.what;
        EXPECT_LT(MediaClips::greyDistance(frame, MediaClips::ffmpegFrame(c.clip, 5)), 3.0) << c.what;
        // Reset so the next clip starts unturned, because the video manager is shared across the
        // loop.
        vidman.setRotation(0);
    }
}

// A folder that does not exist and a path that is a plain file both make saveFrame return empty
// with the message. Afterwards the temporary folder holds only that file, and the missing folder
// was not created.
TEST_F(FrameTools, AFolderThatCannotBeWrittenGetsAMessageAndNoFile)
{
    ASSERT_TRUE(open(countingClip()));
    const QString file = exports.write(QStringLiteral("not_a_folder"));
    for (const QString& folder : {exports.file(QStringLiteral("missing")), file}) {
        tools.exportFolder = [folder] { return folder; };
        status.clear();
        EXPECT_TRUE(tools.saveFrame().isEmpty()) << qPrintable(folder);
        EXPECT_EQ(status, QStringLiteral("Cannot save the frame: the folder \"") + folder
                              + QStringLiteral("\" cannot be written"));
    }
    EXPECT_EQ(QDir(exports.path()).entryList(QDir::Files), QStringList{QStringLiteral("not_a_folder")});
    EXPECT_FALSE(QFileInfo::exists(exports.file(QStringLiteral("missing"))));
}

TEST_F(FrameTools, CopyFramePutsTheSavedPictureOnTheClipboard)
{
    // Copy Frame puts the full 640 x 360 picture of frame 44 on the clipboard, not the smaller one
    // shown.
    ASSERT_TRUE(open(countingClip()));
    ASSERT_TRUE(navman.setStrposition(QStringLiteral("44")));
    picture();
    tools.nrCopyFrame->doExecute();
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(640, 360));
    EXPECT_EQ(frameIn(copied), 44);
}

TEST_F(FrameTools, WithoutAVideoTheCommandsDoNothing)
{
    // Cleared first so an image left by an earlier test cannot pass the last check.
    QGuiApplication::clipboard()->clear();
    for (TCustomAbstractAction* action : tools.actions())
        action->doExecute();
    EXPECT_TRUE(status.isEmpty());
    EXPECT_TRUE(QDir(exports.path()).isEmpty());
    EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
}

// Action names start with na, and the macro line drops those two letters and adds a semicolon, so
// naSaveFrame gives SaveFrame;. The loop toggle writes its checked state instead.
TEST_F(FrameTools, TheCommandsAreTypedActionsWithTheirKeys)
{
    const struct {
        const char* name;
        const char* caption;
        QKeySequence key;
    } commands[] = {
        {"naNextKeyFrame", "Next Key Frame", QKeySequence(Qt::ALT | Qt::Key_Right)},
        {"naPreviousKeyFrame", "Previous Key Frame", QKeySequence(Qt::ALT | Qt::Key_Left)},
        {"naSaveFrame", "Save Frame", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"naCopyFrame", "Copy Frame", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
        {"naLoopIn", "Loop In", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)},
        {"naLoopOut", "Loop Out", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B)},
    };
    for (const auto& c : commands) {
        const TCustomAbstractAction* action = tools.recuperer(QString::fromLatin1(c.name));
        ASSERT_NE(action, nullptr) << c.name;
        EXPECT_EQ(action->Caption(), QString::fromLatin1(c.caption));
        EXPECT_EQ(action->ShortCut(), c.key) << c.name;
        EXPECT_FALSE(action->Hint().isEmpty()) << c.name;
        EXPECT_EQ(action->macroLine(), QString::fromLatin1(c.name).mid(2) + QLatin1Char(';'));
    }
    EXPECT_EQ(tools.crLoop->ShortCut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    EXPECT_EQ(tools.crLoop->Caption(), QStringLiteral("Loop"));
    tools.crLoop->setChecked(true);
    EXPECT_EQ(tools.crLoop->macroLine(), QStringLiteral("setLoop(True);"));
    tools.crLoop->setChecked(false);
}

TEST_F(FrameTools, TheReviewMenuOffersEveryCommandAndARightClickOnTheVideoOpensIt)
{
    QMenu* menu = tools.menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("Review"));
    QList<QAction*> entries = menu->actions();
    // Separators are dropped so that only the order of the commands is compared.
    entries.removeIf([](const QAction* a) { return a->isSeparator(); });
    const QList<QAction*> commands{tools.nrSaveFrame, tools.nrCopyFrame,        tools.nrLoopIn,      tools.nrLoopOut,
                                   tools.crLoop,      tools.nrPreviousKeyFrame, tools.nrNextKeyFrame};
    EXPECT_EQ(entries, commands);

    // A menu entry is the command itself.
    ASSERT_TRUE(open(countingClip()));
    // commands.back() is the next-keyframe command, which from the start lands on frame 10.
    commands.back()->trigger();
    EXPECT_EQ(frameIn(picture()), 10);

    // After offerMenuOn, a context-menu event on the video opens the review menu.
    tools.offerMenuOn(&video);
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20), video.mapToGlobal(QPoint(20, 20)));
    QCoreApplication::sendEvent(&video, &click);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
}

// Marking out before in, or in after out, swaps the two so in is never later than out. Equal marks
// make a one-frame loop, and marking again replaces only that mark.
TEST(LoopMarks, AnEndMarkedBeforeTheStartSwapsThem)
{
    const struct {
        const char* what;
        std::function<void(TLoopMarks&)> marking;
        std::optional<qint64> in;
        std::optional<qint64> out;
    } cases[] = {
        {"in order", [](TLoopMarks& m) { m.markIn(10); m.markOut(20); }, 10, 20},
        {"out before in", [](TLoopMarks& m) { m.markIn(30); m.markOut(20); }, 20, 30},
        {"in after out", [](TLoopMarks& m) { m.markOut(20); m.markIn(30); }, 20, 30},
        {"one frame", [](TLoopMarks& m) { m.markIn(20); m.markOut(20); }, 20, 20},
        {"only in", [](TLoopMarks& m) { m.markIn(5); }, 5, std::nullopt},
        {"marked again", [](TLoopMarks& m) { m.markIn(5); m.markOut(20); m.markIn(8); }, 8, 20},
    };
    for (const auto& c : cases) {
        TLoopMarks marks;
        c.marking(marks);
        EXPECT_EQ(marks.in, c.in) << c.what;
        EXPECT_EQ(marks.out, c.out) << c.what;
    }
}

TEST_F(FrameTools, TheLoopPlaysFromInToOutFrameExactlyOverSeveralWraps)
{
    ASSERT_TRUE(open(countingClip()));
    // Marked out of order: the marks swap.
    ASSERT_TRUE(navman.setStrposition(QStringLiteral("33")));
    tools.nrLoopIn->doExecute();
    ASSERT_TRUE(navman.setStrposition(QStringLiteral("24")));
    tools.nrLoopOut->doExecute();
    EXPECT_EQ(tools.loopMarks().in, 24 * kTpf25);
    EXPECT_EQ(tools.loopMarks().out, 33 * kTpf25);
    EXPECT_TRUE(tools.loopMarksView()->isVisible());
    EXPECT_LT(tools.loopMarksView()->xOf(24 * kTpf25), tools.loopMarksView()->xOf(33 * kTpf25));

    // The log is attached before the loop is switched on, so every pushed frame is recorded.
    TPictureLog log(vidman.baseFilter());
    tools.crLoop->setChecked(true);
    navman.play();
    // Three wraps after the first: the end mark five times at least. The
    // frames before the first wrap are left out: a play asked just after a
    // seek may show its first picture again when the loop takes over.
    const auto wraps = [&log] {
        const std::vector<int> f = log.frames();
        return std::count(f.begin(), f.end(), 33);
    };
    // Waits up to 20 seconds for the end mark to be pushed five times.
    ASSERT_TRUE(pumpUntil([&] { return wraps() >= 5; }, 20000));
    navman.pause();
    const std::vector<int> frames = log.frames();
    const auto first = std::find(frames.begin(), frames.end(), 33);
    ASSERT_NE(first, frames.end());
    int wrapsSeen = 0;
    // From the first end mark on, each frame is followed either by the start mark, after 33, or by
    // the next frame; the last frame has no successor and is not checked.
    for (auto it = first; std::next(it) != frames.end(); ++it) {
        const int next = *std::next(it);
        if (*it == 33) {
            EXPECT_EQ(next, 24) << "after the end mark comes the start mark";
            ++wrapsSeen;
        } else {
            EXPECT_EQ(next, *it + 1) << "inside the loop the frames follow each other";
        }
    }
    EXPECT_GE(wrapsSeen, 3);
}

// Marks 10 to 15 are kept for the counting clip: another clip shows none and hides the view, and
// reopening the counting clip brings them back.
TEST_F(FrameTools, TheMarksAreKeptPerVideoAndTheLoopLetsGoWhenOff)
{
    const QString counting = countingClip();
    ASSERT_TRUE(open(counting));
    ASSERT_TRUE(navman.setStrposition(QStringLiteral("10")));
    tools.nrLoopIn->doExecute();
    ASSERT_TRUE(navman.setStrposition(QStringLiteral("15")));
    tools.nrLoopOut->doExecute();

    ASSERT_TRUE(open(MediaClips::h264OnlyMp4()));
    EXPECT_FALSE(tools.loopMarks().in);
    EXPECT_FALSE(tools.loopMarksView()->isVisible());
    ASSERT_TRUE(open(counting));
    EXPECT_EQ(tools.loopMarks().in, 10 * kTpf25);
    EXPECT_EQ(tools.loopMarks().out, 15 * kTpf25);

    // Switched on and off again while playing: the video plays on past the end mark, without a jump.
    ASSERT_TRUE(navman.setStrposition(QStringLiteral("11")));
    tools.crLoop->setChecked(true);
    TPictureLog log(vidman.baseFilter());
    navman.play();
    // Seeing frame 10 after starting at 11 means the loop has wrapped at least once.
    ASSERT_TRUE(pumpUntil([&log] { const auto f = log.frames(); return std::count(f.begin(), f.end(), 10) >= 1; }, 10000));
    tools.crLoop->setChecked(false);
    ASSERT_TRUE(pumpUntil([&log] { const auto f = log.frames(); return !f.empty() && f.back() >= 20; }, 10000))
        << ::testing::PrintToString(log.frames());
    navman.pause();
    const std::vector<int> frames = log.frames();
    // Finds the last 15 in the log from the back; std::prev of a reverse iterator is the frame
    // pushed after it, which must be 16, not a jump back to 10.
    const auto end = std::find(frames.rbegin(), frames.rend(), 15);
    ASSERT_NE(end, frames.rend());
    EXPECT_EQ(*std::prev(end), 16) << ::testing::PrintToString(frames);

    // Switched off while paused inside the loop: the next play goes on past the end mark.
    ASSERT_TRUE(navman.setStrposition(QStringLiteral("11")));
    tools.crLoop->setChecked(true);
    TPictureLog looped(vidman.baseFilter());
    navman.play();
    ASSERT_TRUE(pumpUntil([&looped] { const auto f = looped.frames(); return std::count(f.begin(), f.end(), 10) >= 1; }, 10000));
    navman.pause();
    // Waits for the pause to settle before switching the loop off, so the change meets a paused
    // player.
    ASSERT_TRUE(pumpUntil([this] { return navman.settled(); }, 5000));
    tools.crLoop->setChecked(false);
    // A fresh log, so only frames from the next play are checked against 20.
    TPictureLog after(vidman.baseFilter());
    navman.play();
    EXPECT_TRUE(pumpUntil([&after] { const auto f = after.frames(); return !f.empty() && f.back() >= 20; }, 10000))
        << ::testing::PrintToString(after.frames());
    navman.pause();
}
