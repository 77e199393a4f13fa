// Browsing a catalogue leaves nothing of the graphs behind: the real main
// window walks its tile grid with the Down and Up keys over clips of several
// sizes and codecs, each selection waiting for its first frame, and the
// GStreamer objects, frame cache entries and Qt objects that live afterwards
// are those that lived before.
#include "MainFormOnFreshHome.h"
#include "MediaClips.h"
#include "TestSupport.h"
#include "GstLeaksTracer.h"
#include "uBaseCommon.h"
#include "uBlocsFrame.h"
#include "uBuildThread.h"
#include "uFileGraph.h"
#include "uPreferences.h"
#include "uStatusBar.h"
#include "uTimerNavMan.h"
#include "uVideoFichiers.h"
#include "uViewFrame.h"
#include "umain.h"
#include "uvideoman.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <gst/gst.h>

#include <map>
#include <string>

namespace {

// GStreamer's leaks tracer counts every object made and destroyed; it has to
// be asked for before GStreamer starts, that is before the first test.
const bool kLeaksTracer = qputenv("GST_TRACERS", "leaks");

std::string describe(const std::map<std::string, int>& growth)
{
    std::string text;
    for (const auto& [type, n] : growth)
        text += "  " + type + " " + (n > 0 ? "+" : "") + std::to_string(n) + "\n";
    return text;
}

class BrowseMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kLeaksTracer);
        installPrivateFilters(dir);
        base = std::make_unique<TBaseCommon>();
        form = shownMainForm(base.get(), dir);
        tracer = leaksTracer();
    }

    void TearDown() override
    {
        if (tracer)
            gst_object_unref(tracer);
        form.reset();
        base.reset();
    }

    void addClip(const QString& clip)
    {
        ASSERT_FALSE(clip.isEmpty()) << "ffmpeg could not make a clip";
        TVideoFichier v;
        ASSERT_TRUE(v.loadFromFilename(clip));
        ASSERT_TRUE(v.insertnew());
        form->Bframe->updateSource();
        form->displaycount();
        ++FCount;
    }

    // Home selects the first tile, then Down goes to the last one and Up back
    // to the first; each selection shows its first frame before the next key.
    void walk(int selections)
    {
        QWidget* keys = form->Bframe->scrollBar();
        keys->setFocus();
        int position = 0;
        int step = 1;
        QString previous;
        for (int n = 0; n < selections; ++n) {
            if (n == 0) {
                QTest::keyClick(keys, Qt::Key_Home);
            } else {
                if (position + step < 0 || position + step >= FCount)
                    step = -step;
                position += step;
                QTest::keyClick(keys, step > 0 ? Qt::Key_Down : Qt::Key_Up);
            }
            ASSERT_TRUE(pumpUntil([this] { return shown(); })) << "selection " << n;
            ASSERT_NE(currentVideo().FFilename, previous) << "selection " << n;
            previous = currentVideo().FFilename;
        }
    }

    bool shown() const
    {
        TBuildThread* thread = form->ViewFrame->BuildThread;
        return !thread->isBuilding() && !thread->hasPending() && form->PanelState() == psReady &&
               form->StatusBar->text(form->MsgPanel()) == QStringLiteral("Ready") && form->vidman->getFrames() > 0;
    }

    // The graph taken apart as the close does, with every message and event of
    // its teardown handled.
    void tearDownGraph()
    {
        form->ViewFrame->BuildThread->suspend();
        form->navman->stop();
        form->filegraph->kill();
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        form->ViewFrame->BuildThread->resume();
    }

    int qtObjects() const { return form->findChildren<QObject*>().size() + QApplication::allWidgets().size(); }

    FreshHome dir;
    std::unique_ptr<TBaseCommon> base;
    std::unique_ptr<TMainForm> form;
    GstTracer* tracer = nullptr;

private:
    int FCount = 0;
};

} // namespace

TEST_F(BrowseMemoryTest, TwoHundredSelectionsLeaveNoGraphObjectBehind)
{
    ASSERT_NE(tracer, nullptr) << "GStreamer's leaks tracer did not start";
    const auto args = [](const char* text) {
        return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };
    const auto video = [&args](const char* size) {
        return args("-f lavfi -i") +
               QStringList{QStringLiteral("testsrc2=rate=25:duration=1:size=") + QLatin1String(size)};
    };
    const QStringList sound = args("-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1");
    const QStringList hevc10 =
        args("-c:v libx265 -preset ultrafast -x265-params log-level=error -pix_fmt yuv420p10le -tag:v hvc1");
    const QStringList hevc = args("-c:v libx265 -preset ultrafast -x265-params log-level=error -tag:v hvc1");
    // Sizes from 320 x 240 to 1280 x 720; H.264, HEVC and HEVC 10-bit; with
    // and without sound; .mp4 and .mov.
    addClip(MediaClips::h264AacMp4());
    addClip(MediaClips::make(QStringLiteral("hevc10_720p_audio.mp4"),
                             video("1280x720") + sound + hevc10 + args("-c:a aac")));
    addClip(MediaClips::make(QStringLiteral("hevc_360p_audio.mov"),
                             video("640x360") + sound + hevc + args("-c:a aac")));
    addClip(MediaClips::h264OnlyMp4());
    addClip(MediaClips::make(QStringLiteral("hevc10_360p_mute.mov"), video("640x360") + hevc10));
    addClip(MediaClips::longGopMp4(1, QStringLiteral("1280x720"), 1));

    // Every clip once, so that what GStreamer makes once for a codec is made.
    walk(11);
    tearDownGraph();
    const int qtBefore = qtObjects();
    g_signal_emit_by_name(tracer, "activity-start-tracking");

    walk(200);
    tearDownGraph();
    // A streaming thread lets its task go a moment after the teardown joined
    // it, and the background decoder takes its pipeline down on its own
    // thread once that pipeline's first picture (at most 5 s) has come: the
    // count is read again until it settles (each reading counts from the one
    // before).
    std::map<std::string, int> growth;
    const auto settled = [&] {
        for (const auto& [type, n] : growthSinceCheckpoint(tracer))
            growth[type] += n;
        // The window keeps the last picture it drew to repaint it, and the
        // renderer the newest one not drawn yet: held or not, as the teardown
        // met them, before the walk and after it. Fewer objects than before
        // is nothing left behind: a task of the teardown before the walk may
        // end during it.
        std::erase_if(growth, [](const auto& entry) {
            return entry.second <= 0 || (entry.second <= 2 && (entry.first == "GstBuffer" ||
                                                                         entry.first == "GstMemory" ||
                                                                         entry.first == "GstSample"));
        });
        return growth.empty();
    };
    pumpUntil(settled, 10000);
    EXPECT_TRUE(growth.empty()) << "GStreamer objects alive after 200 selections, less those alive before:\n"
                                << describe(growth);
    EXPECT_EQ(form->navman->frameSteps().cache().count(), 0);
    EXPECT_EQ(qtObjects(), qtBefore);
}
