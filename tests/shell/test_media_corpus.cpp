#include "MediaCorpus.h"
#include "VideoLoadingFixture.h"

namespace {

using MediaCorpus::TCase;

// One clip of the corpus selected in the main window as a person would click it.
class MediaCorpusTest : public VideoLoadingTest, public ::testing::WithParamInterface<const TCase*> {};

std::vector<const TCase*> allCases()
{
    std::vector<const TCase*> all;
    for (const TCase& c : MediaCorpus::cases())
        all.push_back(&c);
    return all;
}

std::string testName(const ::testing::TestParamInfo<const TCase*>& info)
{
    return QString::fromUtf8(info.param->name).replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
}

} // namespace

TEST_P(MediaCorpusTest, AClickShowsTheFirstFrameOrTheRightScreen)
{
    const TCase& c = *GetParam();
    const QString clip = MediaCorpus::clip(c);
    ASSERT_FALSE(clip.isEmpty()) << "ffmpeg could not make " << c.name;
    select(addClip(clip, QString::fromUtf8(c.name), c.rotation));
    ASSERT_TRUE(pumpUntil([this] { return ready(); }));
    EXPECT_EQ(form->ViewFrame->BuildThread->BuildResult(), c.expected) << c.note;
    if (c.expected == brError) {
        EXPECT_EQ(screen(), errorText(ecBuildError, currentVideo()));
        EXPECT_FALSE(form->ViewFrame->PanelVideo->isVisible());
        return;
    }
    EXPECT_TRUE(form->ViewFrame->NavBar->isVisible());
    if (c.expected == brAudioOnly) {
        EXPECT_EQ(screen(), errorText(ecAudioOnly, currentVideo()));
        EXPECT_FALSE(form->ViewFrame->PanelVideo->isVisible());
        return;
    }
    // The picture of the start's seek has been handed over once the graph settled.
    ASSERT_TRUE(pumpUntil([this] { return form->vidman->getFrames() > 0 && form->navman->settled(); }));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(form->ViewFrame->PanelVideo->isVisible());
    EXPECT_FALSE(form->ViewFrame->rxVue->isVisible());
    // What the panel shows: the renderer's picture under the flips in force.
    const QImage shown = form->vidman->picture().mirrored(form->vidman->FlipHorizontal(), form->vidman->FlipVertical());
    ASSERT_FALSE(shown.isNull());
    const QImage reference = MediaCorpus::referenceFrame(c);
    ASSERT_FALSE(reference.isNull()) << "ffmpeg could not decode " << c.name;
    EXPECT_LT(MediaCorpus::greyDistance(shown, reference), MediaCorpus::kSameFrame);
}

INSTANTIATE_TEST_SUITE_P(Corpus, MediaCorpusTest, ::testing::ValuesIn(allCases()), testName);
