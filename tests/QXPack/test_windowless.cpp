/*
 * Checks the windowless video output against real widgets: the fixture paints an 800 x 600 host
 * blue, attaches the manager to it, and opens a clip through the clip graph into the manager's
 * base filter. Each test reads two things back. One is the rectangles the manager computes
 * (winrect, fullrect, outputRect). The other is pixels grabbed from the host, the full-screen
 * shape or the preview window. Pixel checks mean something only after show has seen a first
 * painted frame, so tests that grab call it first. Colours are matched with a tolerance, since
 * scaling and colour conversion shift them slightly.
 */
#include "OutputGraphs.h"
#include "QtPrinters.h"
#include "TestSupport.h"
#include "uPreferences.h"
#include "uWindowLessMan.h"

#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The three reference colours sit at 0 or 255 in every channel, so under near's tolerance of 60
// none can be mistaken for another.
const QColor kHostColor(0, 0, 255);
const QColor kFrameColor(255, 0, 0);
const QColor kPicture(0, 255, 0);

// True when every channel differs by less than 60; for example (230, 40, 10) is near kFrameColor
// while (190, 0, 0) is not, its red being 65 away.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 60 && std::abs(a.green() - b.green()) < 60 && std::abs(a.blue() - b.blue()) < 60;
}

// The bounds of the pixels near a colour; empty when there are none.
QRect extent(const QImage& image, const QColor& color)
{
    // Uniting a null QRect with another rectangle yields that rectangle, so the first matching
    // pixel seeds the bounds; every pixel is visited, one near() call each.
    QRect found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixelColor(x, y), color))
                found |= QRect(x, y, 1, 1);
    return found;
}

// A blue host of 800 x 600 whose video window paints a red frame.
struct Windowless : ::testing::Test {
    // The host fills its own background from the palette, so any area the manager leaves unpainted
    // shows kHostColor; the third placement case relies on this to see a frame thinner than the
    // gap.
    Windowless()
    {
        host.setAutoFillBackground(true);
        QPalette p = host.palette();
        p.setColor(QPalette::Window, kHostColor);
        host.setPalette(p);
        host.resize(800, 600);
        host.show();
        // The value is in the manager's own colour encoding; the frame probes expect it to come
        // out as kFrameColor.
        vid.setBorderColor(0x0000FF);
        // Attached last, once the host is shown at 800 x 600 with the default frame of 8, so the
        // first placement gives winrect {8, 8, 792, 592}.
        vid.setWindow(&host);
    }

    // The clip paused at its first frame, painted at least once.
    bool show(const QString& path)
    {
        // The graph must be set before open, which connects the clip to vid.baseFilter(); the &&
        // chain stops at the first failing step, and the last step spins the event loop for up to
        // 5 s until getFrames passes zero.
        vid.setFilterGraph(&clip.graph);
        return clip.open(path, vid.baseFilter()) && clip.preroll() &&
               QTest::qWaitFor([this] { return vid.getFrames() > 0; }, 5000);
    }

    // Converted to RGB32 so pixelColor and whole-image comparisons don't depend on the format of
    // the widget's backing store.
    QImage grab() { return host.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Members are destroyed in reverse order: clip first, then the manager, so the manager is gone
    // before its host.
    QWidget host;
    TWindowLessMan vid;
    TClipGraph clip;
};

} // namespace

TEST_F(Windowless, ThePictureLiesInsideTheFrameOfTheHost)
{
    struct Probe {
        QPoint at;
        QColor color;
    };
    // Each case places the picture for one host size and border, then probes single pixels: a
    // coordinate below the border hits the frame, and one from the border up to size minus border
    // hits the picture.
    const struct {
        QSize host;
        int border;
        int borderAfter; // set after the placement, which keeps the rectangle; -1 for none
        TRect winrect;
        std::vector<Probe> probes;
    } cases[] = {
        {{800, 600},
         8,
         -1,
         {8, 8, 792, 592},
         {{{0, 300}, kFrameColor},
          {{7, 300}, kFrameColor},
          {{8, 300}, kPicture},
          {{791, 300}, kPicture},
          {{792, 300}, kFrameColor},
          {{799, 300}, kFrameColor},
          {{400, 0}, kFrameColor},
          {{400, 7}, kFrameColor},
          {{400, 8}, kPicture},
          {{400, 591}, kPicture},
          {{400, 592}, kFrameColor},
          {{400, 599}, kFrameColor}}},
        {{800, 600}, 0, -1, {0, 0, 800, 600}, {{{0, 0}, kPicture}, {{799, 599}, kPicture}, {{0, 599}, kPicture}}},
        // A thinner frame around the same rectangle: the host's own colour shows outside it.
        {{800, 600},
         8,
         4,
         {8, 8, 792, 592},
         {{{0, 300}, kHostColor},
          {{3, 300}, kHostColor},
          {{4, 300}, kFrameColor},
          {{7, 300}, kFrameColor},
          {{8, 300}, kPicture},
          {{796, 300}, kHostColor},
          {{400, 597}, kHostColor}}},
        // Narrower than twice the frame: no picture at all, and nothing of negative size.
        {{10, 600}, 8, -1, {8, 8, 8, 592}, {{{0, 300}, kFrameColor}, {{9, 300}, kFrameColor}}},
    };
    // A solid lime clip paints pure kPicture, so every probe inside winrect must read green
    // whatever the scaling.
    ASSERT_TRUE(show(OutputClips::solid(QStringLiteral("lime"), QStringLiteral("320x240"))));
    for (const auto& c : cases) {
        vid.setWinBorderWidth(c.border);
        host.resize(c.host);
        // winrect is recomputed here from the border just set; a border set afterwards changes
        // only the painted frame, as in the third case, where winrect stays {8, 8, 792, 592} while
        // x 0 to 3 reads kHostColor and 4 to 7 kFrameColor.
        vid.dimensionner();
        if (c.borderAfter >= 0)
            vid.setWinBorderWidth(c.borderAfter);
        EXPECT_EQ(vid.winrect, c.winrect) << c.host.width() << " x " << c.host.height() << " border " << c.border;
        const QImage picture = grab();
        for (const Probe& probe : c.probes)
            EXPECT_TRUE(near(picture.pixelColor(probe.at), probe.color))
                << "at " << probe.at.x() << ", " << probe.at.y() << " of " << c.host.width() << " x "
                << c.host.height() << " border " << c.border << ": "
                << picture.pixelColor(probe.at).name().toStdString();
        // Only the fourth case gets here: a 10-pixel-wide host leaves 10 - 8 = 2 for Right, less
        // than Left = 8, and the expected winrect puts Right at 8, so no green may appear anywhere
        // in the grab.
        if (vid.winrect.Right == vid.winrect.Left) {
            EXPECT_TRUE(extent(picture, kPicture).isEmpty());
        }
    }
}

TEST_F(Windowless, FullScreenTakesTheMonitorNearestToTheHost)
{
    // Captured by reference below, so reassigning monitor changes what the manager finds the next
    // time it enters full screen.
    QRect monitor(0, 0, 1920, 1080);
    // Replaces the manager's monitor lookup so the test chooses which geometry counts as nearest.
    vid.NearestMonitor = [&](const QWidget*) { return TMonitorInfo{1, monitor}; };
    ASSERT_TRUE(show(OutputClips::solid(QStringLiteral("lime"), QStringLiteral("320x240"))));
    const struct {
        int interval;
        bool notice;
    } cases[] = {{3000, true}, {0, false}};
    for (const auto& c : cases) {
        vid.iaTimerInterval->setValue(c.interval);
        vid.caFullscreen->setChecked(true);
        // fullrect is the monitor inset by the frame of 8 on each side: 1920 - 8 = 1912 and 1080 -
        // 8 = 1072.
        EXPECT_EQ(vid.fullrect, (TRect{8, 8, 1912, 1072}));
        EXPECT_EQ(vid.fullScreenShape()->geometry(), QRect(0, 0, 1920, 1080));
        EXPECT_EQ(vid.fullScreenWindow()->geometry(), monitor);
        EXPECT_TRUE(vid.fullScreenWindow()->isVisible());
        EXPECT_EQ(vid.noticePanel()->isVisible(), c.notice) << c.interval;
        EXPECT_EQ(vid.noticeTimer()->isActive(), c.notice) << c.interval;
        EXPECT_EQ(vid.noticePanel()->text(), QStringLiteral("Alt+Entrée pour quitter le mode Plein Ecran"));
        const QImage screen = vid.fullScreenShape()->grab().toImage();
        EXPECT_TRUE(near(screen.pixelColor(4, 500), kFrameColor));
        EXPECT_TRUE(near(screen.pixelColor(7, 500), kFrameColor));
        EXPECT_TRUE(near(screen.pixelColor(960, 540), kPicture));
        // The host keeps its frame but no longer shows the picture.
        EXPECT_FALSE(near(grab().pixelColor(400, 300), kPicture));
        vid.caFullscreen->setChecked(false);
        EXPECT_FALSE(vid.fullScreenWindow()->isVisible());
        // Leaving full screen hands the picture back to the host.
        EXPECT_TRUE(near(grab().pixelColor(400, 300), kPicture));
        // Back in full screen on whatever monitor is nearest then.
        monitor = QRect(1920, 0, 1280, 1024);
        vid.caFullscreen->setChecked(true);
        EXPECT_EQ(vid.fullScreenWindow()->geometry(), monitor);
        // The second monitor, 1280 x 1024, gives 1272 and 1016 as right and bottom, in the
        // window's own coordinates rather than offset by the monitor's x of 1920.
        EXPECT_EQ(vid.fullrect, (TRect{8, 8, 1272, 1016}));
        vid.caFullscreen->setChecked(false);
        // Restored so the next case enters full screen on the first monitor again and the 1912 x
        // 1072 check holds.
        monitor = QRect(0, 0, 1920, 1080);
    }

    // The notice goes at a click, or when its time is up.
    vid.iaTimerInterval->setValue(3000);
    vid.caFullscreen->setChecked(true);
    QTest::mouseClick(vid.noticePanel(), Qt::LeftButton);
    EXPECT_FALSE(vid.noticePanel()->isVisible());
    vid.caFullscreen->setChecked(false);
    vid.iaTimerInterval->setValue(50);
    vid.caFullscreen->setChecked(true);
    EXPECT_TRUE(vid.noticePanel()->isVisible());
    // With a 50 ms interval the timer hides the notice well within the 2 s wait; afterwards the
    // timer is inactive while the full-screen window itself stays.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !vid.noticePanel()->isVisible(); }, 2000));
    EXPECT_FALSE(vid.noticeTimer()->isActive());
    EXPECT_TRUE(vid.fullScreenWindow()->isVisible());
}

TEST(WindowlessHost, ADestroyedHostIsForgotten)
{
    TWindowLessMan vid;
    // Owned by a unique_ptr so the host can be deleted while the manager still lives.
    auto host = std::make_unique<QWidget>();
    host->resize(200, 100);
    vid.setWindow(host.get());
    EXPECT_EQ(vid.currentHost(), host.get());
    // Default frame of 8 on a 200 x 100 host: 200 - 8 = 192 and 100 - 8 = 92.
    EXPECT_EQ(vid.winrect, (TRect{8, 8, 192, 92}));
    host.reset();
    EXPECT_EQ(vid.window(), nullptr);
    EXPECT_EQ(vid.currentHost(), nullptr);
    // With no host left, placement and repaint must not touch the deleted widget, and winrect
    // keeps its last value.
    vid.dimensionner();
    vid.repeindre();
    EXPECT_EQ(vid.winrect, (TRect{8, 8, 192, 92}));
}

TEST_F(Windowless, FlipsMirrorThePicture)
{
    // A host the size of the picture plus its frame: the picture is painted at its own size.
    host.resize(336, 256);
    ASSERT_TRUE(show(OutputClips::pattern(QStringLiteral("320x240"))));
    const QRect inside(8, 8, 320, 240);
    const QImage upright = grab().copy(inside);
    // The pattern must differ across both diagonals; a symmetric picture would equal its own
    // mirror and every flip case would pass trivially.
    ASSERT_NE(upright.pixel(0, 0), upright.pixel(319, 239));
    ASSERT_NE(upright.pixel(319, 0), upright.pixel(0, 239));
    const struct {
        bool vertical, horizontal;
        TNormalizedRect output;
    } cases[] = {
        {false, false, {0, 0, 1, 1}},
        {true, false, {0, 1, 1, 0}},
        {false, true, {1, 0, 0, 1}},
        {true, true, {1, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        vid.caFlipVertical->setChecked(c.vertical);
        vid.caFlipHorizontal->setChecked(c.horizontal);
        const TNormalizedRect o = vid.outputRect();
        EXPECT_EQ(o, c.output) << o.left << " " << o.top << " " << o.right << " " << o.bottom;
        // QImage::mirrored takes horizontal first, then vertical, the reverse of the struct's
        // order.
        EXPECT_EQ(grab().copy(inside), upright.mirrored(c.horizontal, c.vertical))
            << "vertical " << c.vertical << " horizontal " << c.horizontal;
    }
}

TEST_F(Windowless, ATurnedPictureIsPaintedUprightUnderTheFlips)
{
    host.resize(336, 256);
    ASSERT_TRUE(show(OutputClips::pattern(QStringLiteral("320x240"))));
    // Grabbed before any turn, at 0 degrees, as the reference every case rotates.
    const QImage stored = grab().copy(QRect(8, 8, 320, 240));
    const struct {
        int degrees;
        bool horizontal;
    } cases[] = {{90, false}, {180, false}, {270, false}, {90, true}, {0, false}};
    for (const auto& c : cases) {
        vid.setRotation(c.degrees);
        vid.caFlipHorizontal->setChecked(c.horizontal);
        const QImage upright = stored.transformed(QTransform().rotate(c.degrees));
        // pictureSize reports the turned size: at 90 or 270 degrees a 320 x 240 picture becomes
        // 240 x 320.
        EXPECT_EQ(vid.pictureSize(), upright.size()) << c.degrees;
        // At its own size, then at half of it: the conversion makes the
        // stored picture smaller, still lying as it was stored.
        host.resize(upright.size() + QSize(16, 16));
        // The flip acts on the turned picture, so a turned and flipped grab equals the upright
        // image mirrored left to right.
        EXPECT_EQ(grab().copy(QRect(QPoint(8, 8), upright.size())), upright.mirrored(c.horizontal, false))
            << c.degrees << " horizontal " << c.horizontal;
        EXPECT_EQ(vid.picture(), upright) << c.degrees;
        host.resize(upright.size() / 2 + QSize(16, 16));
        GstCaps* caps = vid.renderer().outputCaps();
        GstStructure* s = gst_caps_get_structure(caps, 0);
        int width = 0;
        int height = 0;
        EXPECT_TRUE(gst_structure_get_int(s, "width", &width) && gst_structure_get_int(s, "height", &height));
        // For 90 degrees the host's inside is 120 x 160, yet the caps read 160 x 120, the stored
        // orientation.
        EXPECT_EQ(QSize(width, height), QSize(160, 120)) << c.degrees;
        // The caps obtained above are released here after reading.
        gst_caps_unref(caps);
    }
}

TEST_F(Windowless, LetterBoxKeepsTheProportion)
{
    ASSERT_TRUE(show(OutputClips::solid(QStringLiteral("lime"), QStringLiteral("640x360"))));
    const struct {
        bool keep;
        QRect picture;
    } cases[] = {
        // 784 x 584 for a 16:9 picture: 784 x 441, centred.
        {true, {8, 79, 784, 441}},
        {false, {8, 8, 784, 584}},
    };
    for (const auto& c : cases) {
        vid.caKeepAspectRatio->setChecked(c.keep);
        // extent takes the bounds of all green pixels, so a single stray pixel would stretch them;
        // each value is allowed one pixel of rounding.
        const QRect found = extent(grab(), kPicture);
        EXPECT_NEAR(found.x(), c.picture.x(), 1) << c.keep;
        // Centring 441 rows in 584 leaves 71.5 above, so the top edge sits at 8 + 71 = 79, within
        // the tolerance whichever way it rounds.
        EXPECT_NEAR(found.y(), c.picture.y(), 1) << c.keep;
        EXPECT_NEAR(found.width(), c.picture.width(), 1) << c.keep;
        EXPECT_NEAR(found.height(), c.picture.height(), 1) << c.keep;
    }
}

TEST_F(Windowless, FramesCountWhatWasPainted)
{
    // Hidden before anything is opened, so the first frame has nowhere to be painted.
    host.hide();
    // The same steps as show, minus the wait for a painted frame, which would never come here.
    vid.setFilterGraph(&clip.graph);
    ASSERT_TRUE(clip.open(OutputClips::pattern(QStringLiteral("320x240")), vid.baseFilter()));
    ASSERT_TRUE(clip.preroll());
    QTest::qWait(200);
    EXPECT_EQ(vid.getFrames(), 0) << "nothing is painted in a hidden host";

    host.show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return vid.getFrames() == 1; }, 5000));
    // Two grabs repaint the host from the same sample.
    grab();
    grab();
    EXPECT_EQ(vid.getFrames(), 1) << "painting the same picture again is no new frame";

    ASSERT_TRUE(clip.playToEnd());
    QTest::qWait(100);
    EXPECT_GT(vid.getFrames(), 1);
    EXPECT_LE(vid.getFrames(), 25) << "the first frame is counted once, also after playing starts";

    // Detaching the graph resets the count and takes the renderer's element out of the bin.
    vid.setFilterGraph(nullptr);
    EXPECT_EQ(vid.getFrames(), 0);
    // gst_bin_get_by_name returns a new reference when it finds something, hence the unref below.
    GstElement* inGraph = gst_bin_get_by_name(GST_BIN(clip.graph.Graph()), "QX VideoWindow");
    EXPECT_EQ(inGraph, nullptr);
    if (inGraph)
        gst_object_unref(inGraph);
}

TEST_F(Windowless, AHeldPipelineShowsOnlyThePicturesPresented)
{
    ASSERT_TRUE(show(OutputClips::pattern(QStringLiteral("320x240"))));
    TQXVideoRenderer& renderer = vid.renderer();
    int notices = 0;
    // Queued, so the count changes only when the event loop runs, which qWaitFor does.
    QObject::connect(&renderer, &TQXVideoRenderer::pipelineSampleHeld, &renderer, [&] { ++notices; },
                     Qt::QueuedConnection);
    // Held: samples the pipeline produces are kept back for the test instead of being shown.
    renderer.holdPipeline(true);
    const QImage first = vid.picture();

    ASSERT_TRUE(renderer.stepFrames(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices == 1; }, 5000));
    // A short extra wait lets any paint the step might have caused arrive before the count is
    // checked.
    QTest::qWait(50);
    EXPECT_EQ(vid.getFrames(), 1) << "the pipeline's next picture is held back";
    GstSample* held = renderer.takeHeld();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(renderer.takeHeld(), nullptr) << "a held picture is taken once";

    renderer.present(held);
    ASSERT_TRUE(QTest::qWaitFor([this] { return vid.getFrames() == 2; }, 5000)) << "a presented picture is shown";
    const QImage second = vid.picture();
    EXPECT_NE(second, first);

    renderer.holdPipeline(false);
    ASSERT_TRUE(renderer.stepFrames(1));
    // Once released, a step paints without going through takeHeld and sends no further held
    // signal, so notices stays at 1.
    ASSERT_TRUE(QTest::qWaitFor([this] { return vid.getFrames() == 3; }, 5000)) << "released, the pipeline shows itself";
    EXPECT_NE(vid.picture(), second);
    EXPECT_EQ(notices, 1);
}

TEST_F(Windowless, ThePreviewWindowBecomesTheHostUntilItIsClosed)
{
    ASSERT_TRUE(show(OutputClips::solid(QStringLiteral("lime"), QStringLiteral("320x240"))));
    // A saved rectangle of 500 x 300 at (40, 50), given as left, top, right, bottom.
    vid.raPreviewSave->setValue(TRect{40, 50, 40 + 500, 50 + 300});
    vid.caPreviewForm->setChecked(true);
    QWidget* preview = vid.previewWindow();
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(vid.currentHost(), preview);
    EXPECT_EQ(preview->size(), QSize(500, 300));
    // A frame of 8 on a 500 x 300 preview.
    EXPECT_EQ(vid.winrect, (TRect{8, 8, 492, 292}));
    EXPECT_TRUE(near(preview->grab().toImage().pixelColor(250, 150), kPicture));

    // Resized before closing, so the size remembered must be the one at close rather than the
    // saved 500 x 300.
    preview->resize(420, 260);
    preview->close();
    EXPECT_FALSE(vid.caPreviewForm->Checked());
    EXPECT_FALSE(preview->isVisible());
    EXPECT_EQ(vid.currentHost(), &host);
    // Back on the 800 x 600 host the placement is recomputed: 800 - 8 = 792, 600 - 8 = 592.
    EXPECT_EQ(vid.winrect, (TRect{8, 8, 792, 592}));
    EXPECT_EQ(vid.previewRect().size(), QSize(420, 260));
    EXPECT_TRUE(near(grab().pixelColor(400, 300), kPicture));
}

TEST(WindowlessPrefs, LoadingAppliesOnlyTheSettingsMarkedSo)
{
    TempFolder dir;
    // Points the configuration folder into the temporary folder so the preferences written here
    // stay out of the user's own settings.
    qputenv("XDG_CONFIG_HOME", dir.file(QStringLiteral("config")).toUtf8());
    QWidget owner;
    TOrvanePreferences prefs(&owner);
    prefs.setProgramFolder(dir.path() + QLatin1Char('/'));
    prefs.setTitre(QStringLiteral("WindowlessTest"));
    prefs.setMode(spPortable);
    {
        // The stored list lives only in this block, so afterwards the values exist only in prefs
        // and the manager must read them back itself.
        TQXActionList stored;
        TIntegerAction width(QStringLiteral("iaWinBorderWidth"), &stored);
        TColorAction back(QStringLiteral("iaBackColor"), &stored);
        TCheckAction preview(QStringLiteral("caPreviewForm"), &stored);
        preview.setScriptName(QStringLiteral("Previewform"));
        TRectAction rect(QStringLiteral("raPreviewSave"), &stored);
        width.Value = 20;
        back.Value = 0x00FF00;
        preview.setDefaultValue(true);
        rect.Value = TRect{10, 20, 330, 260};
        ASSERT_TRUE(stored.savetoprefs(prefs));
    }

    QWidget host;
    host.resize(400, 300);
    TWindowLessMan vid;
    vid.setWindow(&host);
    EXPECT_TRUE(vid.loadfromprefs(prefs));
    EXPECT_EQ(vid.iaWinBorderWidth->Value, 20);
    // Each loaded action holds its value, but only those marked to apply pass it on: the border
    // width is stored at 20 while the manager keeps 8.
    EXPECT_EQ(vid.WinBorderWidth(), 8) << "stored only";
    EXPECT_EQ(vid.BackColor(), 0x00FF00) << "applied";
    EXPECT_TRUE(vid.caKeepAspectRatio->Checked());
    EXPECT_FALSE(vid.KeepAspectratio()) << "not applied: the renderer stretches until the user asks";
    EXPECT_TRUE(vid.PreviewForm());
    // raPreviewSave {10, 20, 330, 260} becomes a 320 x 240 window at (10, 20).
    EXPECT_EQ(vid.previewWindow()->geometry(), QRect(10, 20, 320, 240));
    EXPECT_EQ(vid.currentHost(), vid.previewWindow());

    vid.previewWindow()->setGeometry(30, 40, 200, 100);
    EXPECT_TRUE(vid.savetoprefs(prefs));
    // Saving reads the preview window's geometry back: 200 x 100 at (30, 40) is stored as right
    // 230, bottom 140, under the key PreviewSave.
    EXPECT_EQ(prefs.readRect(QStringLiteral("PreviewSave"), {}), (TRect{30, 40, 230, 140}));
    qunsetenv("XDG_CONFIG_HOME");
}
