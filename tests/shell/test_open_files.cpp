#include "MainFormOnFreshHome.h"
#include "MediaClips.h"
#include "TestSupport.h"
#include "uBaseCommon.h"
#include "uBlocsFrame.h"
#include "uBuildThread.h"
#include "uCatalogueTables.h"
#include "uCommandLine.h"
#include "uDriveFichiers.h"
#include "uPreferences.h"
#include "uQXFileBox.h"
#include "uScriptAction.h"
#include "uStatusBar.h"
#include "uVideoFichiers.h"
#include "uViewFrame.h"
#include "umain.h"
#include "uvideoman.h"

#include <QApplication>
#include <QUrl>

namespace {

// The main window as the program starts it, on a fresh home with the private
// filters of a fresh installation, then handed the files of a command line.
class OpenFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installPrivateFilters(dir);
        base = std::make_unique<TBaseCommon>();
        form = shownMainForm(base.get(), dir);
    }

    void TearDown() override
    {
        form.reset();
        base.reset();
    }

    void start(const QStringList& arguments)
    {
        const TCommandLine line = parseCommandLine(QStringList{QStringLiteral("movarium")} + arguments);
        EXPECT_TRUE(line.unknownOptions.isEmpty());
        form->openFiles(line.files);
    }

    QString copyOf(const QString& clip, const QString& name)
    {
        const QString path = dir.file(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(QFile::copy(clip, path));
        return path;
    }

    QString message() const { return form->StatusBar->text(form->MsgPanel()); }
    // The open has ended without a load, telling of files it did not open.
    bool endedWithNotice() const
    {
        return !form->box->isActive() && message().contains(QStringLiteral("Not opened"));
    }
    bool loaded() const
    {
        return !form->ViewFrame->BuildThread->isBuilding() && !form->ViewFrame->BuildThread->hasPending()
            && form->PanelState() == psReady && form->vidman->getFrames() > 0;
    }

    FreshHome dir;
    std::unique_ptr<TBaseCommon> base;
    std::unique_ptr<TMainForm> form;
};

} // namespace

TEST(CommandLine, FilesOptionsAndUrls)
{
    const QString here = QDir::currentPath();
    const struct {
        QStringList arguments;
        QStringList files;
        QStringList unknown;
    } cases[] = {
        {{QStringLiteral("/v/a.mp4"), QStringLiteral("b.mov")},
         {QStringLiteral("/v/a.mp4"), here + QStringLiteral("/b.mov")}, {}},
        {{QStringLiteral("file:///v/My%20Clip%C3%A9.mp4"), QStringLiteral("FILE:///v/b.mov")},
         {QString::fromUtf8("/v/My Clip\xC3\xA9.mp4"), QStringLiteral("/v/b.mov")}, {}},
        {{QStringLiteral("--fullscreen"), QStringLiteral("/v/./x/../a.mp4"), QStringLiteral("-")},
         {QStringLiteral("/v/a.mp4")}, {QStringLiteral("--fullscreen"), QStringLiteral("-")}},
        {{QStringLiteral("/v/a.mp4"), QStringLiteral("--"), QStringLiteral("-x.mp4"), QStringLiteral("--")},
         {QStringLiteral("/v/a.mp4"), here + QStringLiteral("/-x.mp4"), here + QStringLiteral("/--")}, {}},
        {{QString()}, {}, {}},
    };
    for (const auto& c : cases) {
        const TCommandLine line = parseCommandLine(QStringList{QStringLiteral("movarium")} + c.arguments);
        EXPECT_EQ(line.files, c.files) << c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(line.unknownOptions, c.unknown) << c.arguments.join(QLatin1Char(' ')).toStdString();
    }

    // Qt is shown only what comes before "--".
    const char* argv[] = {"movarium", "-platform", "offscreen", "a.mp4", "--", "-style", "b.mp4"};
    EXPECT_EQ(qtArgumentCount(7, argv), 4);
    EXPECT_EQ(qtArgumentCount(4, argv), 4);
}

// Opening a clip from a file manager: it joins the list where it sorts, is
// selected and shows its first frame; the files that could not be opened are
// named once it has loaded.
TEST_F(OpenFilesTest, TheFirstFileIsListedSelectedAndShownAndTheOthersAreNamed)
{
    // A list already there, sorted before the clips, longer than the grid shows.
    for (int i = 0; i < 40; ++i) {
        TVideoFichier v;
        ASSERT_TRUE(v.loadFromFilename(dir.write(QStringLiteral("A/clip%1.mp4").arg(i, 2, 10, QLatin1Char('0')), "x")));
        ASSERT_TRUE(v.insertnew());
    }
    form->Bframe->updateSource();
    const QString clip = copyOf(MediaClips::h264AacMp4(), QStringLiteral("Z/walk.mp4"));
    const QString other = copyOf(MediaClips::h264AacMov(), QStringLiteral("Y/other.mov"));
    const QString missing = dir.file(QStringLiteral("Z/gone.mp4"));
    const QString notes = dir.write(QStringLiteral("Z/notes.txt"), "not a video");
    ASSERT_TRUE(QFile::link(other, dir.file(QStringLiteral("link.mov"))));

    // At start the list's last files may still be reopening: that walk ends first.
    form->box->openFolder(dir.file(QStringLiteral("A")));
    start({clip, missing, QUrl::fromLocalFile(notes).toString(), dir.file(QStringLiteral("link.mov"))});
    ASSERT_TRUE(pumpUntil([this] { return loaded() && !form->box->isActive(); }));

    EXPECT_EQ(form->box->Count(), 42);
    EXPECT_EQ(currentVideo().FFilename, clip);
    EXPECT_EQ(currentVideo().FListed, 1);
    ASSERT_EQ(form->Bframe->FSelectedList.count(), 1);
    EXPECT_EQ(form->Bframe->FSelectedList.geti(0), currentVideo().numero);
    // Sorted by folder: the 40 of A, then other.mov in Y, then walk.mp4 in Z.
    EXPECT_EQ(form->Bframe->Select(), 41);
    const int shown = form->Bframe->Select() - form->Bframe->Prem();
    ASSERT_TRUE(shown >= 0 && shown < form->Bframe->nbActualBlocs());
    EXPECT_TRUE(form->Bframe->bloc(shown)->selected());
    EXPECT_EQ(form->Bframe->bloc(shown)->numero(), currentVideo().numero);
    EXPECT_TRUE(form->ViewFrame->PanelVideo->isVisible());
    EXPECT_EQ(form->StatusBar->text(form->BoxPanel()), QStringLiteral("One file selected among 42"));

    // The link was taken as the file it names.
    TVideoFichier linked;
    linked.Fcaption = fileCaption(other);
    EXPECT_TRUE(linked.findbyCaption());
    EXPECT_EQ(linked.FListed, 1);

    EXPECT_EQ(message(), QStringLiteral("Not opened: gone.mp4 (no such file), notes.txt (not a video file)"));
    // The notice is said once: the next load says "Ready".
    form->Bframe->selectPosition(40);
    ASSERT_TRUE(pumpUntil([this, &other] { return loaded() && currentVideo().FFilename == other; }));
    EXPECT_EQ(message(), QStringLiteral("Ready"));
}

// Nothing the list can take: nothing is listed or played, and the files are
// named when the open ends.
TEST_F(OpenFilesTest, FilesTheListDoesNotTakeAreNamedAndNothingPlays)
{
    form->baMov->setValue(false);
    const QString mov = copyOf(MediaClips::h264AacMov(), QStringLiteral("V/clip.mov"));
    const QString folder = dir.file(QStringLiteral("V"));
    start({mov, folder});
    ASSERT_TRUE(pumpUntil([this] { return endedWithNotice(); }));
    EXPECT_EQ(message(), QStringLiteral("Not opened: clip.mov (\"List Mov\" is off), V (not a video file)"));
    EXPECT_EQ(form->box->Count(), 0);
    EXPECT_EQ(form->Bframe->FSelectedList.count(), 0);
    EXPECT_EQ(form->PanelState(), psReady);
    // The types come back, and the same file opens.
    form->baMov->setValue(true);
    start({mov});
    ASSERT_TRUE(pumpUntil([this] { return loaded() && !form->box->isActive(); }));
    EXPECT_EQ(currentVideo().FFilename, mov);
    EXPECT_EQ(message(), QStringLiteral("Ready"));
}

// A catalogue that refuses to store: what the open's end said about it stays
// in sight with the files that were not opened.
TEST_F(OpenFilesTest, ACatalogueThatRefusesTheFilesIsNamedWithTheOthers)
{
    // The scan stores through a connection of its own: the refusal lives in the file.
    const QByteArray refuse = "CREATE TRIGGER refuse BEFORE INSERT ON " + catalogueTables().VideoFichiers.name.toUtf8()
        + " BEGIN SELECT RAISE(ABORT, 'refused'); END";
    ASSERT_EQ(sqlite3_exec(base->base(), refuse.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    const QString clip = copyOf(MediaClips::h264AacMp4(), QStringLiteral("V/walk.mp4"));
    const QString missing = dir.file(QStringLiteral("V/gone.mp4"));
    start({clip, missing});
    ASSERT_TRUE(pumpUntil([this] { return endedWithNotice(); }));
    EXPECT_EQ(message(), storeFailureText(1, SQLITE_CONSTRAINT) + QStringLiteral(". Not opened: gone.mp4 (no such file)"));
    EXPECT_EQ(form->box->Count(), 0);
    EXPECT_EQ(form->PanelState(), psReady);
}
