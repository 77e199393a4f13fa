// Painting the video against decoding it: frames painted per second by the
// video window for 1080p and 4K clips, the user-interface time each painted
// frame costs, and the decode-only rate of the same clips in the same run.
//
//     build/bench/bench_paint [seconds-of-1080p-clip]
//
// The clips are made by ffmpeg in a temporary folder at every run.

#include "uGrapheMan.h"
#include "uWindowLessMan.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <gst/gst.h>

#include <cstdio>

namespace {

// Times what the user-interface thread spends on the video: taking a frame
// from the renderer and every update of the host window (its paint, then the
// copy to the screen), and the host's paint alone.
class TTimedApp : public QApplication {
public:
    using QApplication::QApplication;
    // Null between runs, so no event then matches it.
    QObject* host = nullptr;
    // The video window, which takes each frame in a queued call.
    QObject* window = nullptr;
    // Time spent on the window's queued calls and the host's update requests; paintNs holds the
    // host's paint events alone.
    qint64 busyNs = 0;
    qint64 paintNs = 0;

    bool notify(QObject* receiver, QEvent* event) override
    {
        // Paint is checked first and timed on its own clock, so it never reaches the busyNs branch
        // directly.
        if (receiver == host && event->type() == QEvent::Paint) {
            QElapsedTimer t;
            t.start();
            const bool done = QApplication::notify(receiver, event);
            paintNs += t.nsecsElapsed();
            return done;
        }
        // Only these two kinds of event are timed; every other event passes through untouched.
        const bool timed = (receiver == window && event->type() == QEvent::MetaCall) ||
                           (receiver == host && event->type() == QEvent::UpdateRequest);
        if (!timed)
            return QApplication::notify(receiver, event);
        QElapsedTimer t;
        t.start();
        const bool done = QApplication::notify(receiver, event);
        busyNs += t.nsecsElapsed();
        return done;
    }
};

QString makeClip(const QTemporaryDir& dir, const QString& size, int seconds)
{
    // The name depends only on the size, so a second clip of the same size in the same folder
    // replaces the first.
    const QString path = dir.filePath(QStringLiteral("clip_%1.mp4").arg(size));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc2=size=%1:rate=30:duration=%2").arg(size).arg(seconds), QStringLiteral("-c:v"),
                  QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("30"), path});
    // Waits at most 600,000 ms (ten minutes); on a timeout or a failed exit the empty path makes
    // main stop.
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0)
        return {};
    return path;
}

struct TRun {
    qint64 frames = 0;
    double seconds = 0;
};

// Decodebin offers a pad for each stream it finds; only the first pad offered reaches the sink,
// and any later pad finds the sink's pad already linked and is left unlinked.
void linkDecoded(GstElement*, GstPad* pad, gpointer sink)
{
    // This reference is released below whether or not a link was made.
    GstPad* target = gst_element_get_static_pad(GST_ELEMENT(sink), "sink");
    if (!gst_pad_is_linked(target))
        gst_pad_link(pad, target);
    gst_object_unref(target);
}

// Runs the graph to its end and answers the wall time; bounded.
double runToEnd(TGrapheMan& graph)
{
    // The lambda captures this by reference and sets it from the graph's messages; the connection
    // is dropped before the function returns, while the flag still exists.
    bool ended = false;
    const QMetaObject::Connection watch =
        QObject::connect(&graph, &TGrapheMan::graphMessage, [&](const TGraphMessage& m) {
            if (m.type == GST_MESSAGE_EOS || m.type == GST_MESSAGE_ERROR)
                ended = true;
        });
    // Paused first and the timer started only afterwards, so the measured time begins at play.
    graph.pause();
    QElapsedTimer t;
    t.start();
    graph.play();
    // Capped at 300,000 ms (five minutes), so a graph that never posts end of stream or an error
    // still returns.
    while (!ended && t.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Taken before the extra pumping, so the painting of late frames is not counted in the wall
    // time.
    const double seconds = t.nsecsElapsed() / 1e9;
    // The last frames posted are painted before counting.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    graph.stop();
    QObject::disconnect(watch);
    return seconds;
}

GstElement* fileSource(TGrapheMan& graph, const QString& path, GstElement* sink)
{
    // Builds filesrc into decodebin and leaves the decoder to link to the sink once a pad appears;
    // answers the decoder.
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* decode = gst_element_factory_make("decodebin", nullptr);
    g_object_set(source, "location", path.toUtf8().constData(), nullptr);
    graph.AddFilter(source, QStringLiteral("source"));
    graph.AddFilter(decode, QStringLiteral("decode"));
    gst_element_link(source, decode);
    g_signal_connect(decode, "pad-added", G_CALLBACK(linkDecoded), sink);
    return decode;
}

TRun decodeOnly(const QString& path)
{
    TGrapheMan graph;
    // With sync off, the sink takes buffers as soon as they arrive instead of holding them to
    // their timestamps.
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    graph.AddFilter(sink, QStringLiteral("sink"));
    fileSource(graph, path, sink);
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    qint64 frames = 0;
    // The probe adds one for each buffer reaching the sink; frames lives on this stack frame, and
    // runToEnd stops the graph before it goes away.
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer count) {
            ++*static_cast<qint64*>(count);
            return GST_PAD_PROBE_OK;
        },
        &frames, nullptr);
    gst_object_unref(pad);
    graph.removeClock();
    const double seconds = runToEnd(graph);
    return {frames, seconds};
}

struct TPaintRun {
    qint64 painted = 0;
    double seconds = 0;
    double busyMsPerFrame = 0;
    double paintMsPerFrame = 0;
};

// Unclocked runs measure how fast frames can be painted; the clocked run plays at the clip's own
// pace.
TPaintRun paint(TTimedApp& app, const QString& path, const QSize& hostSize, bool clocked)
{
    QWidget host;
    host.resize(hostSize);
    host.show();
    // These pointers are cleared at the end before the widgets die, so a later object at the same
    // address is not timed.
    app.host = &host;
    TWindowLessMan vid;
    app.window = &vid;
    vid.setWindow(&host);
    TGrapheMan graph;
    vid.setFilterGraph(&graph);
    fileSource(graph, path, vid.baseFilter());
    if (!clocked)
        graph.removeClock();
    // Zeroed so each run's totals are its own.
    app.busyNs = 0;
    app.paintNs = 0;
    TPaintRun run;
    run.seconds = runToEnd(graph);
    run.painted = vid.getFrames();
    // Guarded so a run with no painted frames reports 0 rather than dividing by zero.
    run.busyMsPerFrame = run.painted ? app.busyNs / 1e6 / run.painted : 0;
    run.paintMsPerFrame = run.painted ? app.paintNs / 1e6 / run.painted : 0;
    // Detached before the locals are destroyed, since the graph, declared after vid, is destroyed
    // first.
    vid.setFilterGraph(nullptr);
    app.host = nullptr;
    app.window = nullptr;
    return run;
}

// What painting a native picture scaled by the painter would cost instead of
// the pipeline's scale step: milliseconds a picture.
double painterScaling(const QSize& picture, const QSize& place)
{
    QImage source(picture, QImage::Format_RGB32);
    source.fill(Qt::darkCyan);
    QImage target(place, QImage::Format_RGB32);
    QPainter painter(&target);
    // Smooth transform makes the painter filter the picture while scaling it, the costlier path.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The cost is averaged over 20 draws to the same target.
    constexpr int kRounds = 20;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kRounds; ++i)
        painter.drawImage(QRect(QPoint(0, 0), place), source);
    return t.nsecsElapsed() / 1e6 / kRounds;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must be the application object so that its notify sees every event of the run.
    TTimedApp app(argc, argv);
    initMediaGraph();
    // Defaults to 10 seconds, with 1 as the least.
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    QTemporaryDir dir;

    const struct {
        const char* name;
        QString size;
        int seconds;
    } clips[] = {{"1080p30", QStringLiteral("1920x1080"), seconds}, {"2160p30", QStringLiteral("3840x2160"), seconds / 2}};
    const QSize hosts[] = {{976, 556}, {1936, 1096}};

    std::printf("%-8s %-10s %7s %9s %8s %8s %10s %10s %10s\n", "clip", "host", "frames", "decode/s", "painted",
                "paint/s", "paint ms", "ui ms", "ui/decode");
    for (const auto& clip : clips) {
        const QString path = makeClip(dir, clip.size, std::max(1, clip.seconds));
        if (path.isEmpty()) {
            std::fprintf(stderr, "ffmpeg could not make the %s clip\n", clip.name);
            return 1;
        }
        const TRun decoded = decodeOnly(path);
        // Decode time per frame, with the max guarding zero frames: 300 frames in 2 s give 6.67
        // ms.
        const double decodeMs = decoded.seconds * 1000 / std::max<qint64>(1, decoded.frames);
        for (const QSize& host : hosts) {
            const TPaintRun run = paint(app, path, host, false);
            // The last column is user-interface time over decode time per frame: 2 ms against 6.67
            // ms prints 30%.
            std::printf("%-8s %4dx%-5d %7lld %9.1f %8lld %8.1f %10.2f %10.2f %9.0f%%\n", clip.name, host.width(),
                        host.height(), static_cast<long long>(decoded.frames), decoded.frames / decoded.seconds,
                        static_cast<long long>(run.painted), run.painted / run.seconds, run.paintMsPerFrame,
                        run.busyMsPerFrame, 100.0 * run.busyMsPerFrame / decodeMs);
        }
        // Real time: every frame of the clip should reach the screen.
        const TPaintRun live = paint(app, path, hosts[0], true);
        // Dropped frames are the decode-only count less those painted in real time.
        std::printf("%-8s %4dx%-5d real time: %lld of %lld frames painted, %lld dropped, ui %.2f ms/frame\n",
                    clip.name, hosts[0].width(), hosts[0].height(), static_cast<long long>(live.painted),
                    static_cast<long long>(decoded.frames), static_cast<long long>(decoded.frames - live.painted),
                    live.busyMsPerFrame);
    }
    std::printf("painter scaling instead: 1080p -> 960x540 %.2f ms, 2160p -> 960x540 %.2f ms a picture\n",
                painterScaling({1920, 1080}, {960, 540}), painterScaling({3840, 2160}, {960, 540}));
    return 0;
}
