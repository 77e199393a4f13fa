/*
 * Checks TViewFrame with gtest: where it places its child widgets, how sizes scale with the dpi,
 * what text and colours each message screen shows, and how the current video record outlives
 * frames. The fixture frees the current video, builds a frame at 96 dpi, and puts the system mount
 * table back on teardown. The layout tests size the frame with showDesignSize and then read child
 * geometries. The message tests load a fake mount table, so the disk named on the missing-file
 * screen is known in advance.
 */
#include "QtPrinters.h"
#include "uGaugeVolume.h"
#include "uLinkEdit.h"
#include "uNavBar.h"
#include "uVideoFichiers.h"
#include "uViewFrame.h"
#include "uVolumes.h"
#include "uWaitAnimation.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Freed first, so that the frame makes a fresh record.
struct FreshCurrentVideo {
    FreshCurrentVideo() { freeCurrentVideo(); }
};

// A frame at 96 dpi with a fresh current video; the mount table is the system's again afterwards.
struct ViewFrame : ::testing::Test {
    ViewFrame() { frame.setDpi(96); }
    ~ViewFrame() override { TVolumeService::instance().setMountTable(QString()); }

    // 720 x 319 with a bar 52 high: the box is (16, 16) to (704, 251), 688 x 235.
    void showDesignSize(TViewFrame& f)
    {
        // The bar height is set before the resize because the box leaves room for it: 319 - 52 - 2
        // * 16 = 235 high, 720 - 2 * 16 = 688 wide.
        f.NavBar->resize(f.NavBar->width(), 52);
        f.resize(720, 319);
        f.show();
        // Called directly so the layout is computed from the final size before any check reads it.
        f.FrameResize();
    }

    // Members are built in declaration order, so freeCurrentVideo runs before the TViewFrame
    // constructor.
    FreshCurrentVideo fresh;
    TViewFrame frame;
};

QString mountLine(int id, const QString& mountPoint, const QString& source)
{
    // Builds one mountinfo-style line: the id serves as both mount id and minor device, followed
    // by mount point, options, separator, fs type and source.
    return QStringLiteral("%1 1 0:%1 / %2 rw,relatime shared:1 - ext4 %3 rw\n").arg(QString::number(id), mountPoint, source);
}

} // namespace

TEST_F(ViewFrame, TheVideoPanelTakesTheVideosProportionsInTheBox)
{
    const struct {
        int vw, vh;
        QRect panel;
    } cases[] = {{0, 0, {16, 16, 688, 235}},     {1920, 1080, {151, 16, 417, 235}}, {1000, 100, {16, 99, 688, 68}},
                 {688, 235, {16, 16, 688, 235}}, {0, 1080, {360, 16, 0, 235}},      {1920, 0, {16, 133, 688, 0}},
                 {-5, 7, {360, 16, 0, 235}}};
    for (const auto& c : cases) {
        currentVideo().FWidth = c.vw;
        currentVideo().FHeight = c.vh;
        showDesignSize(frame);
        EXPECT_EQ(frame.PanelVideo->geometry(), c.panel) << c.vw << " x " << c.vh;
    }
}

TEST_F(ViewFrame, MessageAreaAnimationBarAndGaugeHaveTheirPlaces)
{
    showDesignSize(frame);
    EXPECT_EQ(frame.rxVue->geometry(), QRect(16, 56, 688, 235));
    // The 32 x 32 animation is centred across the message area and sits just above its top, 56 -
    // 32 = 24.
    EXPECT_EQ(frame.an->geometry(), QRect(16 + (688 - 32) / 2, 56 - 32, 32, 32));
    // The bar, 434 wide, is centred on the bottom edge; the gauge is 48 x 20, 8 from the left and
    // 4 above the bottom.
    EXPECT_EQ(frame.NavBar->geometry(), QRect((720 - 434) / 2, 319 - 52, 434, 52));
    EXPECT_EQ(frame.GaugeVolume->geometry(), QRect(8, 319 - 20 - 4, 48, 20));

    // A resize lays the frame out again.
    frame.resize(800, 400);
    // The fresh record is 0 x 0, so the panel fills the new box: 800 - 32 wide and 400 - 52 - 32
    // high.
    EXPECT_EQ(frame.PanelVideo->geometry(), QRect(16, 16, 768, 400 - 52 - 32));
    EXPECT_EQ(frame.NavBar->pos(), QPoint((800 - 434) / 2, 400 - 52));
}

TEST_F(ViewFrame, SizesFollowTheDensity)
{
    frame.setDpi(192);
    // Doubling the dpi doubles the widths, the gauge, the animation and the margins (16 to 32,
    // gauge offsets 8 and 4 to 16 and 8).
    EXPECT_EQ(frame.NavBar->size(), QSize(868, 230));
    EXPECT_EQ(frame.GaugeVolume->size(), QSize(96, 40));
    EXPECT_EQ(frame.GaugeVolume->font().pixelSize(), 26);
    EXPECT_EQ(frame.an->size(), QSize(64, 64));
    frame.resize(1440, 638);
    frame.show();
    EXPECT_EQ(frame.PanelVideo->geometry(), QRect(32, 32, 1440 - 64, 638 - 230 - 64));
    EXPECT_EQ(frame.GaugeVolume->pos(), QPoint(16, 638 - 40 - 8));
}

TEST_F(ViewFrame, EachMessageScreenHasItsText)
{
    // The file lies under /media/usb, so the missing-file text must name that mount point, with a
    // trailing slash.
    TVolumeService::instance().setMountTable(mountLine(1, QStringLiteral("/"), QStringLiteral("/dev/vda"))
                                             + mountLine(2, QStringLiteral("/media/usb"), QStringLiteral("/dev/sdb1")));
    currentVideo().FListName = QStringLiteral("Holiday.MP4");
    currentVideo().FFilename = QStringLiteral("/media/usb/Films/Holiday.MP4");
    const struct {
        TerrorCode code;
        const char* text;
    } cases[] = {
        {ecBienvenue, "<br><br><br><b><i><SIZE 140>Welcome to Movarium</size></i></b><br><br>"
                      "Start by listing mp4 videos <br> then select one to view"},
        {ecNoFileSelected, "<br><br><br><b><i><SIZE 140>No Video has been selected</size></i></b><br><br>"
                           "Select a video by clicking in the list opposite."},
        {ecBuildError, "<br><br><b><i><SIZE 140>No Vidéo</size></i></b><br><br><b><color blue>holiday.mp4</color></b>"
                       "<br><br>cannot be read by Movarium<br>Check if all useful codecs are installed or if the "
                       "video is corrupted"},
        {ecAudioOnly, "<br><br><b><i><SIZE 140>No Vidéo</size></i></b><br><br><b><color navy>holiday.mp4</color></b>"
                      "<br><br>has only audio streams"},
        {ecPatience, "<br><br><b><i><SIZE 140><color Gray>Patience</color></size></i></b><br><br><color navy>"
                     "holiday.mp4</size></color></b><br><br><color Gray>is being loaded</color>"},
        {ecFileNotFound, "<br><br><b><i><SIZE 140>No Vidéo</size></i></b><br><br><b><color blue>holiday.mp4</color></b>"
                         "<br><br>is not found on your system<br>Check if the disk /media/usb/ is connected<br>and "
                         "has not changed Drive letter."},
    };
    for (const auto& c : cases) {
        // Each screen returns false and shows the list name in lower case.
        EXPECT_FALSE(frame.AfficherError(c.code));
        EXPECT_EQ(frame.rxVue->richText(), QString::fromUtf8(c.text)) << c.code;
    }
    frame.AfficherPatience();
    EXPECT_EQ(frame.rxVue->richText(), errorText(ecPatience, currentVideo()));
}

TEST_F(ViewFrame, TheMissingFileScreenNamesTheFileAndItsDisk)
{
    TVolumeService::instance().setMountTable(mountLine(1, QStringLiteral("/media/usb"), QStringLiteral("/dev/sdb1")));
    const struct {
        const char* path;
        const char* disk;
    } cases[] = {{"/media/usb/Holiday.MP4", "/media/usb/"}, {"/home/anne/Holiday.MP4", "/"}};
    currentVideo().FListName = QStringLiteral("Holiday.MP4");
    for (const auto& c : cases) {
        currentVideo().FFilename = QString::fromLatin1(c.path);
        frame.AfficherError(ecFileNotFound);
        const QString shown = frame.rxVue->toPlainText();
        // In plain text the name stands on its own line between the line breaks.
        EXPECT_TRUE(shown.contains(QStringLiteral("\nholiday.mp4\n"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("Check if the disk %1 is connected").arg(QString::fromLatin1(c.disk))))
            << shown.toStdString();
    }
}

TEST_F(ViewFrame, MessageScreensHideTheVideoAndShowTheAnimationOnlyWhileWaiting)
{
    showDesignSize(frame);
    EXPECT_FALSE(frame.an->isVisible());
    EXPECT_FALSE(frame.PanelVideo->isVisible());

    frame.AfficherPatience();
    EXPECT_TRUE(frame.an->isVisible());
    EXPECT_TRUE(frame.rxVue->isVisible());
    EXPECT_FALSE(frame.PanelVideo->isVisible());
    QColor workspace;
    // While waiting, the message area takes the workspace colour resolved from the frame palette;
    // error screens use 0xFFFBF0.
    markupColor(QStringLiteral("APPWORKSPACE"), frame.palette(), workspace);
    EXPECT_EQ(frame.rxVue->palette().color(QPalette::Base), workspace);
    const int first = frame.an->currentFrame();
    // The frame index must change within 2 s, which shows the animation is running and not just
    // visible.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.an->currentFrame() != first; }, 2000));

    // The panel is shown by hand so the check proves the error screen hides it.
    frame.PanelVideo->show();
    frame.AfficherError(ecBuildError);
    EXPECT_FALSE(frame.an->isVisible());
    EXPECT_TRUE(frame.rxVue->isVisible());
    EXPECT_FALSE(frame.PanelVideo->isVisible());
    EXPECT_EQ(frame.rxVue->palette().color(QPalette::Base), QColor(0xFF, 0xFB, 0xF0));

    frame.AfficherPatience();
    frame.PanelVideo->show();
    // Hides the animation and the video but leaves the last message text in place.
    frame.affichagevide();
    EXPECT_FALSE(frame.an->isVisible());
    EXPECT_FALSE(frame.PanelVideo->isVisible());
    EXPECT_EQ(frame.rxVue->richText(), errorText(ecPatience, currentVideo()));
}

TEST_F(ViewFrame, TheBarStaysUsableOverTheMessageArea)
{
    showDesignSize(frame);
    frame.AfficherError(ecNoFileSelected);
    // The message area reaches 24 pixels below the top of the bar.
    const QPoint overlap(frame.NavBar->geometry().center().x(), frame.NavBar->y() + 10);
    ASSERT_TRUE(frame.rxVue->geometry().contains(overlap));
    // childAt returns the topmost child, so the bar must be stacked above the message area where
    // they overlap.
    QWidget* hit = frame.childAt(overlap);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == frame.NavBar || frame.NavBar->isAncestorOf(hit));
}

TEST_F(ViewFrame, NavigationAndGaugeComeAndGoTogether)
{
    showDesignSize(frame);
    // The sequence false, true, false tests both directions of the switch.
    for (const bool visible : {false, true, false}) {
        frame.ShowNavigation(visible);
        EXPECT_EQ(frame.NavBar->isVisible(), visible);
        EXPECT_EQ(frame.GaugeVolume->isVisible(), visible);
    }
}

TEST_F(ViewFrame, TheCurrentVideoOutlivesLaterFramesUntilFreed)
{
    currentVideo().FListName = QStringLiteral("kept.mp4");
    {
        // Destroying another frame must not free the shared record; only freeCurrentVideo does,
        // after which the next frame starts with an empty name.
        TViewFrame second;
    }
    EXPECT_EQ(currentVideo().FListName, QStringLiteral("kept.mp4"));
    freeCurrentVideo();
    TViewFrame third;
    EXPECT_TRUE(currentVideo().FListName.isEmpty());
}
