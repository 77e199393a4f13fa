#pragma once

// The player's pieces as the main window wires them, and what the player
// benchmarks share: clips made by ffmpeg, event pumping, timing.

#include "uAudioMan.h"
#include "uBuildThread.h"
#include "uFileGraph.h"
#include "uPrivateLAV.h"
#include "uTimerNavMan.h"
#include "uvideoman.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <vector>

namespace bench {

// testsrc2 with a sine at 30 fps with a keyframe every gop seconds: H.264
// 4:2:0, x264's slower presets adding B-frames as cameras do, or HEVC 10-bit.
inline QString makeClip(const QTemporaryDir& dir, const QString& size, int seconds, int gop,
                        const QString& preset = QStringLiteral("ultrafast"), bool hevc10 = false)
{
    const QString path = dir.filePath(QStringLiteral("clip_%1_gop%2_%3%4.mp4")
                                          .arg(size)
                                          .arg(gop)
                                          .arg(preset, hevc10 ? QStringLiteral("_hevc10") : QString()));
    const QString frames = QString::number(gop * 30);
    const QStringList video =
        hevc10 ? QStringList{QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-preset"), preset,
                             QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p10le"), QStringLiteral("-x265-params"),
                             QStringLiteral("keyint=%1:min-keyint=%1:scenecut=0:log-level=error").arg(frames),
                             QStringLiteral("-tag:v"), QStringLiteral("hvc1")}
               : QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), preset,
                             QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"), frames,
                             QStringLiteral("-keyint_min"), frames, QStringLiteral("-sc_threshold"),
                             QStringLiteral("0")};
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                             QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("testsrc2=size=%1:rate=30:duration=%2").arg(size).arg(seconds),
                             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("sine=duration=%1").arg(seconds)} +
                     video + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), path});
    ffmpeg.waitForFinished(1200000);
    return ffmpeg.exitCode() == 0 ? path : QString();
}

inline bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

inline double msSince(const QElapsedTimer& clock)
{
    return clock.nsecsElapsed() / 1e6;
}

struct TStats {
    double median = 0;
    double worst = 0;
};

inline TStats stats(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.back()};
}

// The player's pieces as the main window wires them.
struct TPlayer {
    TPlayer()
    {
        host.resize(960, 540);
        host.show();
        vidman.setWindow(&host);
        vidman.setKeepAspectratio(false);
        vidman.setVideoOk();
        files.usePrivateFilters();
        files.runOnUi = [this](const std::function<void()>& fn) { return thread.runOnUi(fn); };
        thread.OnBuild = [this](const QString& file) { return files.build(file); };
        thread.OnAfter = [this] { built = true; };
    }

    // Selection to the first painted frame, as the user sees it; for a file
    // without a picture, to the end of the build (its screen comes then).
    double firstFrame(const QString& file)
    {
        built = false;
        QElapsedTimer clock;
        clock.start();
        thread.request(file);
        // The count of painted frames starts again with each graph.
        waitFor([this] { return built && (!hasPicture() || vidman.getFrames() > 0); }, 20000);
        return msSince(clock);
    }

    bool hasPicture() const { return thread.BuildResult() == brOK || thread.BuildResult() == brVideoOnly; }

    QWidget host;
    TTimerNavman navman;
    TVideoMan vidman;
    TAudioMan audman;
    TFileGraph files{&navman, &vidman, &audman};
    TBuildThread thread;
    bool built = false;
};

} // namespace bench
