/*
 * Tests TTimerNavman: converting positions to and from text, its table of actions, and navigation
 * on a real graph opened by openClip. Positions count units of which kSecond holds ten million,
 * and kTpf25 is one frame at 25 fps. Fixtures open a clip before each test. Many tests attach a
 * TNavBar and check how seeks, refresh ticks and playback reach its edit box, slider and buttons.
 * They observe the manager through callbacks (onAbsolutePosition, OnDisplayTime, OnKPosition and
 * others) and through macro lines caught by TRecording.
 */
#include "MediaClips.h"
#include "uMacroRecorder.h"
#include "uNavBar.h"
#include "uScriptAction.h"
#include "uTimerNavMan.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <ostream>

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// kSecond / 25: 10 000 000 / 25 = 400 000.
constexpr qint64 kTpf25 = 400000;
constexpr qint64 kSecond = 10000000;

// The file through decodebin into one clock-synchronised fakesink per stream,
// built in the manager's own graph and brought to its first frame.
bool openClip(TTimerNavman& nav, const QString& path, qint64 tpf = kTpf25)
{
    if (path.isEmpty())
        return false;
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* decode = gst_element_factory_make("decodebin", nullptr);
    if (!source || !decode)
        return false;
    g_object_set(source, "location", path.toUtf8().constData(), nullptr);
    if (nav.AddFilter(source, QStringLiteral("source")) != S_OK || nav.AddFilter(decode, QStringLiteral("decode")) != S_OK
        || !gst_element_link(source, decode))
        return false;
    // Runs once per decoded stream, so the graph gets one synchronised sink per stream and can
    // finish prerolling.
    g_signal_connect(decode, "pad-added", G_CALLBACK(+[](GstElement* element, GstPad* pad, gpointer) {
                         // gst_element_get_parent returns a reference, released at the end of the
                         // callback, as is the sink pad reference.
                         GstObject* graph = gst_element_get_parent(element);
                         GstElement* sink = gst_element_factory_make("fakesink", nullptr);
                         g_object_set(sink, "sync", TRUE, nullptr);
                         gst_bin_add(GST_BIN(graph), sink);
                         GstPad* input = gst_element_get_static_pad(sink, "sink");
                         gst_pad_link(pad, input);
                         gst_object_unref(input);
                         gst_element_sync_state_with_parent(sink);
                         gst_object_unref(graph);
                     }),
                     nullptr);
    if (!nav.pause())
        return false;
    nav.init();
    nav.timePerFrameReported(tpf);
    // Succeeds only if the reported frame time was accepted and a duration is known.
    return nav.timeperframe() == tpf && nav.duration() > 0;
}

template <typename A>
A* action(TTimerNavman& nav, const char* name)
{
    return nav.recuperer<A>(QString::fromLatin1(name));
}

// A shown window around a navigation bar and one more control, so that focus can move.
struct TBarWindow {
    // The edit sits below the bar, so there is a second control for focus to move to. The window
    // is made active so focus and keyboard events reach it; the wait's result is ignored.
    TBarWindow()
    {
        window.resize(500, 200);
        bar = new TNavBar(&window);
        after = new QLineEdit(&window);
        after->move(0, 150);
        window.show();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window);
    }
    QWidget window;
    TNavBar* bar;
    QLineEdit* after;
};

// Records the macro lines written while it lives.
struct TRecording {
    // The callback captures this, so the destructor clears the target before the lines it appends
    // to are destroyed.
    TRecording()
    {
        TMacroRecorder::setTarget([this](const QString& line) { lines << line; });
    }
    ~TRecording() { TMacroRecorder::clearTarget(); }
    QStringList lines;
};

// Compares 16-pixel renderings, since QIcon objects cannot be compared directly.
bool sameImage(const QIcon& icon, QStyle::StandardPixmap standard)
{
    return icon.pixmap(16).toImage() == QApplication::style()->standardIcon(standard).pixmap(16).toImage();
}

} // namespace

// ---------------------------------------------------------------------------
// Position text

TEST(PositionText, FormatsHoursMinutesSecondsAndNearestFrame)
{
    // Example 36012000000: 3601 seconds is 1:00:01, and the remaining 2 000 000 / 400 000 = 5
    // frames. Example max with tpf 0: 922337203685 seconds is 256204778 h 48 min 5 s; the
    // remaining 4775807 at 10 000 per frame is 477.58, which rounds to 478.
    const struct {
        qint64 position;
        qint64 tpf;
        const char* text;
    } cases[] = {
        {9999900000, kTpf25, "0:16:40:00"}, // less than half a frame before the second: that second
        {9999700000, kTpf25, "0:16:39:24"},
        {36012000000, kTpf25, "1:00:01:05"},
        {0, kTpf25, "0:00:00:00"},
        {200000, kTpf25, "0:00:00:00"}, // half a frame: ties go to the even frame
        {600000, kTpf25, "0:00:00:02"},
        {1000000, kTpf25, "0:00:00:02"},
        {15000, 0, "0:00:00:02"}, // no time per frame yet: 10 000
        {12345678, 1, "0:00:01:2345678"},
        {360000000000, kTpf25, "10:00:00:00"},
        {-kSecond, kTpf25, "-0:00:01:00"},
        {std::numeric_limits<qint64>::max(), 0, "256204778:48:05:478"},
        {std::numeric_limits<qint64>::min(), 0, "-256204778:48:05:478"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(positionText(c.position, c.tpf), QString::fromLatin1(c.text)) << c.position << " / " << c.tpf;
}

TEST(PositionText, NtscFramesRunFrom00To29AndRoundToTheNearest)
{
    // 333667 units is one 29.97 fps frame, so the text shows frames 00 to 29.
    constexpr qint64 tpf = 333667;
    QSet<QString> frames;
    QString previous;
    // 3600 frames covers 120 seconds, so second boundaries are crossed many times.
    for (qint64 n = 0; n < 30 * 120; ++n) {
        const QString text = positionText(n * tpf, tpf);
        const int ff = text.section(QLatin1Char(':'), 3).toInt();
        ASSERT_GE(ff, 0) << text.toStdString();
        ASSERT_LE(ff, 29) << text.toStdString();
        // Rounding must never show two consecutive frames with the same text.
        ASSERT_NE(text, previous) << "frame " << n << " shows as the one before";
        frames.insert(text.section(QLatin1Char(':'), 3));
        previous = text;
    }
    EXPECT_EQ(frames.size(), 30);
    // Half a frame is 166833.5, so 166833 stays on frame 10 and 166834 rounds up to 11.
    EXPECT_EQ(positionText(10 * tpf + 166833, tpf), QStringLiteral("0:00:00:10"));
    EXPECT_EQ(positionText(10 * tpf + 166834, tpf), QStringLiteral("0:00:00:11"));
}

TEST(PositionText, ParsesByPlacesFromTheEnd)
{
    const struct {
        const char* text;
        qint64 position;
    } cases[] = {
        {"1:02:03:04", 37231600000},
        {"10:00:00:00", 360000000000},
        {"0:00:00:00", 0},
        {"12:34:56:07", 452960000000 + 7 * kTpf25},
        {"ab:cd:ef:gh", 0},
        {"1:0x:03:04", 3603 * kSecond + 4 * kTpf25}, // a non-number counts as 0
        {"1:2x:03:04", 3603 * kSecond + 4 * kTpf25}, // also when it starts with digits
        {"5200000000000000000000x:00:00:00", 0},     // and however many
        {"", 0},
        {"12", 12 * kTpf25}, // frames, not hours
        {"3:04", 3 * kSecond + 4 * kTpf25},
        {"2:03:04", 123 * kSecond + 4 * kTpf25},
        {"-1:00:00:00", -3600 * kSecond},
        {"596523:00:00:00", 2147482800 * kSecond},
    };
    for (const auto& c : cases) {
        // -1 is a sentinel, so a parse that claims success without writing fails the test.
        qint64 position = -1;
        EXPECT_TRUE(parsePositionText(QString::fromLatin1(c.text), kTpf25, position)) << c.text;
        EXPECT_EQ(position, c.position) << c.text;
    }
}

TEST(PositionText, RefusesTextsWhoseSecondsOrResultOverflow)
{
    const struct {
        const char* text;
        qint64 tpf;
    } cases[] = {
        {"596523:99:99:00", kTpf25}, // one field short of 596 524 hours already passes 2^31 seconds
        {"596524:00:00:00", kTpf25},
        {"-596524:00:00:00", kTpf25},
        {"99999999999999999999999999999:00:00:00", kTpf25},
        {"0:00:00:99", std::numeric_limits<qint64>::max()},
        {"596523:00:00:99", std::numeric_limits<qint64>::max() / 99},
    };
    for (const auto& c : cases) {
        // 42 is a sentinel: a refused text must leave the output untouched.
        qint64 position = 42;
        EXPECT_FALSE(parsePositionText(QString::fromLatin1(c.text), c.tpf, position)) << c.text;
        EXPECT_EQ(position, 42) << c.text;
    }
}

// ---------------------------------------------------------------------------
// Actions

TEST(TimerNavmanActions, CarryTheirNamesKeysTextsAndImages)
{
    TTimerNavman nav;
    // Builds a QKeySequence from one modifier set and one key, matching how ShortCut() is
    // compared.
    const auto key = [](Qt::KeyboardModifiers modifiers, Qt::Key k) { return QKeySequence(QKeyCombination(modifiers, k)); };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const struct {
        const char* name;
        const char* script;
        QKeySequence shortcut;
        const char* caption;
        const char* hint;
        int image;
    } cases[] = {
        {"caPlay", "Play", key(ctrl, Qt::Key_Space), "Play", "Jouer le flux vidéo et/ou audio", 9},
        {"naReculeDebut", "ReculeDebut", key(ctrlShift, Qt::Key_Home), "Début", "Reculer au début", 7},
        {"naReculeScene", "ReculeScene", key(ctrl, Qt::Key_Home), "", "Reculer à la scène précédente", 7},
        {"naReculeTrack", "ReculeTrack", key(ctrl, Qt::Key_Home), "",
         "Reculer à la scène précédente\r\nou tenez Shift pour Reculer au Début", 7},
        {"naRecule10Minutes", "Recule10Minutes", key(ctrlShift, Qt::Key_PageDown), "", "Reculer de dix minutes", -1},
        {"naReculeMinute", "ReculeMinute", key(ctrl, Qt::Key_PageDown), "", "Reculer d'une minute", 5},
        {"naReculeHigh", "ReculeHigh", {}, "", "Reculer d'une minute\r\nou tenez Shift pour Reculer de 10 minutes", 5},
        {"naRecule10Secondes", "Recule10Secondes", key(ctrlShift, Qt::Key_Down), "", "Reculer de dix secondes", -1},
        {"naReculeSeconde", "ReculeSeconde", key(ctrl, Qt::Key_Down), "", "Reculer d'une seconde", 6},
        {"naReculeMedium", "ReculeMedium", {}, "", "Reculer d'une seconde\r\nou tenez Shift pour Reculer de 10 secondes",
         6},
        {"naRecule10Frames", "Recule10Frames", key(ctrlShift, Qt::Key_Left), "", "Reculer de dix frames", -1},
        {"naReculeFrame", "ReculeFrame", key(ctrl, Qt::Key_Left), "", "Reculer d'une frame", 4},
        {"naReculeLow", "ReculeLow", {}, "", "Reculer d'une frame\r\nou tenez Shift pour Reculer de 10 frames", 4},
        {"naAvanceFin", "AvanceFin", key(ctrlShift, Qt::Key_End), "Fin", "Cliquez pour aller à la fin", 3},
        {"naAvanceScene", "AvanceScene", key(ctrl, Qt::Key_End), "Scène suivante",
         "Cliquez pour avancer à la Scène suivante", 3},
        {"naAvanceTrack", "AvanceTrack", key(ctrl, Qt::Key_End), "Scène suivante",
         "Cliquez pour avancer à la Scène suivante.\r\nSi vous pressez Shift vous avancerez à la Fin", 3},
        {"naAvance10Minutes", "Avance10Minutes", key(ctrlShift, Qt::Key_PageUp), "Avancer de 10 minutes",
         "Cliquez pour avancer de 10 minutes", -1},
        {"naAvanceMinute", "AvanceMinute", key(ctrl, Qt::Key_PageUp), "Avancer d'une minute",
         "Cliquez pour avancer d'une minute", 2},
        {"naAvanceHigh", "AvanceHigh", {}, "Avancer d'une ou 10 minutes",
         "Cliquez pour avancer d'une minute.\r\nSi vous pressez Shift vous avancerez de 10 minutes", 2},
        {"naAvance10Secondes", "Avance10Secondes", key(ctrlShift, Qt::Key_Up), "Avancer de 10 secondes",
         "Cliquez pour avancer de 10 secondes", -1},
        {"naAvanceSeconde", "AvanceSeconde", key(ctrl, Qt::Key_Up), "Avancer d'une seconde",
         "Cliquez pour avancer d'une seconde", 1},
        {"naAvanceMedium", "AvanceMedium", {}, "Avancer d'une ou 10 secondes",
         "Cliquez pour avancer d'une seconde.\r\nSi vous pressez Shift vous avancerez de 10 secondes", 1},
        {"naAvance10Frames", "Avance10Frames", key(ctrlShift, Qt::Key_Right), "Avancer de 10 frames",
         "Cliquez pour avancer de 10 frames", -1},
        {"naAvanceFrame", "AvanceFrame", key(ctrl, Qt::Key_Right), "Avancer d'une frame",
         "Cliquez pour avancer d'une frame", 0},
        {"naAvanceLow", "AvanceLow", {}, "Avancer d'une ou 10 frames",
         "Cliquez pour avancer d'une frame.\r\nSi vous pressez Shift vous avancerez de 10 frames", 0},
        {"caVitesseCompatible", "VitesseCompatible", key(ctrl, Qt::Key_B), "Vitesse Normale",
         "Jouer la vidéo à la vitesse normale", -1},
        {"caSeekPrecision", "SeekPrecision", {}, "Precise Navigation", "Click to activate precise navigation", -1},
        {"caPlayBackwards", "PlayBackwards", key(ctrlShift, Qt::Key_Space), "Play Backwards", "Play Backwards", 10},
        {"iaSeekPrepos", "SeekPrepos", {}, "SeekPrepos", nullptr, -1}, // no hint of its own
        {"waStrPosition", "Position", {}, "StrPosition", "Select the position in hh:mm:ss:ff and type Enter", -1},
    };
    // The table must list every action the manager holds, so adding an action without a row fails
    // here.
    ASSERT_EQ(nav.actions().size(), static_cast<qsizetype>(std::size(cases)));
    for (const auto& c : cases) {
        const auto* a = action<TCustomAbstractAction>(nav, c.name);
        ASSERT_NE(a, nullptr) << c.name;
        EXPECT_EQ(a->ScriptName().toStdString(), c.script) << c.name;
        EXPECT_EQ(a->ShortCut(), c.shortcut) << c.name;
        EXPECT_EQ(a->Caption().toStdString(), c.caption) << c.name;
        // A null hint skips the check, for iaSeekPrepos as its comment says.
        if (c.hint)
            EXPECT_EQ(a->Hint().toStdString(), c.hint) << c.name;
        EXPECT_EQ(a->ImageIndex, c.image) << c.name;
        EXPECT_EQ(a->Category, QStringLiteral("internal")) << c.name;
        EXPECT_TRUE(a->IncludePrefs) << c.name;
        // Only these three actions are expected to apply their value at load.
        const bool appliedAtLoad = QByteArray(c.name) == "caVitesseCompatible" || QByteArray(c.name) == "caSeekPrecision"
                                   || QByteArray(c.name) == "iaSeekPrepos";
        EXPECT_EQ(a->ApplyWhenLoad, appliedAtLoad) << c.name;
    }
    EXPECT_EQ(action<TIntegerAction>(nav, "iaSeekPrepos")->DefaultValue, 1000);
    EXPECT_EQ(action<TStringAction>(nav, "waStrPosition")->DefaultValue, QStringLiteral("0:00:00:00"));

    // The scene and track commands share their keys: the earlier in the list wins.
    EXPECT_EQ(nav.findShortcut(QKeyCombination(Qt::ControlModifier, Qt::Key_Home)), action<TNopeAction>(nav, "naReculeScene"));
    EXPECT_EQ(nav.findShortcut(QKeyCombination(Qt::ControlModifier, Qt::Key_End)), action<TNopeAction>(nav, "naAvanceScene"));

    auto* play = action<TCheckAction>(nav, "caPlay");
    // Checking caPlay swaps its caption, hint, image index and icon to the pause forms; unchecking
    // restores the play icon.
    play->_setcheck(true);
    EXPECT_EQ(play->Caption(), QStringLiteral("Pause"));
    EXPECT_EQ(play->Hint(), QStringLiteral("Mettre en pause"));
    EXPECT_EQ(play->ImageIndex, 8);
    EXPECT_TRUE(sameImage(play->icon(), QStyle::SP_MediaPause));
    play->_setcheck(false);
    EXPECT_TRUE(sameImage(play->icon(), QStyle::SP_MediaPlay));

    // Playing backwards, its button offers to pause; without a video it does not start.
    auto* backwards = action<TCheckAction>(nav, "caPlayBackwards");
    EXPECT_EQ(backwards->TrueHint(), QStringLiteral("Mettre en pause"));
    EXPECT_EQ(backwards->TrueImageIndex(), 8);
    EXPECT_EQ(backwards->macroLine(), QStringLiteral("setPlayBackwards(False);"));
    EXPECT_EQ(backwards->ScriptHeader(),
              QStringLiteral("procedure setPlayBackwards(const fisTrue:Boolean);\r\nprocedure PlayBackwards;"));
    // No video is playing, so the toggle must leave the action unchecked and playingBackwards
    // false.
    backwards->toggle();
    EXPECT_FALSE(backwards->Checked());
    EXPECT_FALSE(nav.playingBackwards());
}

// ---------------------------------------------------------------------------
// Navigation on a real graph

namespace {

class TimerNavman : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(openClip(nav, MediaClips::h264AacMp4())); }

    qint64 position()
    {
        qint64 p = -1;
        // Returns -1 when the manager cannot report a position, so that case fails any comparison
        // with a real position.
        return nav.getCurrentPosition(p) ? p : -1;
    }
    void goTo(const char* text) { ASSERT_TRUE(nav.setStrposition(QString::fromLatin1(text))); }
    // One frame before Fin, which is duration minus one frame. The clamping moves below expect
    // this as the last reachable position.
    qint64 lastReachable() const { return nav.duration() - 2 * nav.timeperframe(); }

    TTimerNavman nav;
};

// The same on a clip long enough for steps of ten seconds.
class TimerNavmanLong : public TimerNavman {
protected:
    void SetUp() override { ASSERT_TRUE(openClip(nav, MediaClips::h264AacMp4(30))); }
};

} // namespace

TEST_F(TimerNavman, MovesClampToThePlayableRange)
{
    // Over 1.5 seconds, so the setMilliPosition(1500) row lands without being clamped.
    ASSERT_GT(nav.duration(), 15000000);
    EXPECT_EQ(nav.Fin(), nav.duration() - kTpf25);
    const qint64 end = lastReachable();
    const struct {
        const char* from;
        std::function<void()> move;
        qint64 expected;
        const char* what;
    } cases[] = {
        {"0:00:01:00", [&] { nav.avance10Minutes(); }, end, "forward 10 minutes near the end"},
        {"0:00:01:00", [&] { nav.avanceMinute(); }, end, "forward 1 minute near the end"},
        {"0:00:01:00", [&] { nav.recule10Minutes(); }, 0, "back 10 minutes near the start"},
        {"0:00:01:00", [&] { nav.reculeSeconde(); }, 0, "back 1 second from 1 second"},
        {"0:00:00:10", [&] { nav.avanceFin(); }, end, "to the end"},
        {"0:00:00:10", [&] { nav.avanceScene(); }, end, "next scene with no scene list"},
        {"0:00:01:00", [&] { nav.reculeDebut(); }, 0, "to the start"},
        {"0:00:01:00", [&] { nav.reculeScene(); }, 0, "previous scene with no scene list"},
        {"0:00:01:00", [&] { nav.setposition(-kSecond, true); }, 0, "before the start"},
        {"0:00:00:00", [&] { nav.setposition(nav.duration() + kSecond, true); }, end, "past the end"},
        {"0:00:00:00", [&] { nav.setKposition(1024); }, end, "1024 / 1024"},
        {"0:00:00:00", [&] { nav.setKposition(512); }, nav.duration() / 2, "512 / 1024"},
        {"0:00:00:00", [&] { nav.setMilliPosition(1500); }, 15000000, "1500 ms"},
        {"0:00:00:00", [&] { nav.avance10Frames(); }, 10 * kTpf25, "10 frames"},
        {"0:00:01:00", [&] { nav.recule10Frames(); }, 15 * kTpf25, "back 10 frames"},
    };
    // Every case starts from its own typed position, so each move is checked on its own. After
    // every move the video must still be paused and the text must match the position.
    for (const auto& c : cases) {
        goTo(c.from);
        c.move();
        EXPECT_EQ(position(), c.expected) << c.what;
        EXPECT_EQ(nav.Strposition(), positionText(c.expected, kTpf25)) << c.what;
        EXPECT_EQ(nav.state(), gmPaused) << c.what;
    }
}

TEST_F(TimerNavman, FrameStepsMoveThePositionTextByExactlyOneFrame)
{
    // The starting points include the last frame of a second (24) and the first frame of the next,
    // so steps across second boundaries are covered.
    for (const char* from : {"0:00:00:00", "0:00:00:10", "0:00:00:24", "0:00:01:00", "0:00:01:13"}) {
        goTo(from);
        qint64 start = 0;
        ASSERT_TRUE(parsePositionText(QString::fromLatin1(from), kTpf25, start));
        nav.avanceFrame();
        EXPECT_EQ(nav.Strposition(), positionText(start + kTpf25, kTpf25)) << "forward from " << from;
        nav.reculeFrame();
        EXPECT_EQ(nav.Strposition(), QString::fromLatin1(from)) << "back to " << from;
        // step() redraws the current frame without moving.
        nav.step();
        EXPECT_EQ(nav.Strposition(), QString::fromLatin1(from)) << "step shows " << from << " again";
    }
}

TEST_F(TimerNavman, ARequestMadeWhileASeekRunsIsDropped)
{
    const struct {
        const char* what;
        std::function<void()> request;
    } inner[] = {
        {"a second forward frame", [&] { nav.avanceFrame(); }},
        {"a second forward minute", [&] { nav.avanceMinute(); }},
        {"an absolute seek", [&] { nav.setposition(5 * kTpf25, true); }},
        {"the start", [&] { nav.reculeDebut(); }},
        {"a typed position", [&] { nav.setStrposition(QStringLiteral("0:00:00:05")); }},
        {"the end", [&] { nav.avanceFin(); }},
    };
    for (const auto& c : inner) {
        goTo("0:00:00:10");
        QList<qint64> targets;
        // onAbsolutePosition fires once per seek target. The nested request runs during the first
        // seek, so a second target in the list would mean it was not dropped.
        nav.onAbsolutePosition = [&](qint64 target) {
            targets << target;
            if (targets.size() == 1)
                c.request();
        };
        nav.avanceFrame();
        nav.onAbsolutePosition = nullptr;
        // From frame 10, only the outer forward step's target, frame 11, may appear.
        EXPECT_EQ(targets, QList<qint64>{11 * kTpf25}) << c.what;
        EXPECT_EQ(nav.Strposition(), QStringLiteral("0:00:00:11")) << c.what;
    }
    // The guard ends with the move: the next one runs.
    nav.avanceFrame();
    EXPECT_EQ(nav.Strposition(), QStringLiteral("0:00:00:12"));
}

TEST_F(TimerNavman, RefreshRedrawsOnlyWhenThePositionTextChanges)
{
    TNavBar bar;
    nav.setNavBar(&bar);
    QStringList shown;
    QList<qint32> proportions;
    nav.OnDisplayTime = [&](const QString& text) { shown << text; };
    nav.OnKPosition = [&](qint32 k) { proportions << k; };
    goTo("0:00:01:00");
    ASSERT_EQ(shown, QStringList{QStringLiteral("0:00:01:00")});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(nav.getposition(), kSecond);
    EXPECT_EQ(shown.size(), 1) << "a paused video redraws nothing";
    EXPECT_EQ(bar.CurrentEdit->text(), QStringLiteral("0:00:01:00"));
    // The slider counts units of 1024, so one second is 10000000 / 1024 = 9765.
    EXPECT_EQ(bar.tb->value(), kSecond / 1024);
    // The proportion is per 1024 of Fin, not of duration.
    EXPECT_EQ(proportions, QList<qint32>{static_cast<qint32>(kSecond * 1024 / nav.Fin())});

    // A new file redraws at its first refresh even on the same text.
    nav.init();
    nav.getposition();
    EXPECT_EQ(shown.size(), 2);
}

TEST_F(TimerNavman, TimePerFrameReportSetsTheRangeTheDurationLabelAndTheSlider)
{
    TNavBar bar;
    nav.setNavBar(&bar);
    QStringList durations;
    nav.OnDuration = [&](const QString& text) { durations << text; };
    const struct {
        qint64 sent;
        qint64 expected;
    } cases[] = {{kTpf25, kTpf25}, {333667, 333667}, {0, 333667}, {-5, 333667}, {kTpf25, kTpf25}};
    for (const auto& c : cases) {
        durations.clear();
        nav.timePerFrameReported(c.sent);
        EXPECT_EQ(nav.timeperframe(), c.expected) << c.sent;
        EXPECT_EQ(nav.Fin(), nav.duration() - c.expected) << c.sent;
        EXPECT_EQ(bar.DureeLab->text(), positionText(nav.duration(), c.expected)) << c.sent;
        // Like the proportion, the slider range is Fin in units of 1024.
        EXPECT_EQ(bar.tb->maximum(), (nav.duration() - c.expected) / 1024) << c.sent;
        EXPECT_EQ(durations, c.sent > 0 ? QStringList{bar.DureeLab->text()} : QStringList{}) << c.sent;
    }
    // init starts the new file at one unit a frame.
    nav.init();
    EXPECT_EQ(nav.timeperframe(), 1);
    EXPECT_EQ(nav.Fin(), nav.duration() - 1);
}

TEST_F(TimerNavman, SeekShowsItselfInTheEditBoxWhileItRuns)
{
    TNavBar bar;
    nav.setNavBar(&bar);
    QStringList events;
    nav.OnDisplaySeek = [&] { events << QStringLiteral("seek"); };
    nav.OnDisplayNormal = [&] { events << QStringLiteral("normal"); };
    nav.onAbsolutePosition = [&](qint64) {
        events << QStringLiteral("position");
        // While the seek runs, the edit box is italic and grey; the checks after the seek expect
        // normal text restored.
        EXPECT_TRUE(bar.CurrentEdit->font().italic());
        EXPECT_EQ(bar.CurrentEdit->palette().color(QPalette::Text), QColor(0xC0, 0xC0, 0xC0));
    };
    nav.avanceSeconde();
    EXPECT_EQ(events, (QStringList{QStringLiteral("seek"), QStringLiteral("position"), QStringLiteral("normal")}));
    EXPECT_FALSE(bar.CurrentEdit->font().italic());
    EXPECT_EQ(bar.CurrentEdit->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(bar.CurrentEdit->text(), QStringLiteral("0:00:01:00")) << "a seek while paused shows at once";
}

TEST_F(TimerNavman, PlayRunsTheRefreshAndAStepLeavesTheVideoPausedUnderPause)
{
    TNavBar bar;
    nav.setNavBar(&bar);
    auto* play = action<TCheckAction>(nav, "caPlay");
    EXPECT_EQ(bar.PlayBtn->text(), QStringLiteral("Play"));
    EXPECT_FALSE(nav.timerEnabled());

    // The click goes through the real button, so the action, the timer and the button text are all
    // checked together.
    QTest::mouseClick(bar.PlayBtn, Qt::LeftButton);
    EXPECT_TRUE(play->Checked());
    EXPECT_EQ(nav.state(), gmPlaying);
    EXPECT_TRUE(nav.timerEnabled());
    EXPECT_EQ(bar.PlayBtn->text(), QStringLiteral("Pause"));
    EXPECT_EQ(bar.PlayBtn->accessibleName(), QStringLiteral("Pause"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.CurrentEdit->text() != QStringLiteral("0:00:00:00"); }, 5000))
        << "the ticks show the position while playing";
    EXPECT_GT(bar.tb->value(), 0);

    // A frame step pauses the graph but leaves caPlay checked, so the button still says Pause.
    nav.avanceFrame();
    EXPECT_EQ(nav.state(), gmPaused);
    EXPECT_TRUE(play->Checked());
    EXPECT_EQ(bar.PlayBtn->text(), QStringLiteral("Pause"));

    // The next press pauses (it already is), the one after plays.
    QTest::mouseClick(bar.PlayBtn, Qt::LeftButton);
    EXPECT_FALSE(play->Checked());
    EXPECT_EQ(nav.state(), gmPaused);
    EXPECT_FALSE(nav.timerEnabled());
    EXPECT_EQ(bar.PlayBtn->text(), QStringLiteral("Play"));
    QTest::mouseClick(bar.PlayBtn, Qt::LeftButton);
    EXPECT_EQ(nav.state(), gmPlaying);
    // Leaves caPlay unchecked before the fixture is destroyed.
    play->setChecked(false);
}

TEST_F(TimerNavman, CommandsWorkWithoutANavigationBarAndAfterItIsDestroyed)
{
    // Both before a bar is attached and after it is destroyed, commands must update the position
    // without any widgets.
    nav.avanceSeconde();
    EXPECT_EQ(nav.Strposition(), QStringLiteral("0:00:01:00"));
    EXPECT_EQ(nav.MilliPosition(), 1000);

    auto bar = std::make_unique<TNavBar>();
    nav.setNavBar(bar.get());
    EXPECT_EQ(nav.PositionEdit(), bar->CurrentEdit);
    EXPECT_EQ(nav.Slider(), bar->tb);
    // Destroying the bar must clear every pointer the manager holds to it and to its controls.
    bar.reset();
    EXPECT_EQ(nav.NavBar(), nullptr);
    EXPECT_EQ(nav.PositionEdit(), nullptr);
    EXPECT_EQ(nav.Slider(), nullptr);
    EXPECT_FALSE(nav.PositionEditoutputActif());
    EXPECT_FALSE(nav.SliderActif());
    nav.avanceFrame();
    nav.setTimeperframe(kTpf25);
    EXPECT_EQ(nav.Strposition(), QStringLiteral("0:00:01:01"));

    // A bar detached by hand keeps its controls but no longer follows.
    TNavBar second;
    nav.setNavBar(&second);
    nav.setNavBar(nullptr);
    EXPECT_EQ(nav.PositionEdit(), nullptr);
    nav.avanceFrame();
    EXPECT_NE(second.CurrentEdit->text(), QStringLiteral("0:00:01:02"));
}

TEST_F(TimerNavman, NavigationWaitsForTheNextFileWhileSuspended)
{
    goTo("0:00:00:10");
    // While navigation is off, seeks, play, refresh ticks and frame-time reports all wait: nothing
    // reaches the graph.
    nav.setNavigationEnabled(false);
    int seeks = 0;
    nav.onAbsolutePosition = [&](qint64) { ++seeks; };
    auto* play = action<TCheckAction>(nav, "caPlay");

    nav.avanceSeconde();
    nav.setposition(kSecond, true);
    action<TNopeAction>(nav, "naAvanceFin")->trigger();
    EXPECT_EQ(seeks, 0);
    EXPECT_EQ(nav.getposition(), 0) << "ticks leave the graph alone";
    play->setChecked(true);
    EXPECT_EQ(nav.state(), gmPaused) << "play waits for the file";
    nav.timePerFrameReported(333667);
    EXPECT_EQ(nav.timeperframe(), kTpf25);

    // init re-enables navigation but sets the time per frame to 1, hence the setTimeperframe that
    // follows.
    nav.init();
    EXPECT_TRUE(nav.navigationEnabled());
    nav.setTimeperframe(kTpf25);
    nav.avanceSeconde();
    EXPECT_EQ(seeks, 1);
    play->_setcheck(false);
}

TEST_F(TimerNavman, SpeedModesKeepThePositionAndDropOrRestoreTheClock)
{
    goTo("0:00:01:00");
    QList<bool> modes;
    // OnVitesse receives the new mode on each change; the final list expects exactly one call per
    // change, even while paused.
    nav.OnVitesse = [&](bool maxi) { modes << maxi; };
    auto* compatible = action<TCheckAction>(nav, "caVitesseCompatible");

    // Paused: the mode changes, the picture stays where it is.
    compatible->setChecked(true);
    EXPECT_EQ(nav.state(), gmPaused);
    EXPECT_EQ(position(), kSecond);

    auto* play = action<TCheckAction>(nav, "caPlay");
    play->setChecked(true);
    ASSERT_EQ(nav.state(), gmPlaying);
    // gst_element_get_clock returns a reference or null, hence the unref after each check.
    GstClock* clock = gst_element_get_clock(nav.Graph());
    EXPECT_EQ(clock, nullptr) << "compatible speed plays with no clock";
    if (clock)
        gst_object_unref(clock);

    compatible->setChecked(false);
    EXPECT_EQ(nav.state(), gmPlaying);
    EXPECT_GE(position(), kSecond) << "the video does not start over";
    clock = gst_element_get_clock(nav.Graph());
    EXPECT_NE(clock, nullptr);
    if (clock)
        gst_object_unref(clock);

    compatible->setChecked(true);
    EXPECT_EQ(nav.state(), gmPlaying);
    EXPECT_GE(position(), kSecond);
    clock = gst_element_get_clock(nav.Graph());
    EXPECT_EQ(clock, nullptr);
    if (clock)
        gst_object_unref(clock);
    EXPECT_EQ(modes, (QList<bool>{true, false, true}));
    play->setChecked(false);
    compatible->setChecked(false);
}

TEST_F(TimerNavman, SliderSeeksWhenTheUserEndsAMoveAndNeverOnItsOwnChanges)
{
    TNavBar bar;
    nav.setNavBar(&bar);
    QSlider* slider = bar.tb;
    EXPECT_EQ(slider->minimum(), 0);
    // Range is Fin / 1024, matching the 1024-unit scale of the slider.
    EXPECT_EQ(slider->maximum(), nav.Fin() / 1024);
    int seeks = 0;
    nav.onAbsolutePosition = [&](qint64) { ++seeks; };

    // A value change from code, with no user move, must not seek.
    slider->setValue(5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(seeks, 0);
    EXPECT_EQ(position(), 0);

    slider->setSliderDown(true);
    EXPECT_FALSE(nav.SliderActif());
    slider->setValue(10000);
    QCoreApplication::processEvents();
    EXPECT_EQ(seeks, 0) << "no seek while the thumb is held";
    nav.avanceFrame();
    EXPECT_EQ(slider->value(), 10000) << "the thumb under the mouse does not follow the position";
    slider->setSliderDown(false);
    EXPECT_TRUE(nav.SliderActif());
    // One seek comes from avanceFrame and one from releasing the thumb.
    EXPECT_EQ(seeks, 2);
    // The slider value times 1024: 10000 * 1024.
    EXPECT_EQ(position(), 10000 * 1024);

    // A keyboard step ends a move as well.
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    QCoreApplication::processEvents();
    EXPECT_EQ(seeks, 3);
    // The keyboard step seeks to the new value times 1024, one singleStep further.
    EXPECT_EQ(position(), (10000 + slider->singleStep()) * 1024);
}

TEST_F(TimerNavman, EnterInThePositionBoxSeeksAndMovesTheFocusOn)
{
    TBarWindow w;
    nav.setNavBar(w.bar);
    QLineEdit* edit = w.bar->CurrentEdit;
    const struct {
        const char* typed;
        qint64 expected;
    } cases[] = {
        {"0:00:01:00", kSecond},
        {"12", 12 * kTpf25},
        {"700000:00:00:00", 12 * kTpf25}, // refused: the position stays
        {"0:00:00:03", 3 * kTpf25},
    };
    for (const auto& c : cases) {
        edit->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 2000)) << c.typed;
        // While the box has focus, the refresh timer is off and the box is not overwritten;
        // leaving the box turns the timer on again and redraws the position.
        EXPECT_FALSE(nav.timerEnabled()) << "the box has the focus";
        EXPECT_FALSE(nav.PositionEditoutputActif());
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(position(), c.expected) << c.typed;
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.typed)) << "the box is left alone while it has the focus";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !edit->hasFocus(); }, 2000)) << c.typed;
        EXPECT_TRUE(nav.timerEnabled());
        EXPECT_EQ(edit->text(), positionText(c.expected, kTpf25)) << "the box shows the position again";
    }
    // The string action keeps the last accepted text, not the refused one.
    EXPECT_EQ(action<TStringAction>(nav, "waStrPosition")->Value, QStringLiteral("0:00:00:03"));
}

TEST_F(TimerNavmanLong, ButtonsApplyTheirActionAndShiftClicksTheShiftVariant)
{
    TBarWindow w;
    nav.setNavBar(w.bar);
    TNavBar& bar = *w.bar;
    const struct {
        QToolButton* button;
        Qt::KeyboardModifiers modifiers;
        const char* from;
        qint64 expected;
        const char* line;
    } cases[] = {
        {bar.AvanceMediumBtn, Qt::ShiftModifier, "0:00:05:00", 15 * kSecond, "Avance10Secondes;"},
        {bar.AvanceMediumBtn, Qt::NoModifier, "0:00:05:00", 6 * kSecond, "AvanceSeconde;"},
        {bar.AvanceLowBtn, Qt::ShiftModifier, "0:00:05:00", 5 * kSecond + 10 * kTpf25, "Avance10Frames;"},
        {bar.AvanceLowBtn, Qt::NoModifier, "0:00:05:00", 5 * kSecond + kTpf25, "AvanceFrame;"},
        {bar.AvanceHighBtn, Qt::NoModifier, "0:00:05:00", nav.duration() - 2 * kTpf25, "AvanceMinute;"},
        {bar.ReculeMediumBtn, Qt::ShiftModifier, "0:00:15:00", 5 * kSecond, "Recule10Secondes;"},
        {bar.ReculeMediumBtn, Qt::NoModifier, "0:00:15:00", 14 * kSecond, "ReculeSeconde;"},
        {bar.ReculeLowBtn, Qt::ShiftModifier, "0:00:15:00", 15 * kSecond - 10 * kTpf25, "Recule10Frames;"},
        {bar.ReculeHighBtn, Qt::ShiftModifier, "0:00:15:00", 0, "Recule10Minutes;"},
        {bar.ReculeTrackBtn, Qt::NoModifier, "0:00:15:00", 0, "ReculeDebut;"},
        {bar.AvanceTrackBtn, Qt::NoModifier, "0:00:15:00", nav.duration() - 2 * kTpf25, "AvanceFin;"},
    };
    for (const auto& c : cases) {
        goTo(c.from);
        TRecording recording;
        QTest::mouseClick(c.button, Qt::LeftButton, c.modifiers);
        EXPECT_EQ(position(), c.expected) << c.line;
        EXPECT_EQ(recording.lines.join(QLatin1Char('|')).toStdString(), c.line)
            << "the click applies the variant, not the action shown";
    }
    // The buttons show their action and are named after it.
    EXPECT_EQ(bar.AvanceMediumBtn->toolTip(),
              QStringLiteral("Cliquez pour avancer d'une seconde.\nSi vous pressez Shift vous avancerez de 10 secondes"));
    EXPECT_EQ(bar.AvanceMediumBtn->accessibleName(), QStringLiteral("Avancer d'une ou 10 secondes"));
    EXPECT_EQ(bar.ReculeMediumBtn->accessibleName(), QStringLiteral("Reculer d'une seconde"));
    EXPECT_EQ(bar.ReculeTrackBtn->accessibleName(), QStringLiteral("Début"));
    EXPECT_TRUE(sameImage(bar.AvanceMediumBtn->icon(), QStyle::SP_ArrowForward));
    // Disabling the action must disable its button as well.
    action<TNopeAction>(nav, "naAvanceMedium")->setEnabled(false);
    EXPECT_FALSE(bar.AvanceMediumBtn->isEnabled());
}

TEST_F(TimerNavmanLong, CombinedCommandsReadShiftWhenTheyRun)
{
    TBarWindow w;
    const struct {
        const char* name;
        bool shift;
        const char* from;
        qint64 expected;
    } cases[] = {
        {"naAvanceMedium", true, "0:00:05:00", 15 * kSecond},
        {"naAvanceMedium", false, "0:00:05:00", 6 * kSecond},
        {"naReculeLow", true, "0:00:05:00", 5 * kSecond - 10 * kTpf25},
        {"naReculeLow", false, "0:00:05:00", 5 * kSecond - kTpf25},
        {"naAvanceTrack", true, "0:00:05:00", nav.duration() - 2 * kTpf25},
        {"naReculeTrack", false, "0:00:05:00", 0},
    };
    for (const auto& c : cases) {
        goTo(c.from);
        // Shift is pressed on another widget, so the application's keyboard modifiers report Shift
        // when the action runs. It is released again before the next row.
        if (c.shift)
            QTest::keyPress(w.after, Qt::Key_Shift, Qt::ShiftModifier);
        action<TNopeAction>(nav, c.name)->trigger();
        if (c.shift)
            QTest::keyRelease(w.after, Qt::Key_Shift, Qt::NoModifier);
        EXPECT_EQ(position(), c.expected) << c.name << (c.shift ? " with Shift" : "");
    }
}
