/*
 * Tests for the video and audio notifier elements cover their registration with GStreamer, the
 * video description derived from caps, what each reports to the user-interface thread, and when
 * samples pass or are dropped. Most tests build a small pipeline in which appsrc pushes three
 * timed buffers through a capsfilter into the notifier and on to a counting fakesink. Two tests
 * load clips through the splitter source element instead, as a file graph would. Reports travel by
 * queued Qt signals, so each test lets posted events arrive with deliver or deliverPending before
 * it reads the collected vectors.
 */
#include "MediaClips.h"
#include "QtPrinters.h"
#include "uAudioNotifier.h"
#include "uQXElements.h"
#include "uVideoNotifier.h"

#include <QFile>
#include <QTest>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// What the user-interface thread received of a notifier's reports, in order:
// its signals connected queued, as the file graph connects them.
struct TReports {
    // Filled in arrival order by the queued slots; a repeated report shows up as a second entry,
    // which is how the tests prove that a value came only once.
    std::vector<qint64> timesPerFrame;
    std::vector<TframeData> audioFormats;

    explicit TReports(TVideoNotifier& video)
    {
        // The slot runs on the thread of the context object, the test's own thread, so the vectors
        // are only touched there even though the signal may be emitted from a streaming thread.
        QObject::connect(&video, &TVideoNotifier::timePerFrame, &FContext,
                         [this](qint64 value) { timesPerFrame.push_back(value); }, Qt::QueuedConnection);
    }
    explicit TReports(TAudioNotifier& audio)
    {
        QObject::connect(&audio, &TAudioNotifier::audioFormat, &FContext,
                         [this](const TframeData& data) { audioFormats.push_back(data); }, Qt::QueuedConnection);
    }

private:
    // Declared last, so it is destroyed first and its connections are cut before the vectors they
    // append to go away.
    QObject FContext;
};

// Lets the posted events arrive: until the condition holds, within the bound.
bool deliver(const std::function<bool()>& until, int boundMs = 5000)
{
    // qWaitFor processes events while polling the condition and returns false if the bound passes
    // before the condition holds.
    return QTest::qWaitFor(until, boundMs);
}

// Lets every event posted so far arrive.
void deliverPending()
{
    // Handles what is already queued, including slot calls posted from streaming threads before
    // this point, without waiting for more.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

struct TUnref {
    // The deleter skips null, so a pad lookup that found nothing can still be held in a TPadRef.
    void operator()(gpointer object) const
    {
        if (object)
            gst_object_unref(object);
    }
};
using TPadRef = std::unique_ptr<GstPad, TUnref>;

bool linkPads(GstElement* from, const char* fromPad, GstElement* to, const char* toPad)
{
    TPadRef out(gst_element_get_static_pad(from, fromPad));
    TPadRef in(gst_element_get_static_pad(to, toPad));
    // Both pad references are released on return whether or not the link was made; a missing pad
    // or a refused link gives false.
    return out && in && gst_pad_link(out.get(), in.get()) == GST_PAD_LINK_OK;
}

// A pipeline of our own, brought down when the test ends.
struct TPipeline {
    // ref_sink takes over the floating reference, so the destructor's single unref frees the
    // pipeline.
    GstElement* pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr)));

    ~TPipeline()
    {
        // Setting NULL first stops the streaming threads before the pipeline and its elements are
        // released.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }

    GstElement* add(const char* factory)
    {
        GstElement* element = gst_element_factory_make(factory, nullptr);
        // An uninstalled factory gives null, which is returned without being added so the caller
        // can test it.
        if (element)
            gst_bin_add(GST_BIN(pipeline), element);
        return element;
    }

    // The notifier's element joins the pipeline, which takes its own reference.
    void add(GstElement* element) { gst_bin_add(GST_BIN(pipeline), element); }

    GstStateChangeReturn to(GstState state)
    {
        if (gst_element_set_state(pipeline, state) == GST_STATE_CHANGE_FAILURE)
            return GST_STATE_CHANGE_FAILURE;
        // Waits up to ten seconds for an asynchronous change; the result is that of the wait, so
        // ASYNC here means the state did not settle in time.
        return gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND);
    }

    bool seek(GstClockTime position)
    {
        // A flushing, accurate seek followed by a wait for the preroll it causes; true only if the
        // pipeline settles with SUCCESS.
        return gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                       GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), gint64(position)) &&
               gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS;
    }

    GstMessageType waitEnd()
    {
        GstBus* bus = gst_element_get_bus(pipeline);
        // Blocks for up to twenty seconds for an end-of-stream or error; UNKNOWN means neither
        // came, which every EOS expectation rejects.
        GstMessage* message =
            gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        gst_object_unref(bus);
        const GstMessageType type = message ? GST_MESSAGE_TYPE(message) : GST_MESSAGE_UNKNOWN;
        if (message)
            gst_message_unref(message);
        return type;
    }
};

// appsrc (caps, three buffers, end) ! capsfilter ! notifier ! fakesink counting
// what reaches it; the capsfilter answers the caps before the stream runs.
struct TFedNotifier {
    TPipeline p;
    GstElement* src = nullptr;
    // Counted from the sink's handoff signal, which is emitted on a streaming thread, hence
    // atomic.
    std::atomic<int> delivered{0};

    bool build(GstElement* notifier, const char* caps)
    {
        src = p.add("appsrc");
        GstElement* filter = p.add("capsfilter");
        GstElement* sink = p.add("fakesink");
        if (!src || !filter || !sink)
            return false;
        GstCaps* c = gst_caps_from_string(caps);
        g_object_set(src, "caps", c, "format", GST_FORMAT_TIME, nullptr);
        g_object_set(filter, "caps", c, nullptr);
        gst_caps_unref(c);
        // Sync off passes buffers without waiting on the clock, async off lets the sink reach
        // PLAYING without a preroll, and handoffs on fire the counter below for each buffer.
        g_object_set(sink, "sync", FALSE, "async", FALSE, "signal-handoffs", TRUE, nullptr);
        // The unary plus turns the capture-free lambda into a plain function pointer for
        // G_CALLBACK.
        g_signal_connect(sink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad*, gpointer data) {
                             ++*static_cast<std::atomic<int>*>(data);
                         }),
                         &delivered);
        p.add(notifier);
        // Build is false if any element is missing or any link is refused, so a notifier that
        // rejects the caps makes it fail.
        return gst_element_link(src, filter) && linkPads(filter, "src", notifier, "sink") &&
               linkPads(notifier, "src", sink, "sink");
    }

    GstMessageType run(int buffers = 3)
    {
        if (p.to(GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return GST_MESSAGE_ERROR;
        for (int i = 0; i < buffers; ++i) {
            GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 16, nullptr);
            // Timestamps of 0, 40 and 80 ms, the spacing of 25 frames per second, on 16-byte
            // buffers.
            GST_BUFFER_PTS(buffer) = GstClockTime(i) * 40 * GST_MSECOND;
            // appsrc takes ownership of each pushed buffer, so none is unreffed here.
            gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
        }
        // End of stream after the last buffer lets waitEnd return EOS once the buffers have gone
        // through.
        gst_app_src_end_of_stream(GST_APP_SRC(src));
        return p.waitEnd();
    }
};

const char* const kRawVideo = "video/x-raw,format=I420,width=320,height=240";

class Notifiers : public ::testing::Test {
protected:
    // Registration runs before every test so the factories can be found by name.
    void SetUp() override { registerQXElements(); }
};

} // namespace

TEST_F(Notifiers, AreRegisteredWithTheirNamesAndIdentifiers)
{
    struct Row {
        const char* factory;
        const char* longName;
        const char* clsid;
    };
    const Row rows[] = {
        {"qxvideonotifier", "Tessaly's Video Notifier", "{B5876E86-32D4-4CAD-B3B7-772BF0966F73}"},
        {"qxaudionotifier", "Tessaly's AudioNotifier", "{EEB59708-9EEF-4CBB-A5FA-F1B0C67F72FB}"},
    };
    for (const Row& row : rows) {
        GstElementFactory* factory = gst_element_factory_find(row.factory);
        ASSERT_NE(factory, nullptr) << row.factory;
        EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_LONGNAME), row.longName);
        EXPECT_STREQ(gst_element_factory_get_metadata(factory, "clsid"), row.clsid);
        gst_object_unref(factory);
    }
    TVideoNotifier video;
    TAudioNotifier audio;
    ASSERT_NE(video.element(), nullptr);
    ASSERT_NE(audio.element(), nullptr);
    // Pin 0 is the sink pad, pin 1 the source pad.
    for (GstElement* element : {video.element(), audio.element()}) {
        TPadRef sink(gst_element_get_static_pad(element, "sink"));
        TPadRef src(gst_element_get_static_pad(element, "src"));
        ASSERT_TRUE(sink && src);
        // The head of each pad list must be the named pad, so each is the first of its direction.
        EXPECT_EQ(GST_ELEMENT(element)->sinkpads->data, sink.get());
        EXPECT_EQ(GST_ELEMENT(element)->srcpads->data, src.get());
    }
    // A fresh notifier is inactive with streaming on, and nbframe starts at -1 before any sample
    // has passed.
    EXPECT_FALSE(video.active());
    EXPECT_TRUE(video.streaming());
    EXPECT_EQ(video.nbframe(), -1);
}

TEST_F(Notifiers, VideoDescriptionFromCaps)
{
    struct Row {
        const char* caps;
        bool hasInfo;
        qint32 width, height;
        qint64 timePerFrame;
        qint32 arx, ary;
        TQXAspectRatio aspect;
        const char* codec;
    };
    // Time per frame is in 100-nanosecond units: 25/1 gives 10000000 / 25 = 400000, and 30000/1001
    // gives 333666.67, rounded to 333667. The display ratio is the size times the pixel aspect,
    // reduced: 720x576 at 64/45 gives 46080 by 25920, which is 16:9, 720x576 at 16/15 gives 4:3,
    // and 100x50 gives 2:1, which is a custom ratio. Caps without a size carry no video info, and
    // neither do audio caps.
    const Row rows[] = {
        {"video/x-h264,width=320,height=240,framerate=25/1,pixel-aspect-ratio=1/1", true, 320, 240, 400000, 4, 3, ar4x3, "h264"},
        {"video/x-h264,width=1920,height=1080,framerate=30000/1001,pixel-aspect-ratio=1/1", true, 1920, 1080, 333667, 16, 9, ar16x9, "h264"},
        {"video/x-h265,width=720,height=576,framerate=50/1,pixel-aspect-ratio=64/45", true, 720, 576, 200000, 16, 9, ar16x9, "h265"},
        {"video/x-raw,format=I420,width=720,height=576,framerate=25/1,pixel-aspect-ratio=16/15", true, 720, 576, 400000, 4, 3, ar4x3, "I420"},
        {"video/x-h264,width=100,height=50,framerate=0/1,pixel-aspect-ratio=1/1", true, 100, 50, 0, 2, 1, arCustom, "h264"},
        {"video/x-h264,width=320,height=240", true, 320, 240, 0, 0, 0, arNone, "h264"},
        {"video/x-h264,stream-format=avc", false, 0, 0, 0, 0, 0, arNone, ""},
        {"audio/mpeg,mpegversion=4,rate=48000,channels=2", false, 0, 0, 0, 0, 0, arNone, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.caps);
        GstCaps* caps = gst_caps_from_string(row.caps);
        const TVideoData data = videoDataFromCaps(caps);
        gst_caps_unref(caps);
        EXPECT_EQ(data.fHasVideoInfo, row.hasInfo);
        EXPECT_EQ(data.Width, row.width);
        EXPECT_EQ(data.Height, row.height);
        EXPECT_EQ(data.TimePerFrame, row.timePerFrame);
        // Fps is expected as 10000000 divided by the time per frame, or zero when no rate is
        // known, so a zero rate never divides.
        EXPECT_DOUBLE_EQ(data.Fps, row.timePerFrame > 0 ? 10000000.0 / double(row.timePerFrame) : 0.0);
        EXPECT_EQ(data.arx, row.arx);
        EXPECT_EQ(data.ary, row.ary);
        EXPECT_EQ(data.Aspectratio, row.aspect);
        EXPECT_EQ(data.VideoCodec, QString::fromLatin1(row.codec));
        // A format string is present exactly when video info is, for every row.
        EXPECT_EQ(data.fHasVideoInfo, !data.VideoFormatStr.isEmpty());
    }
}

TEST_F(Notifiers, TheVideoNotifierReportsTheTimePerFrameOfItsStreamOnce)
{
    struct Row {
        const char* framerate;
        std::vector<qint64> reported;
    };
    // The time per frame is reported only when the caps carry a nonzero rate; a 0/1 rate or no
    // rate at all reports nothing.
    const Row rows[] = {
        {",framerate=25/1", {400000}},
        {",framerate=30000/1001", {333667}},
        {",framerate=0/1", {}},
        {"", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.framerate);
        TVideoNotifier notifier;
        const TReports reports(notifier);
        notifier.setNotifierTimeperframe(true);
        notifier.setNotifierVideo(true);
        TFedNotifier fed;
        ASSERT_TRUE(fed.build(notifier.element(), (std::string(kRawVideo) + row.framerate).c_str()));
        EXPECT_EQ(fed.run(), GST_MESSAGE_EOS);
        EXPECT_EQ(fed.delivered, 3);
        // Starting from -1, three samples leave the count at 2.
        EXPECT_EQ(notifier.nbframe(), 2);
        EXPECT_FALSE(notifier.firstSample());
        // Waits until as many reports as expected have come, at once when none are expected, then
        // flushes the rest so a second report would show up as an extra entry.
        deliver([&] { return reports.timesPerFrame.size() >= row.reported.size(); });
        deliverPending();
        EXPECT_EQ(reports.timesPerFrame, row.reported);
    }
}

TEST_F(Notifiers, WithoutTheTimePerFrameSwitchNothingIsReported)
{
    TVideoNotifier notifier;
    const TReports reports(notifier);
    notifier.setNotifierVideo(true);
    TFedNotifier fed;
    ASSERT_TRUE(fed.build(notifier.element(), "video/x-raw,format=I420,width=320,height=240,framerate=25/1"));
    EXPECT_EQ(fed.run(), GST_MESSAGE_EOS);
    deliverPending();
    EXPECT_TRUE(reports.timesPerFrame.empty());
    // The time per frame is still derived into videoData; only the report is withheld.
    EXPECT_EQ(notifier.videoData().TimePerFrame, 400000);
}

TEST_F(Notifiers, AnActiveNotifierWithStreamingOffDropsTheSamples)
{
    struct Row {
        bool activate;
        bool streamOn;
        int delivered;
    };
    // Samples are dropped only when the notifier is active and streaming is off; an inactive
    // notifier passes all three either way.
    const Row rows[] = {{false, true, 3}, {false, false, 3}, {true, true, 3}, {true, false, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "active " << row.activate << " streaming " << row.streamOn);
        TAudioNotifier notifier;
        // Calling the audio switch, even with false, makes the notifier active, as the check on
        // active() below confirms.
        if (row.activate)
            notifier.setNotifierAudio(false);
        notifier.setStreamOn(row.streamOn);
        EXPECT_EQ(notifier.active(), row.activate);
        TFedNotifier fed;
        ASSERT_TRUE(fed.build(notifier.element(), "audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved"));
        EXPECT_EQ(fed.run(), GST_MESSAGE_EOS);
        EXPECT_EQ(fed.delivered, row.delivered);
    }
}

TEST_F(Notifiers, AnInputTypeIsAcceptedWhenItMatchesTheStoredOneOrNoneIsStored)
{
    struct Row {
        const char* major;
        const char* sub;
        const char* format;
        bool linked;
    };
    // An empty stored part is not compared, and each stored part must equal that of the
    // connection: a stored audio major type, an h265 subtype or an avc format each refuse this
    // h264 byte-stream input.
    const Row rows[] = {
        {"", "", "", true},
        {"video", "", "", true},
        {"video", "video/x-h264", "byte-stream", true},
        {"audio", "", "", false},
        {"video", "video/x-h265", "", false},
        {"video", "video/x-h264", "avc", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.major << " " << row.sub << " " << row.format);
        TVideoNotifier notifier;
        notifier.setInputTypes(QString::fromLatin1(row.major), QString::fromLatin1(row.sub),
                               QString::fromLatin1(row.format));
        TFedNotifier fed;
        EXPECT_EQ(fed.build(notifier.element(), "video/x-h264,stream-format=byte-stream,alignment=au,width=64,height=48"),
                  row.linked);
        // A refused input stops at the failed link, so there are no stored types to check.
        if (!row.linked)
            continue;
        // The connection's types are stored.
        EXPECT_EQ(notifier.Input_Majortype(), QStringLiteral("video"));
        EXPECT_EQ(notifier.Input_SubType(), QStringLiteral("video/x-h264"));
        EXPECT_EQ(notifier.Input_FormatType(), QStringLiteral("byte-stream"));
    }
}

TEST_F(Notifiers, InAFileGraphTheTimePerFrameArrivesOnceAndTheAudioFormatWithTheStream)
{
    TVideoNotifier video;
    TAudioNotifier audio;
    const TReports navigation(video);
    const TReports audioManager(audio);
    TPipeline p;
    GstElement* source = p.add("qxsplittersource");
    ASSERT_NE(source, nullptr);
    gboolean opened = FALSE;
    // load is an action signal whose return, whether the clip opened, is written into opened.
    g_signal_emit_by_name(source, "load", QFile::encodeName(MediaClips::h264AacMp4()).constData(), &opened);
    ASSERT_TRUE(opened);
    GstElement* videoDecoder = p.add("qxvideodecoder");
    GstElement* audioDecoder = p.add("qxaudiodecoder");
    GstElement* videoSink = p.add("fakesink");
    GstElement* audioSink = p.add("fakesink");
    // Only the audio sink syncs to the clock, so the audio branch runs at clip speed while the
    // video sink takes buffers as they come.
    g_object_set(audioSink, "sync", TRUE, nullptr);
    p.add(video.element());
    p.add(audio.element());
    ASSERT_TRUE(linkPads(source, "video_0", video.element(), "sink"));
    ASSERT_TRUE(linkPads(video.element(), "src", videoDecoder, "sink"));
    ASSERT_TRUE(linkPads(videoDecoder, "src", videoSink, "sink"));
    ASSERT_TRUE(linkPads(source, "audio_0", audio.element(), "sink"));
    ASSERT_TRUE(linkPads(audio.element(), "src", audioDecoder, "sink"));
    ASSERT_TRUE(linkPads(audioDecoder, "src", audioSink, "sink"));
    // Linking alone has already stored each connection's subtype, before any switch is on.
    EXPECT_EQ(video.Input_SubType(), QStringLiteral("video/x-h264"));
    EXPECT_EQ(audio.Input_SubType(), QStringLiteral("audio/mpeg"));
    // Switched on after the connections, as the file graph does.
    audio.setNotifierAudio(true);
    video.setNotifierTimeperframe(true);
    video.setNotifierVideo(true);

    ASSERT_EQ(p.to(GST_STATE_PAUSED), GST_STATE_CHANGE_SUCCESS);
    // Seeks to one second, to frame 10 at 25 fps (0.4 s), and back to the start, waiting for each
    // preroll; the time per frame must still be reported only once across these flushes.
    for (GstClockTime position : {GstClockTime(GST_SECOND), GstClockTime(10 * GST_SECOND / 25), GstClockTime(0)})
        ASSERT_TRUE(p.seek(position));
    ASSERT_NE(p.to(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    EXPECT_EQ(p.waitEnd(), GST_MESSAGE_EOS);
    // Going to NULL and back to PAUSED restarts the stream, and the expectations below still allow
    // a single time-per-frame report.
    ASSERT_EQ(p.to(GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
    ASSERT_EQ(p.to(GST_STATE_PAUSED), GST_STATE_CHANGE_SUCCESS);

    // Both kinds of report must arrive within the bound; deliverPending then brings in any later
    // ones so duplicates are counted.
    ASSERT_TRUE(deliver([&] { return !navigation.timesPerFrame.empty() && !audioManager.audioFormats.empty(); }));
    deliverPending();
    EXPECT_EQ(navigation.timesPerFrame, std::vector<qint64>{400000});
    EXPECT_EQ(video.lastTimePerFrame(), 400000);
    EXPECT_EQ(video.videoData().Width, 320);
    ASSERT_FALSE(audioManager.audioFormats.empty());
    // Every audio format received, however many, must describe the same 48 kHz mono stream.
    for (const TframeData& frame : audioManager.audioFormats) {
        EXPECT_EQ(frame.SampleRate, 48000);
        EXPECT_EQ(frame.Channels, 1);
        EXPECT_EQ(frame.Format, QStringLiteral("audio/mpeg"));
        EXPECT_FALSE(frame.Codec.isEmpty());
    }
}

TEST_F(Notifiers, AnAudioClipPostsItsFormatWhenTheCapsAreSetAndWithTheFirstSample)
{
    TAudioNotifier audio;
    const TReports audioManager(audio);
    audio.setNotifierAudio(true);
    TPipeline p;
    GstElement* source = p.add("qxsplittersource");
    ASSERT_NE(source, nullptr);
    gboolean opened = FALSE;
    g_signal_emit_by_name(source, "load", QFile::encodeName(MediaClips::aacOnlyMp4()).constData(), &opened);
    ASSERT_TRUE(opened);
    GstElement* sink = p.add("fakesink");
    p.add(audio.element());
    ASSERT_TRUE(linkPads(source, "audio_0", audio.element(), "sink"));
    ASSERT_TRUE(linkPads(audio.element(), "src", sink, "sink"));
    ASSERT_EQ(p.to(GST_STATE_PAUSED), GST_STATE_CHANGE_SUCCESS);

    // Setting the caps and the first sample each post a format, so two arrive; the first must
    // equal the format the notifier holds afterwards.
    ASSERT_TRUE(deliver([&] { return audioManager.audioFormats.size() >= 2; }));
    // Checked as exactly two after the wait, which itself only needs at least two.
    EXPECT_EQ(audioManager.audioFormats.size(), 2u);
    EXPECT_EQ(audioManager.audioFormats.front(), audio.frameData());
    EXPECT_EQ(audio.frameData().SampleRate, 48000);
}
