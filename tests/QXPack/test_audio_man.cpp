/*
 * Tests the audio manager against a real GStreamer graph and its gauge: the volume-to-attenuation
 * law and the gain it puts on the renderer's volume element, steps of a thousand, muting, losing
 * the renderer or the graph manager, the pace of playback without a device, the stored preferences
 * and the keypad shortcuts. The fixture gives the manager its gauge and the clip's graph manager,
 * then open() plays an AAC-only clip through decodebin into the manager's own renderer and waits
 * for the pause. Volumes run from 0 to 10000, and out-of-range values end at those bounds.
 */
#include "OutputGraphs.h"
#include "TestSupport.h"
#include "uAudioMan.h"
#include "uDecoders.h"
#include "uFileGraph.h"
#include "uGaugeVolume.h"
#include "uMacroRecorder.h"
#include "uPreferences.h"
#include "uPrivateLAV.h"
#include "uShortcutDispatch.h"
#include "uTimerNavMan.h"
#include "uvideoman.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Starts at -1, a gain the element never reports, so a failed read stands out in the comparison.
double elementGain(GstElement* volume)
{
    gdouble gain = -1;
    g_object_get(volume, "volume", &gain, nullptr);
    return gain;
}

// The output chose the silent sink that stands in for a missing device.
bool playsWithoutDevice(GstElement* renderer)
{
    // Walks the renderer bin at every depth and stops at the first element made by the fakesink
    // factory; each item is a GValue holding an object reference, so it is reset after use and
    // unset at the end.
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(renderer));
    GValue item = G_VALUE_INIT;
    bool silent = false;
    while (!silent && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item)));
        silent = factory && g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "fakesink") == 0;
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return silent;
}

// The manager with its gauge, its renderer in a graph playing an audio clip.
struct AudioMan : ::testing::Test {
    // The body runs once all three members exist; the clip's graph manager serves both as the
    // manager's graph manager and as its filter graph.
    AudioMan()
    {
        aud.setAudioGauge(&gauge);
        aud.setGrapheMan(&clip.graph);
        aud.setFilterGraph(&clip.graph);
    }

    bool open()
    {
        // No video renderer: the clip has only audio, whose decoded pad goes to pin 0 of the
        // manager's renderer; true only when the elements joined and the graph reached PAUSED
        // within five seconds.
        return clip.open(MediaClips::aacOnlyMp4(), nullptr, aud.renderer().element()) && clip.preroll();
    }

    TGaugeVolume gauge;
    TAudioMan aud;
    TClipGraph clip;
};

} // namespace

TEST_F(AudioMan, TheVolumeFollowsTheLogarithmicLaw)
{
    ASSERT_TRUE(open());
    // The expected gain is 10^(attenuation/2000), the amplitude of attenuation/100 decibels: 5000
    // gives -752, so 10^-0.376 ≈ 0.42; 12000 and -3 give the same as 10000 and 0.
    const struct {
        qint32 volume;
        qint32 attenuation;
    } cases[] = {{10000, 0}, {5000, -752}, {1000, -2499}, {0, -10000}, {12000, 0}, {-3, -10000}};
    for (const auto& c : cases) {
        aud.setVolume(c.volume);
        EXPECT_EQ(volumeAttenuation(aud.Volume()), c.attenuation) << c.volume;
        // At -10000 or below the gain is exactly 0, silence rather than 10^-5.
        const double expected = c.attenuation <= -10000 ? 0.0 : std::pow(10.0, c.attenuation / 2000.0);
        EXPECT_NEAR(elementGain(aud.renderer().volumeElement()), expected, 1e-6) << c.volume;
        EXPECT_EQ(gauge.Progress(), std::clamp(c.volume, 0, 10000));
    }
}

// No open(): the steps need no prerolled graph, only the graph manager the fixture attached.
TEST_F(AudioMan, StepsOfAThousandStayInTheRangeAndGoThroughTheSetting)
{
    const struct {
        qint32 from;
        bool up;
        qint32 to;
    } cases[] = {{9500, true, 10000}, {500, false, 0}, {5000, true, 6000}, {5000, false, 4000}, {10000, true, 10000}};
    QStringList lines;
    TMacroRecorder::setTarget([&](const QString& line) { lines << line; });
    for (const auto& c : cases) {
        aud.setVolume(c.from);
        // Cleared after setVolume, so only what the step itself records is compared.
        lines.clear();
        if (c.up)
            aud.IncVolume();
        else
            aud.DecVolume();
        EXPECT_EQ(aud.Volume(), c.to) << c.from << (c.up ? " +" : " -");
        EXPECT_EQ(aud.iaVolume->Value, c.to);
        EXPECT_EQ(clip.graph.volume(), c.to);
        EXPECT_EQ(gauge.Progress(), c.to);
        // Exactly one line per step, even at 10000 where the volume does not change.
        EXPECT_EQ(lines, QStringList{aud.iaVolume->macroLine()}) << "the step is recorded";
    }
    // The target captures the local list by reference; clearing it keeps the recorder from calling
    // into a list that is gone.
    TMacroRecorder::clearTarget();
}

TEST_F(AudioMan, MutingSilencesTheGraphButNotTheGauge)
{
    ASSERT_TRUE(open());
    // Muted, the graph and the element are at 0 while the gauge and Volume() keep the stored 7000;
    // unmuting puts back the gain of the same law as above.
    aud.setVolume(7000);
    aud.caMute->setChecked(true);
    EXPECT_EQ(clip.graph.volume(), 0);
    EXPECT_EQ(elementGain(aud.renderer().volumeElement()), 0.0);
    EXPECT_EQ(gauge.Progress(), 7000);
    EXPECT_EQ(aud.Volume(), 7000) << "read while muted: the stored volume, not the graph's 0";
    aud.caMute->setChecked(false);
    EXPECT_EQ(clip.graph.volume(), 7000);
    EXPECT_NEAR(elementGain(aud.renderer().volumeElement()), attenuationGain(volumeAttenuation(7000)), 1e-6);
}

TEST_F(AudioMan, WithoutItsRendererTheVolumeStillReachesGaugeAndGraph)
{
    ASSERT_TRUE(open());
    // Taking the filter graph away removes the renderer, found by its element name, from the
    // pipeline; gst_bin_get_by_name returns a reference, released if found.
    aud.setFilterGraph(nullptr);
    GstElement* inGraph = gst_bin_get_by_name(GST_BIN(clip.graph.Graph()), "QX Audio Renderer");
    EXPECT_EQ(inGraph, nullptr);
    if (inGraph)
        gst_object_unref(inGraph);
    aud.setVolume(3000);
    // 3000 plus a step of 1000 reaches both gauge and graph manager as 4000.
    aud.IncVolume();
    EXPECT_EQ(gauge.Progress(), 4000);
    EXPECT_EQ(clip.graph.volume(), 4000);

    // Without a graph manager only the gauge follows: the graph keeps 4000.
    aud.setGrapheMan(nullptr);
    aud.setVolume(2000);
    EXPECT_EQ(gauge.Progress(), 2000);
    EXPECT_EQ(clip.graph.volume(), 4000);
}

// An audio file in the graph the program builds, so that the audio output
// alone sets the pace.
TEST(AudioManPlaying, WithoutADeviceTheOutputKeepsTheClocksPace)
{
    // The private LAV decoders must be registered before the file graph is built with
    // usePrivateFilters().
    registerPrivateLAV(MediaClips::builtPrivateFolder() + QStringLiteral("LAV/"));
    TTimerNavman navman;
    TVideoMan vidman;
    TAudioMan audman;
    TFileGraph graph{&navman, &vidman, &audman};
    graph.usePrivateFilters();
    // The four-second AAC-only clip builds as audio only.
    ASSERT_EQ(graph.build(MediaClips::aacOnlyMp4(4)), brAudioOnly);
    // Only the silent fallback sink shows whether the output paces itself; graph.kill() comes
    // before the skip because GTEST_SKIP returns from the test.
    if (!playsWithoutDevice(audman.renderer().element())) {
        graph.kill();
        GTEST_SKIP() << "this machine has an audio device";
    }

    // Two seconds in the navigation's units.
    constexpr qint64 kPlayed = 2 * kUnitsPerSecond;
    qint64 position = 0;
    QElapsedTimer wall;
    // The wall clock starts before play(), so start-up time counts within the 1800 to 2200 ms
    // window, two seconds within a tenth.
    wall.start();
    ASSERT_TRUE(navman.play());
    const bool reached = pumpUntil([&] { return navman.getCurrentPosition(position) && position >= kPlayed; }, 10000);
    const qint64 elapsedMs = wall.elapsed();
    // Killed before the assertion, so the graph stops even when the position was never reached.
    graph.kill();
    ASSERT_TRUE(reached) << "stood at " << position;
    // Two seconds of the file take two seconds, within a tenth.
    EXPECT_GE(elapsedMs, 1800) << "milliseconds to play two seconds";
    EXPECT_LE(elapsedMs, 2200) << "milliseconds to play two seconds";
}

TEST(AudioManPrefs, TheStoredVolumeIsClampedAndTheDecodersHaveTheirSubKey)
{
    TempFolder dir;
    // Both the configuration home and the portable program folder point into the temporary folder.
    qputenv("XDG_CONFIG_HOME", dir.file(QStringLiteral("config")).toUtf8());
    QWidget owner;
    TOrvanePreferences prefs(&owner);
    prefs.setProgramFolder(dir.path() + QLatin1Char('/'));
    prefs.setTitre(QStringLiteral("AudioManTest"));
    prefs.setMode(spPortable);
    // 12000 is stored out of range; loading it yields 10000 for the manager and its gauge.
    ASSERT_TRUE(prefs.writeInteger(QStringLiteral("Volume"), 12000));
    ASSERT_TRUE(prefs.writeBool(QStringLiteral("Mute"), true));

    TGaugeVolume gauge;
    TGrapheMan graph;
    TAudioMan aud;
    aud.setAudioGauge(&gauge);
    EXPECT_TRUE(aud.LoadFromPrefs(prefs));
    EXPECT_EQ(aud.Volume(), 10000);
    EXPECT_EQ(gauge.Progress(), 10000);
    EXPECT_TRUE(aud.Mute());

    const TMediaRec media{QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
    // The preferred decoder links are one shared list, so it is cleared before and after this
    // test.
    preferredAudioLinks().clear();
    preferredAudioLinks().setlink(media, TFilterRec::create(QUuid::createUuid(), QStringLiteral("Some decoder"), ftCom));
    aud.setGrapheMan(&graph);
    aud.caMute->setChecked(false);
    // The graph's volume is set behind the manager's back: saving writes 3500, read from the
    // graph, not the manager's 10000.
    graph.setVolume(3500);
    EXPECT_TRUE(aud.SaveToPrefs(prefs));
    EXPECT_EQ(prefs.readInteger(QStringLiteral("Volume"), 0), 3500) << "the volume read back from the graph";

    // A fresh manager with an empty list must rebuild the single link from what was saved.
    preferredAudioLinks().clear();
    TAudioMan loaded;
    EXPECT_TRUE(loaded.LoadFromPrefs(prefs));
    ASSERT_EQ(preferredAudioLinks().count(), 1);
    EXPECT_EQ(preferredAudioLinks().at(0).media, media);
    EXPECT_EQ(preferredAudioLinks().at(0).decoder->name, QStringLiteral("Some decoder"));
    // Each saved decoder is a value of the AudioDecoders subkey; one link gives the single name
    // dc0.
    EXPECT_TRUE(prefs.openkey(QStringLiteral("AudioDecoders")));
    QStringList keys;
    EXPECT_TRUE(prefs.readkeys(keys));
    EXPECT_EQ(keys, QStringList{QStringLiteral("dc0")});
    prefs.closekey();
    preferredAudioLinks().clear();
    qunsetenv("XDG_CONFIG_HOME");
}

TEST(AudioManKeys, TheKeypadChangesTheVolumeWhileATextBoxHasTheFocus)
{
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    // Owned by the window, like the text box and the layout.
    auto* aud = new TAudioMan(&window);
    // The dispatcher is installed on the window while the text box keeps the focus, so the keys go
    // through it first.
    TShortcutDispatcher::install(&window);
    window.show();
    edit->setFocus();
    aud->setVolume(5000);

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        qint32 volume;
        QString typed;
    } cases[] = {
        {Qt::Key_Plus, Qt::KeypadModifier, 6000, QString()},
        {Qt::Key_Minus, Qt::KeypadModifier, 5000, QString()},
        {Qt::Key_Minus, Qt::KeypadModifier, 4000, QString()},
        // The main keyboard's + and - are the text box's.
        {Qt::Key_Plus, Qt::NoModifier, 4000, QStringLiteral("+")},
        {Qt::Key_Minus, Qt::NoModifier, 4000, QStringLiteral("-")},
    };
    for (const auto& c : cases) {
        // Cleared each round, so only the character of this click is compared.
        edit->clear();
        QTest::keyClick(edit, c.key, c.modifiers);
        EXPECT_EQ(aud->Volume(), c.volume) << c.key << " " << c.modifiers.toInt();
        EXPECT_EQ(edit->text(), c.typed) << c.key << " " << c.modifiers.toInt();
    }
}
