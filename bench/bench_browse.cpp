// Memory while browsing: the real main window (offscreen) over a catalogue of
// generated clips, the tile grid walked with the Down and Up keys as a user
// does, each selection waiting for its first frame. After ten selections to
// warm up, prints the resident memory every 50 selections and the growth.
//
//     build/bench/bench_browse [selections]     (1,000 after the warm-up by default)
//     GST_TRACERS=leaks build/bench/bench_browse   also lists the GStreamer objects left
//
// The clips (720p to 4K; H.264, HEVC and HEVC 10-bit; with and without sound) are made once by ffmpeg in $TMPDIR/movarium-bench/browse/
// (a few minutes); delete the folder to make them again.

#include "GstLeaksTracer.h"
#include "uBaseCommon.h"
#include "uBlocsFrame.h"
#include "uBuildThread.h"
#include "uFileGraph.h"
#include "uTimerNavMan.h"
#include "uPreferences.h"
#include "uStatusBar.h"
#include "uVideoFichiers.h"
#include "uViewFrame.h"
#include "umain.h"
#include "uvideoman.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <malloc.h>
#include <map>
#include <string>
#include <functional>

namespace {

struct TClip {
    const char* name;
    const char* size;
    const char* video; // ffmpeg's video encoding arguments
    const char* audio; // and audio ones; empty for a clip without sound
};

constexpr const char* kH264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 30";
constexpr const char* kHevc10 =
    "-c:v libx265 -preset ultrafast -x265-params log-level=error -pix_fmt yuv420p10le -tag:v hvc1 -g 30";
constexpr const char* kHevc = "-c:v libx265 -preset ultrafast -x265-params log-level=error -tag:v hvc1 -g 30";
constexpr const char* kAac = "-c:a aac";

// A mix as phones and cameras make them: 720p to 4K; H.264, HEVC and HEVC
// 10-bit; with and without sound.
constexpr TClip kClips[] = {
    {"h264_1080p_audio.mp4", "1920x1080", kH264, kAac},   {"hevc10_2160p_audio.mp4", "3840x2160", kHevc10, kAac},
    {"hevc_720p_audio.mp4", "1280x720", kHevc, kAac},     {"h264_2160p_audio.mp4", "3840x2160", kH264, kAac},
    {"h264_720p_mute.mp4", "1280x720", kH264, ""},        {"hevc10_1080p_audio.mov", "1920x1080", kHevc10, kAac},
    {"hevc_2160p_mute.mov", "3840x2160", kHevc, ""},      {"hevc10_2160p_mute.mp4", "3840x2160", kHevc10, ""},
};

QString cacheFolder()
{
    const QByteArray tmp = qgetenv("TMPDIR");
    return QDir(tmp.isEmpty() ? QStringLiteral("/tmp") : QString::fromLocal8Bit(tmp))
        .filePath(QStringLiteral("movarium-bench/browse"));
}

QStringList words(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString makeClip(const TClip& clip)
{
    const QString path = QDir(cacheFolder()).filePath(QString::fromLatin1(clip.name));
    if (QFile::exists(path))
        return path;
    QDir().mkpath(cacheFolder());
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc2=size=%1:rate=30:duration=2").arg(QLatin1String(clip.size))};
    if (*clip.audio)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=48000:duration=2") << words(clip.audio);
    args << words(clip.video) << path + QStringLiteral(".part.") + path.section(QLatin1Char('.'), -1);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0)
        return {};
    QFile::rename(args.last(), path);
    return path;
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// What the program's allocations hold (the heap in use), as against what the
// allocator keeps from the system.
double heapInUseMB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024 * 1024);
}

bool pumpUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

constexpr int kWarmUp = 10;

} // namespace

int main(int argc, char* argv[])
{
    const int selections = argc > 1 ? std::max(50, std::atoi(argv[1])) : 1000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // A home of its own, with the private filters where a fresh installation puts them.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_DATA_DIRS", (home.path() + QStringLiteral("/common")).toUtf8());
    QDir().mkpath(home.path() + QStringLiteral("/Documents"));
    QDir().mkpath(home.path() + QStringLiteral("/common/Tessaly"));
    QFile::link(QStringLiteral(MOVARIUM_BUILT_PRIVATE_FOLDER),
                home.path() + QStringLiteral("/common/Tessaly/Private Filters"));

    QApplication app(argc, argv);
    std::printf("clips in %s\n", qPrintable(cacheFolder()));
    QStringList clips;
    for (const TClip& clip : kClips) {
        const QString path = makeClip(clip);
        if (path.isEmpty()) {
            std::fprintf(stderr, "ffmpeg could not make %s\n", clip.name);
            return 1;
        }
        clips << path;
    }

    TBaseCommon base;
    TMainForm form(&base);
    form.prefs->setProgramFolder(home.path() + QLatin1Char('/'));
    form.resize(1280, 800);
    form.show();
    QApplication::processEvents();
    for (const QString& clip : clips) {
        TVideoFichier video;
        if (!video.loadFromFilename(clip) || !video.insertnew()) {
            std::fprintf(stderr, "cannot catalogue %s\n", qPrintable(clip));
            return 1;
        }
    }
    form.Bframe->updateSource();
    form.displaycount();

    QString previous;
    const auto shown = [&form, &previous] {
        TBuildThread* thread = form.ViewFrame->BuildThread;
        return currentVideo().FFilename != previous && !thread->isBuilding() && !thread->hasPending() &&
               form.PanelState() == psReady && form.StatusBar->text(form.MsgPanel()) == QStringLiteral("Ready") &&
               form.vidman->getFrames() > 0;
    };
    // Home selects the first tile, then Down to the last one and Up back to the first, again and again.
    QWidget* keys = form.Bframe->scrollBar();
    keys->setFocus();
    int position = 0;
    int step = 1;

    std::printf("\n%10s %12s %12s %12s\n", "selection", "VmRSS (MB)", "in use (MB)", "ms / select");
    GstTracer* tracer = leaksTracer();
    QElapsedTimer clock;
    clock.start();
    qint64 warm = 0;
    int failures = 0;
    for (int n = 1; n <= kWarmUp + selections; ++n) {
        if (n == 1) {
            QTest::keyClick(keys, Qt::Key_Home);
        } else {
            if (position + step < 0 || position + step >= clips.size())
                step = -step;
            position += step;
            QTest::keyClick(keys, step > 0 ? Qt::Key_Down : Qt::Key_Up);
        }
        if (!pumpUntil(shown, 20000)) {
            ++failures;
            std::printf("selection %d: %s showed no first frame within 20 s\n", n, qPrintable(currentVideo().FListName));
        }
        previous = currentVideo().FFilename;
        if (n == kWarmUp) {
            warm = residentKiB();
            if (tracer)
                g_signal_emit_by_name(tracer, "activity-start-tracking");
        }
        if (n == 1 || (n >= kWarmUp && (n - kWarmUp) % 50 == 0)) {
            std::printf("%10d %12.1f %12.1f %12.1f %s\n", n, residentKiB() / 1024.0, heapInUseMB(),
                        clock.nsecsElapsed() / 1e6 / n, qPrintable(currentVideo().FListName));
            std::fflush(stdout);
        }
    }
    const qint64 last = residentKiB();
    std::printf("\nafter %d selections %.1f MB, after %d more: %.1f MB, growth %.1f MB (%.1f KB a selection)\n",
                kWarmUp, warm / 1024.0, selections, last / 1024.0, (last - warm) / 1024.0,
                double(last - warm) / selections);
    if (failures)
        std::printf("%d selections showed no first frame within 20 s\n", failures);
    // What outlives the file's graph: taken apart as the close does.
    form.ViewFrame->BuildThread->suspend();
    form.navman->stop();
    form.filegraph->kill();
    std::printf("frame cache after the teardown: %d pictures\n", form.navman->frameSteps().cache().count());
    if (tracer) {
        std::printf("\nGStreamer objects alive after the teardown, less those alive after the warm-up:\n");
        for (const auto& [type, n] : growthSinceCheckpoint(tracer))
            std::printf("%8d %s\n", n, type.c_str());
        gst_object_unref(tracer);
    }
    return 0;
}
