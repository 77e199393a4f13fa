// Frame steps and playing backwards as the user makes them, with the plain
// frame-accurate seek (fast steps off) beside them in the same run:
//  - one frame forward and one back: median and worst over 50 steps, each from
//    a random position reached by a seek, timed from the command to its
//    picture painted;
//  - "one frame back" held for 10 s from mid-way into a group of pictures, as
//    a key repeating every 20 ms (faster than keyboards repeat) makes it, each
//    repeat a key event telling the repeat, then the step:
//    frames painted a second, the longest time between two painted frames,
//    frames left out, and how many frames the picture still moves once the
//    key is let go;
//  - playing backwards for 10 s from the same place: the same figures;
//  - the most memory the kept pictures took, against their budget.
// On clips made by ffmpeg at every run: testsrc2 with a sine, 30 fps, 30 s, a
// keyframe every 10 s, 1080p and 4K H.264 (x264 veryfast, B-frames) and 4K
// HEVC 10-bit (x265 ultrafast). The player is wired as in bench_player, on a
// 960 x 540 host.
//
//     build/bench/bench_steps [1080p] [4k] [hevc]     (all three by default)

#include "PlayerRig.h"

#include <QRandomGenerator>
#include <QKeyEvent>
#include <QTimer>

#include <cmath>
#include <cstdio>

using namespace bench;

namespace {

// Until the picture of the last command is there and nothing is on its way.
void waitIdle(TPlayer& player)
{
    waitFor([&] { return player.navman.settled() && !player.navman.stepPending(); }, 60000);
    waitFor([] { return false; }, 20);
}

// The command, then events until its picture is painted.
double timedStep(TPlayer& player, bool forward)
{
    const qint64 painted = player.vidman.getFrames();
    QElapsedTimer clock;
    clock.start();
    if (forward)
        player.navman.avanceFrame();
    else
        player.navman.reculeFrame();
    waitFor([&] { return player.vidman.getFrames() > painted; }, 30000);
    return msSince(clock);
}

TStats steps(TPlayer& player, bool forward)
{
    std::vector<double> samples;
    QRandomGenerator random(42);
    const qint64 range = player.navman.duration() - 2 * kUnitsPerSecond;
    for (int i = 0; i < 50; ++i) {
        player.navman.setposition(kUnitsPerSecond / 2 + random.bounded(range), true);
        waitIdle(player);
        samples.push_back(timedStep(player, forward));
    }
    return stats(samples);
}

struct TRun {
    double rate = 0;        // frames painted a second
    double longestGap = 0;  // ms between two painted frames, the first one's wait included
    double first = 0;       // ms to the first frame
    int leftOut = 0;        // frames passed over between two painted ones
    int afterRelease = 0;   // frames the picture moved after the key was let go
    qint64 peakBytes = 0;
};

// Holds "one frame back" (or plays backwards) for the given time from a
// position reached by a seek, recording every frame painted.
TRun goBack(TPlayer& player, qint64 from, bool backwards, double seconds)
{
    TTimerNavman& navman = player.navman;
    navman.setposition(from, true);
    waitIdle(player);
    const qint64 frame = navman.timeperframe();
    const auto frameShown = [&] { return (navman.getposition() + frame / 2) / frame; };
    QTimer key;
    key.setTimerType(Qt::PreciseTimer);
    key.setInterval(20);
    QObject::connect(&key, &QTimer::timeout, &navman, [&] {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier, QString(), true);
        QCoreApplication::sendEvent(&player.host, &repeat);
        navman.reculeFrame();
    });

    TRun run;
    std::vector<std::pair<double, qint64>> painted; // ms, frame
    qint64 count = player.vidman.getFrames();
    const qint64 startFrame = frameShown();
    QElapsedTimer clock;
    clock.start();
    if (backwards) {
        navman.playBackwards();
    } else {
        navman.reculeFrame();
        key.start();
    }
    const auto record = [&] {
        QApplication::processEvents(QEventLoop::AllEvents, 1);
        run.peakBytes = std::max<qint64>(run.peakBytes, navman.frameSteps().cache().bytes());
        if (player.vidman.getFrames() != count) {
            count = player.vidman.getFrames();
            painted.emplace_back(msSince(clock), frameShown());
        }
    };
    while (clock.elapsed() < seconds * 1000)
        record();
    key.stop();
    navman.stopBackwards();
    const size_t atRelease = painted.size();
    const qint64 releasedAt = painted.empty() ? startFrame : painted.back().second;
    const qint64 end = clock.elapsed() + 1000;
    while (clock.elapsed() < end)
        record();
    if (!painted.empty())
        run.afterRelease = static_cast<int>(std::llabs(painted.back().second - releasedAt));
    painted.resize(atRelease);
    if (painted.empty())
        return run;
    run.first = painted.front().first;
    run.rate = painted.size() / (painted.back().first / 1000.0);
    double before = 0;
    qint64 previous = startFrame;
    for (const auto& [ms, shown] : painted) {
        run.longestGap = std::max(run.longestGap, ms - before);
        run.leftOut += static_cast<int>(std::max<qint64>(previous - shown - 1, 0));
        before = ms;
        previous = shown;
    }
    return run;
}

void printRun(const char* what, const TRun& r, qsizetype budget)
{
    std::printf("  %-28s %7.1f fps  gap %6.0f ms  first %6.0f ms  left out %3d  after release %d  memory %.0f of %.0f MB\n",
                what, r.rate, r.longestGap, r.first, r.leftOut, r.afterRelease, r.peakBytes / 1048576.0,
                budget / 1048576.0);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initMediaGraph();
    QStringList wanted = app.arguments().mid(1);
    if (wanted.isEmpty())
        wanted = {QStringLiteral("1080p"), QStringLiteral("4k"), QStringLiteral("hevc")};
    QTemporaryDir dir;
    struct TClip {
        QString name;
        QString size;
        bool hevc;
        QString path;
    };
    std::vector<TClip> clips;
    for (const auto& [key, size, hevc] : {std::tuple{"1080p", "1920x1080", false}, std::tuple{"4k", "3840x2160", false},
                                           std::tuple{"hevc", "3840x2160", true}}) {
        if (!wanted.contains(QLatin1String(key)))
            continue;
        std::printf("making the %s clip...\n", key);
        std::fflush(stdout);
        const QString path = makeClip(dir, QLatin1String(size), 30, 10,
                                      hevc ? QStringLiteral("ultrafast") : QStringLiteral("veryfast"), hevc);
        if (path.isEmpty()) {
            std::fprintf(stderr, "ffmpeg could not make the %s clip\n", key);
            return 1;
        }
        clips.push_back({QLatin1String(key), QLatin1String(size), hevc, path});
    }
    registerPrivateLAV(QStringLiteral(MOVARIUM_BUILT_PRIVATE_FOLDER) + QStringLiteral("LAV/"));
    TPlayer player;
    const qsizetype budget = player.navman.frameSteps().cache().budget();

    for (const TClip& clip : clips) {
        std::printf("\n%s %s%s, 30 fps, 10 s GOP\n", qPrintable(clip.name), qPrintable(clip.size),
                    clip.hevc ? " HEVC 10-bit" : " H.264");
        player.firstFrame(clip.path);
        for (const bool forward : {true, false}) {
            TStats figures[2];
            for (const bool fast : {false, true}) {
                player.navman.setFastSteps(fast);
                figures[fast] = steps(player, forward);
            }
            std::printf("  one frame %-8s (50 steps)  seek %7.1f / %7.1f ms   player %6.1f / %6.1f ms (median / worst)\n",
                        forward ? "forward" : "back", figures[0].median, figures[0].worst, figures[1].median,
                        figures[1].worst);
            std::fflush(stdout);
        }
        const qint64 from = 25 * kUnitsPerSecond + kUnitsPerSecond / 2;
        player.navman.setFastSteps(false);
        printRun("held back 10 s, seeking", goBack(player, from, false, 10), budget);
        player.navman.setFastSteps(true);
        printRun("held back 10 s", goBack(player, from, false, 10), budget);
        printRun("playing backwards 10 s", goBack(player, from, true, 10), budget);
        std::fflush(stdout);
    }
    return 0;
}
