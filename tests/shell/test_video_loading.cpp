/*
 * Drives the main window's video viewer through selecting clips, turned and mirrored phone clips,
 * frame steps and display modes, bursts of selections, audio-only, unreadable and removed files,
 * closing mid-build, hardware decoder settings, a refused close, the end of playback and an error
 * while playing. Each test adds clips through the fixture and selects them. It pumps events until
 * the viewer reports ready, often also waiting for decoded frames. Only then does it check which
 * panels show, the navigation state, the position text and the shown picture. Pictures are
 * compared with frames ffmpeg extracts by grey distance under kSameGrey, never pixel for pixel.
 */
#include "MediaCorpus.h"
#include "VideoLoadingFixture.h"
#include "uLog.h"

TEST_F(VideoLoadingTest, ASelectedClipShowsItsFirstFramePausedWithTheNavigation)
{
    const int clip = addClip(MediaClips::h264AacMp4(), QStringLiteral("walk.mp4"));
    select(clip);
    // Read straight after select, before any pumping, so this is the selection's own status text;
    // only its first eight characters are compared.
    EXPECT_EQ(form->StatusBar->text(form->MsgPanel()).left(8), QStringLiteral("Loading "));
    // Waiting for a positive frame count as well as ready means the checks below run on a clip
    // with decoded frames, not merely a finished build.
    ASSERT_TRUE(pumpUntil([this] { return ready() && form->vidman->getFrames() > 0; }));
    EXPECT_TRUE(form->ViewFrame->PanelVideo->isVisible());
    EXPECT_FALSE(form->ViewFrame->rxVue->isVisible());
    EXPECT_TRUE(form->ViewFrame->NavBar->isVisible());
    EXPECT_TRUE(form->ViewFrame->GaugeVolume->isVisible());
    // The last field of these times counts frames, as the single step later shows with 0:00:00:01.
    EXPECT_EQ(duration(), QStringLiteral("0:00:02:00"));
    EXPECT_EQ(positionText(), QStringLiteral("0:00:00:00"));
    EXPECT_EQ(form->navman->state(), gmPaused);
    EXPECT_EQ(form->navman->timeperframe(), 400000);

    // With the play command on, the next clip starts playing at its first frame.
    caPlay()->setChecked(true);
    // Checking the action changes the state at once, with no events pumped.
    EXPECT_EQ(form->navman->state(), gmPlaying);
    const int next = addClip(MediaClips::h264AacMov(), QStringLiteral("next.mov"));
    select(next);
    // Only ready is awaited; the checked play command carries the playing state across the change
    // of clip.
    ASSERT_TRUE(pumpUntil([this] { return ready(); }));
    EXPECT_EQ(form->navman->state(), gmPlaying);
    caPlay()->setChecked(false);
    EXPECT_EQ(form->navman->state(), gmPaused);
}

// Every way a display matrix turns a phone's picture: the picture shown is
// the one ffmpeg decodes with its autorotation, in a panel of the upright
// picture's proportions, whatever rotation the catalogue holds. A picture
// upside down comes with both flips on, a mirror with one.
TEST_F(VideoLoadingTest, ATurnedOrMirroredClipIsShownAsFfmpegShowsIt)
{
    // degrees and mirrored make the clip; catalogued is the rotation handed to addClip, which must
    // not change the picture; flips is the expected sum of horizontal and vertical flips, e.g.
    // {180, false, 0, 2} has both on and {90, true, 90, 1} one.
    const struct {
        int degrees;
        bool mirrored;
        int catalogued;
        int flips;
    } cases[] = {
        {0, false, 90, 0},  {90, false, 0, 0},   {180, false, 0, 2},   {270, false, 180, 0},
        {0, true, 0, 1},    {90, true, 90, 1},   {180, true, 180, 1},  {270, true, 270, 1},
    };
    for (const auto& c : cases) {
        const QString clip = MediaClips::turnedMp4(c.degrees, c.mirrored);
        // No frame index is passed, so this is the reference frame the clip's first shown picture
        // must match.
        const QImage expected = MediaClips::ffmpegFrame(clip);
        ASSERT_FALSE(expected.isNull()) << c.degrees;
        select(addClip(clip, QStringLiteral("turned_%1_%2.mp4").arg(c.degrees).arg(c.mirrored), c.catalogued));
        ASSERT_TRUE(pumpUntil([this] { return ready() && form->vidman->getFrames() > 0; })) << c.degrees;
        const QString name = QStringLiteral("%1 degrees%2").arg(c.degrees).arg(c.mirrored ? " mirrored" : "");
        EXPECT_LT(MediaClips::greyDistance(shownPicture(), expected), kSameGrey) << name.toStdString();
        const QSize panel = form->ViewFrame->PanelVideo->size();
        // The panel's width over height must be within 0.01 of the reference frame's, so a
        // portrait frame gives a tall panel.
        EXPECT_NEAR(double(panel.width()) / panel.height(), double(expected.width()) / expected.height(), 0.01)
            << name.toStdString();
        EXPECT_EQ(int(form->vidman->FlipHorizontal()) + int(form->vidman->FlipVertical()), c.flips)
            << name.toStdString();
        // The vertical flip's menu check mark must agree with the flip the manager reports.
        EXPECT_EQ(form->vidman->caFlipVertical->Checked(), form->vidman->FlipVertical());
    }
}

// A phone video held upright: steps, flips, the overlay, full screen (also
// letter-boxed) and the separate window all show the upright picture.
TEST_F(VideoLoadingTest, ATurnedClipStaysUprightEverywhereItIsShown)
{
    const QString clip = MediaClips::turnedMp4(90, false);
    const QImage first = MediaClips::ffmpegFrame(clip, 0);
    const QImage second = MediaClips::ffmpegFrame(clip, 1);
    ASSERT_FALSE(second.isNull());
    select(addClip(clip, QStringLiteral("portrait.mp4")));
    ASSERT_TRUE(pumpUntil([this] { return ready() && form->vidman->getFrames() > 0; }));
    TVideoMan& vid = *form->vidman;

    // After navigation settles, posted events are delivered and processed so the new picture is
    // painted before it is grabbed.
    const auto settled = [this] {
        EXPECT_TRUE(pumpUntil([this] { return form->navman->settled(); }));
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    };
    // Forward by the pipeline's own step, back to a picture kept on the way.
    form->navman->avanceFrame();
    settled();
    // One step forward moves the frame field from 00 to 01 and shows the clip's second frame.
    EXPECT_EQ(positionText(), QStringLiteral("0:00:00:01"));
    EXPECT_LT(MediaClips::greyDistance(shownPicture(), second), kSameGrey);
    form->navman->reculeFrame();
    settled();
    EXPECT_EQ(positionText(), QStringLiteral("0:00:00:00"));
    EXPECT_LT(MediaClips::greyDistance(shownPicture(), first), kSameGrey);

    vid.caFlipHorizontal->setChecked(true);
    // QImage::mirrored(true, false) flips left to right, the same turn the horizontal flip gives
    // the shown picture.
    EXPECT_LT(MediaClips::greyDistance(shownPicture(), first.mirrored(true, false)), kSameGrey);
    vid.caFlipHorizontal->setChecked(false);

    vid.caInsertTextOn->setChecked(false);
    // Off then on makes the check a change, so the overlay bitmap is made again for the current
    // clip.
    vid.caInsertTextOn->setChecked(true);
    // 180 by 320 is taller than wide, so the overlay is sized for the upright picture, not the
    // coded one.
    EXPECT_EQ(vid.textBitmap().size(), QSize(180, 320));
    vid.caInsertTextOn->setChecked(false);

    vid.caFullscreen->setChecked(true);
    // fullrect holds four edges; QRect takes a size, hence Right minus Left and Bottom minus Top.
    const QRect full(vid.fullrect.Left, vid.fullrect.Top, vid.fullrect.Right - vid.fullrect.Left,
                     vid.fullrect.Bottom - vid.fullrect.Top);
    const auto fullScreen = [&] {
        QWidget* shape = vid.fullScreenShape();
        // The grab is in the shape's own coordinates, so the screen rectangle is moved back by the
        // shape's position before copying.
        return shape->grab().toImage().copy(full.translated(-shape->pos()));
    };
    EXPECT_LT(MediaClips::greyDistance(fullScreen(), first), kSameGrey);
    // Alt+R: the letter-box has the upright picture's proportions.
    vid.caKeepAspectRatio->setChecked(false);
    // Turning it off first makes this a change even if it was already on.
    vid.caKeepAspectRatio->setChecked(true);
    // The box keeps the upright 180:320 proportion at full height; a 1920 by 1080 screen gives
    // width 1080 * 180 / 320 = 607 and a box starting at (1920 - 607) / 2 = 656.
    const int width = full.height() * 180 / 320;
    const QRect boxed((full.width() - width) / 2, 0, width, full.height());
    const QImage letterBoxed = fullScreen();
    // The point halfway across the left bar, midway down (x 328 in that example), must be black.
    EXPECT_EQ(letterBoxed.pixelColor(boxed.x() / 2, full.height() / 2), QColor(Qt::black));
    // One column is dropped at each side of the box before comparing.
    EXPECT_LT(MediaClips::greyDistance(letterBoxed.copy(boxed.adjusted(1, 0, -1, 0)), first), kSameGrey);
    vid.caKeepAspectRatio->setChecked(false);
    vid.caFullscreen->setChecked(false);

    vid.caPreviewForm->setChecked(true);
    // Asserted so the grab below only runs while the separate window hosts the video.
    ASSERT_EQ(vid.currentHost(), vid.previewWindow());
    EXPECT_LT(MediaClips::greyDistance(vid.previewWindow()->grab().toImage().copy(pictureRect()), first), kSameGrey);
    vid.caPreviewForm->setChecked(false);
}

TEST_F(VideoLoadingTest, ABurstOfSelectionsBuildsTheLastOne)
{
    const int shortClip = addClip(MediaClips::h264AacMp4(2), QStringLiteral("a.mp4"));
    const int longClip = addClip(MediaClips::h264AacMp4(3), QStringLiteral("b.mp4"));
    // Five alternating pairs end on the longer clip; its name and three-second duration show no
    // earlier build won.
    for (int i = 0; i < 5; ++i) {
        select(shortClip);
        select(longClip);
    }
    ASSERT_TRUE(pumpUntil([this] { return ready() && form->vidman->getFrames() > 0; }));
    EXPECT_EQ(currentVideo().FListName, QStringLiteral("b.mp4"));
    EXPECT_EQ(duration(), QStringLiteral("0:00:03:00"));
}

TEST_F(VideoLoadingTest, AudioOnlyAndUnreadableClipsShowTheirScreensAndThePlayerGoesOn)
{
    const int audio = addClip(MediaClips::aacOnlyMp4(), QStringLiteral("song.mp4"));
    const int broken = addClip(MediaClips::truncatedMp4(), QStringLiteral("broken.mp4"));
    const int text = addClip(MediaClips::textMp4(), QStringLiteral("words.mp4"));
    const int video = addClip(MediaClips::h264OnlyMp4(), QStringLiteral("silent.mp4"));

    select(audio);
    ASSERT_TRUE(pumpUntil([this] { return ready(); }));
    // An audio-only clip gets its own error screen, yet keeps the navigation and volume while the
    // video panel stays hidden.
    EXPECT_EQ(screen(), errorText(ecAudioOnly, currentVideo()));
    EXPECT_TRUE(form->ViewFrame->NavBar->isVisible());
    EXPECT_TRUE(form->ViewFrame->GaugeVolume->isVisible());
    EXPECT_FALSE(form->ViewFrame->PanelVideo->isVisible());

    // A truncated file and one with only a text track both end in the build error screen.
    for (const int bad : {broken, text}) {
        select(bad);
        ASSERT_TRUE(pumpUntil([this] { return ready(); }));
        EXPECT_EQ(screen(), errorText(ecBuildError, currentVideo()));
        EXPECT_FALSE(form->ViewFrame->PanelVideo->isVisible());
    }

    select(video);
    ASSERT_TRUE(pumpUntil([this] { return ready() && form->vidman->getFrames() > 0; }));
    EXPECT_TRUE(form->ViewFrame->PanelVideo->isVisible());
    // A clip without sound hides the volume gauge.
    EXPECT_FALSE(form->ViewFrame->GaugeVolume->isVisible());
}

TEST_F(VideoLoadingTest, AFileRemovedSinceItWasListedPausesThePlayingVideo)
{
    const int clip = addClip(MediaClips::h264AacMp4(), QStringLiteral("walk.mp4"));
    const int gone = addClip(MediaClips::h264AacMov(), QStringLiteral("gone.mov"));
    select(clip);
    ASSERT_TRUE(pumpUntil([this] { return ready(); }));
    caPlay()->setChecked(true);
    // The file leaves the disk after it was listed; the not-found screen and the stop are expected
    // without pumping.
    QFile::remove(dir.file(QStringLiteral("Videos/gone.mov")));
    select(gone);
    EXPECT_EQ(screen(), errorText(ecFileNotFound, currentVideo()));
    EXPECT_NE(form->navman->state(), gmPlaying);
}

TEST_F(VideoLoadingTest, ClosingDuringABuildWaitsForIt)
{
    const int clip = addClip(MediaClips::h264AacMp4(), QStringLiteral("walk.mp4"));
    // Registry mode avoids the save question that none mode asks on close, so close runs straight
    // through.
    form->prefs->setMode(spRegistre);
    select(clip);
    form->close();
    // When close returns, the build it met has already finished.
    EXPECT_FALSE(form->ViewFrame->BuildThread->isBuilding());
    form.reset();
}

TEST_F(VideoLoadingTest, HardwareChoicesReachTheHiveOnlyUnderTheImportedKey)
{
    const auto radio = [this](const QString& text) {
        for (QRadioButton* button : form->OptionsFrame->findChildren<QRadioButton*>()) {
            if (button->text() == text)
                return button;
        }
        // The cast gives both returns one type; nullptr means no radio has that text.
        return static_cast<QRadioButton*>(nullptr);
    };
    ASSERT_NE(radio(QStringLiteral("DXVA2 (copy back)")), nullptr);
    const QString key = QStringLiteral("Software\\LBV\\Video\\HWAccel");
    // The preferences' load imported the private folder's settings.
    form->iaHWDecoder->setValue(3);
    quint32 value = 0;
    ASSERT_TRUE(THive().queryDword(key, QStringLiteral("HWAccel"), value));
    EXPECT_EQ(value, 3u);
    EXPECT_TRUE(radio(QStringLiteral("DXVA2 (copy back)"))->isChecked());

    ASSERT_TRUE(THive().deleteKeyTree(key));
    // With the key gone, a new value does not make it again, and the radio stays where it was.
    form->iaHWDecoder->setValue(1);
    EXPECT_FALSE(THive().keyExists(key));
    EXPECT_TRUE(radio(QStringLiteral("DXVA2 (copy back)"))->isChecked());
    EXPECT_FALSE(radio(QStringLiteral("NVIDIA CUVID"))->isChecked());
}

TEST_F(VideoLoadingTest, ACloseRefusedAtTheQuestionLeavesThePlayerUsable)
{
    const int first = addClip(MediaClips::h264AacMp4(), QStringLiteral("walk.mp4"));
    const int second = addClip(MediaClips::h264AacMov(), QStringLiteral("next.mov"));
    select(first);
    ASSERT_TRUE(pumpUntil([this] { return ready(); }));
    // In none mode the close asks where to save; the question is dismissed.
    QTimer::singleShot(300, [this] { dynamic_cast<TSavePrefsForm*>(form->prefs->prompt())->reject(); });
    form->close();
    EXPECT_TRUE(form->isVisible());
    // After the refused close the viewer must again reach ready with decoded frames.
    ASSERT_TRUE(pumpUntil([this] { return ready() && form->vidman->getFrames() > 0; }));
    EXPECT_TRUE(form->ViewFrame->PanelVideo->isVisible());
    select(second);
    ASSERT_TRUE(pumpUntil([this] { return ready() && form->vidman->FilterGraph(); }));
    EXPECT_EQ(duration(), QStringLiteral("0:00:02:00"));
    // The refused close leaves the program's hive key in place.
    EXPECT_TRUE(THive().keyExists(QStringLiteral("Software\\LBV")));
}

// Played to its end, a clip keeps its last frame on screen, paused, with the
// play button off and the navigation there to go back.
TEST_F(VideoLoadingTest, APlayedClipEndsOnItsLastFramePaused)
{
    const QString clip = MediaClips::h264AacMp4(1);
    // Index 24 is taken as the clip's last frame, the one that must stay on screen.
    const QImage last = MediaClips::ffmpegFrame(clip, 24);
    ASSERT_FALSE(last.isNull());
    select(addClip(clip, QStringLiteral("short.mp4")));
    ASSERT_TRUE(pumpUntil([this] { return ready() && form->vidman->getFrames() > 0; }));
    caPlay()->setChecked(true);
    ASSERT_EQ(form->navman->state(), gmPlaying);
    // Up to ten seconds for the end of the clip to clear the play button by itself.
    ASSERT_TRUE(pumpUntil([this] { return !caPlay()->Checked(); }, 10000)) << "the end leaves the play button on";
    EXPECT_EQ(form->navman->state(), gmPaused);
    QApplication::processEvents();
    EXPECT_TRUE(form->ViewFrame->PanelVideo->isVisible());
    EXPECT_TRUE(form->ViewFrame->NavBar->isVisible());
    EXPECT_NE(positionText(), QStringLiteral("0:00:00:00"));
    EXPECT_LT(MediaClips::greyDistance(shownPicture(), last), kSameGrey);
    // Once paused at the end, the status panel is back to Ready.
    EXPECT_EQ(form->StatusBar->text(form->MsgPanel()), QStringLiteral("Ready"));

    // Back to the start, it plays again.
    form->navman->reculeDebut();
    caPlay()->setChecked(true);
    EXPECT_EQ(form->navman->state(), gmPlaying);
    caPlay()->setChecked(false);
}

// A file damaged in its middle plays up to the damage; there the video stops
// and the program says which file failed, the element's own words going to the
// run log. The next file plays as usual.
TEST_F(VideoLoadingTest, AnErrorWhilePlayingStopsTheVideoAndSaysWhichFileFailed)
{
    const MediaCorpus::TCase* damaged = MediaCorpus::find(QStringLiteral("huge_sample_midway.mov"));
    // Asserted so the corpus entry is never used when it is missing.
    ASSERT_NE(damaged, nullptr);
    const QString clip = MediaCorpus::clip(*damaged);
    // An empty path means the corpus file is not at hand.
    ASSERT_FALSE(clip.isEmpty());
    select(addClip(clip, QStringLiteral("Damaged.mov")));
    ASSERT_TRUE(pumpUntil([this] { return ready() && form->vidman->getFrames() > 0; }));
    ASSERT_TRUE(form->ViewFrame->PanelVideo->isVisible());
    caPlay()->setChecked(true);
    // Up to ten seconds for the damage to be reached and the build error screen shown.
    ASSERT_TRUE(pumpUntil([this] { return screen() == errorText(ecBuildError, currentVideo()); }, 10000))
        << "the failure is not told";
    EXPECT_FALSE(caPlay()->Checked());
    EXPECT_NE(form->navman->state(), gmPlaying);
    EXPECT_FALSE(form->ViewFrame->PanelVideo->isVisible());
    EXPECT_TRUE(form->ViewFrame->rxVue->isVisible());
    EXPECT_FALSE(form->ViewFrame->NavBar->isVisible());
    // The status names the failed file by its full filename.
    EXPECT_EQ(form->StatusBar->text(form->MsgPanel()), QStringLiteral("Cannot read ") + currentVideo().FFilename);
    const QStringList log = logLines();
    // Some log line must start with "Playback of " and name Damaged.mov with "failed: "; on
    // failure the whole log is printed.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("Playback of ")) && line.contains(QStringLiteral("Damaged.mov failed: "));
    })) << log.join(QLatin1Char('\n')).toStdString();
    // The play command leaves the failed graph alone.
    caPlay()->setChecked(true);
    // The play command does not start the failed graph again.
    EXPECT_NE(form->navman->state(), gmPlaying);
    caPlay()->setChecked(false);

    select(addClip(MediaClips::h264AacMp4(), QStringLiteral("sound.mp4")));
    // A fresh clip after the failure builds, shows its panels and plays as usual.
    ASSERT_TRUE(pumpUntil([this] { return ready() && form->vidman->getFrames() > 0; }));
    EXPECT_TRUE(form->ViewFrame->PanelVideo->isVisible());
    EXPECT_TRUE(form->ViewFrame->NavBar->isVisible());
    caPlay()->setChecked(true);
    EXPECT_EQ(form->navman->state(), gmPlaying);
    caPlay()->setChecked(false);
}
