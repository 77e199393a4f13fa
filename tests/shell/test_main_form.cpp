/*
 * Tests of the whole main window started on a fresh home, data and configuration folder: its first
 * start, its layout on different screens, its count texts, flipping the list, macros, missing-file
 * screens, the missing-filters alert, settings across a restart, the query field, the review menu
 * and the export half. The fixture makes the catalogue base first and then a shown window bound to
 * it and to the same folder, so a restart reads back what the closed window stored. Tests share
 * the process-wide current video and volume service, which is why dimensions and the mount table
 * are put back when a test ends.
 */
#include "MainFormOnFreshHome.h"
#include "TestSupport.h"
#include "uBaseCommon.h"
#include "uBlocsFrame.h"
#include "uBrowseEdit.h"
#include "uDataVue.h"
#include "uDriveFichiers.h"
#include "uDrives.h"
#include "uExportFrame.h"
#include "uFilterBar.h"
#include "uFrameTools.h"
#include "uLinkEdit.h"
#include "uLog.h"
#include "uNavBar.h"
#include "uOptionsFrame.h"
#include "uPreferences.h"
#include "uQXAppliMan.h"
#include "uQXFileBox.h"
#include "uScriptAction.h"
#include "uScriptForm.h"
#include "uStatusBar.h"
#include "uVideoFichiers.h"
#include "uViewFrame.h"
#include "uVolumes.h"
#include "umain.h"
#include "uvideoman.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QWindow>

#include <functional>

namespace {

// The whole main window on a fresh home, data and configuration folder.
class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The base exists before the window because the window is built with a pointer to it.
        base = std::make_unique<TBaseCommon>();
        start();
    }

    void start()
    {
        // Each start uses the same fresh home, so a window made after a close reads the settings
        // the closed one left there.
        form = shownMainForm(base.get(), dir);
    }

    // Closes the window, which keeps its settings, and opens a new one.
    void restart()
    {
        // Closing comes before destruction so the close handler runs and stores the settings;
        // processing events then lets deferred close work finish before the object goes.
        form->close();
        QApplication::processEvents();
        // The old window is destroyed before the new one is made, so only one window at a time
        // touches the catalogue and settings.
        form.reset();
        start();
    }

    void TearDown() override
    {
        // The window goes before the base it was built on.
        form.reset();
        base.reset();
        // The volume service is a single instance for the whole process; clearing its mount table
        // keeps a table set by one test from reaching the next.
        TVolumeService::instance().setMountTable(QString());
    }

    // Stores listed records whose files are made in the folder.
    void addVideos(int n)
    {
        for (int i = 0; i < n; ++i) {
            TVideoFichier v;
            // Names are padded to two digits, e.g. i = 3 gives "Videos/clip03.mp4", so that
            // "clip0" matches clip00 to clip09 and "clip1" matches clip10 and clip11 out of 12;
            // each file holds the single byte "x".
            ASSERT_TRUE(v.loadFromFilename(dir.write(QStringLiteral("Videos/clip%1.mp4").arg(i, 2, 10, QLatin1Char('0')), "x")));
            ASSERT_TRUE(v.insertnew());
        }
        // The tile grid and the count panel only see the new records once the source is refreshed
        // and the count redrawn.
        form->Bframe->updateSource();
        form->displaycount();
    }

    // The box panel of the status bar carries the selection count, wherever the flip has put it.
    QString countText() const { return form->StatusBar->text(form->BoxPanel()); }

    FreshHome dir;
    std::unique_ptr<TBaseCommon> base;
    std::unique_ptr<TMainForm> form;
};

} // namespace

TEST_F(MainFormTest, FirstStartOpensTheCatalogueAndWelcomes)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Movarium 1.0.3.9 fr by Tessaly"));
    ASSERT_NE(base->base(), nullptr);
    const QStringList log = logLines();
    const QString path = dir.file(QStringLiteral("data/Movarium/Movarium.db3"));
    // The first-start sequence is found from the line saying the database file is missing; the
    // eight lines that follow it must be exactly the creation steps, in that order.
    const qsizetype first = log.indexOf(QStringLiteral("*** File ") + path + QStringLiteral(" does not exists ***"));
    ASSERT_GE(first, 0);
    EXPECT_EQ(log.mid(first + 1, 8),
              QStringList({QStringLiteral("Close Database"), QStringLiteral("Trying to Open Database ") + path,
                           QStringLiteral("*** Directory ") + dir.file(QStringLiteral("data/Movarium/"))
                               + QStringLiteral(" does not exist ***"),
                           QStringLiteral("... Directories OK"), QStringLiteral("... Database created and assigned"),
                           QStringLiteral("DrivesTable added"), QStringLiteral("VideoFichiers added"),
                           QStringLiteral("wideupper function has been created")}));
    EXPECT_TRUE(log.contains(QStringLiteral("Variable PATH:")));
    EXPECT_EQ(countText(), QStringLiteral("No file selected among 0"));
    EXPECT_EQ(form->ViewFrame->rxVue->richText(), errorText(ecBienvenue, currentVideo()));
    EXPECT_EQ(form->StatusBar->text(form->MsgPanel()), QStringLiteral("Ready"));
    EXPECT_EQ(form->box->Sort(), QStringLiteral("Folder,CreationDate ASC"));
    EXPECT_GE(form->width(), form->minimumWidth());
    // A size below the minimum is clamped: asking for 100 x 100 leaves the window at its minimum
    // size.
    form->resize(100, 100);
    EXPECT_EQ(form->size(), form->minimumSize());
}

// At the first size every message screen shows its whole text, long file
// name included, above the navigation bar and without a scroll bar (at the
// minimum size the bar covers the text).
TEST(MainFormFirstStart, EveryMessageScreenReadsWholeAtTheFirstSize)
{
    // A 1080-high screen and a 640-high one, the second too short for the design height.
    const QRect screens[] = {QRect(0, 0, 1920, 1080), QRect(0, 0, 1024, 640)};
    const TerrorCode codes[] = {ecBienvenue, ecNoFileSelected, ecPatience, ecFileNotFound, ecBuildError, ecAudioOnly};
    for (const QRect& screen : screens) {
        FreshHome dir;
        TBaseCommon base;
        TMainForm form(&base);
        form.prefs->setProgramFolder(dir.path() + QLatin1Char('/'));
        // The screen the window asks for is replaced by a fixed one at 96 dpi; the lambda captures
        // the loop's rectangle by reference, which outlives the window made in the same iteration.
        form.am->CurrentScreen = [&screen] { return TQXAppliMan::TScreenInfo{96, screen}; };
        form.show();
        QApplication::processEvents();
        // The current video is process-wide; a long list name and path make every message that
        // quotes the file as long as it can be.
        currentVideo().FListName = QStringLiteral("Vacances a la mer en Bretagne avec les cousins 2019.MP4");
        currentVideo().FFilename = QStringLiteral("/media/nobody/Holidays/") + currentVideo().FListName;
        TLinkEdit* text = form.ViewFrame->rxVue;
        for (const TerrorCode code : codes) {
            const std::string on = std::to_string(screen.height()) + " high, screen " + std::to_string(code);
            form.ViewFrame->AfficherError(code);
            // The navigation bar shows only for the audio-only screen, as it would after such a
            // build.
            form.ViewFrame->ShowNavigation(code == ecAudioOnly);
            QApplication::processEvents();
            EXPECT_FALSE(text->verticalScrollBar()->isVisible()) << on;
            EXPECT_FALSE(text->horizontalScrollBar()->isVisible()) << on;
            // The text must fit between its own top and the top of the navigation bar, not merely
            // inside its widget.
            EXPECT_LE(text->document()->size().height(), form.ViewFrame->NavBar->y() - text->y()) << on;
        }
    }
}

// With no rectangle saved the window opens at the layout's design size, taller
// where the screen has room, so that a 16:9 video is at least half as wide as
// the window; its panels keep their places.
TEST(MainFormFirstStart, TheWindowOpensPlayerSizedWhereTheScreenHasRoom)
{
    // Room tells whether the screen is tall enough for the player-sized height.
    const struct {
        QRect screen;
        bool room;
    } cases[] = {
        {QRect(0, 0, 1920, 1080), true},
        {QRect(1280, 0, 1280, 1024), true},
        {QRect(0, 0, 1024, 640), false},
    };
    for (const auto& c : cases) {
        FreshHome dir;
        TBaseCommon base;
        TMainForm form(&base);
        form.prefs->setProgramFolder(dir.path() + QLatin1Char('/'));
        form.am->CurrentScreen = [&c] { return TQXAppliMan::TScreenInfo{96, c.screen}; };
        form.show();
        QApplication::processEvents();
        const QRect window(form.pos(), form.size());
        const std::string on = std::to_string(c.screen.width()) + " x " + std::to_string(c.screen.height());
        EXPECT_TRUE(c.screen.contains(window)) << on;
        // The window is centred horizontally on its screen, including the second screen that
        // starts at x 1280.
        EXPECT_EQ(window.center().x(), c.screen.center().x()) << on;
        // The design width stays 1010 on every screen; only the height changes.
        EXPECT_EQ(form.width(), 1010) << on;
        currentVideo().FWidth = 1920;
        currentVideo().FHeight = 1080;
        form.ViewFrame->FrameResize();
        // The picture is the video panel less a window border on each side.
        const int picture = form.ViewFrame->PanelVideo->width() - 2 * form.vidman->WinBorderWidth();
        if (c.room) {
            EXPECT_GE(form.height(), 648) << on;
            // Twice the picture at least the window width: a 16:9 video takes at least half the
            // window.
            EXPECT_GE(2 * picture, form.width()) << on;
        } else {
            // Without room the height is clamped to the screen: 640 on the 1024 x 640 screen.
            EXPECT_EQ(form.height(), c.screen.height()) << on;
        }

        // The view frame takes the rest of the width, from below the bar down to
        // the scan panel, which stands centred under it on the status bar.
        const QRect view = form.ViewFrame->geometry();
        const QRect scan = form.scanframe->geometry();
        // The view frame starts 10 pixels right of the details frame.
        EXPECT_EQ(view.x(), form.DataFrame->width() + 10) << on;
        EXPECT_EQ(view.right(), form.width() - 3) << on;
        EXPECT_EQ(view.y(), form.MainBar->height() + 2) << on;
        EXPECT_EQ(view.bottom() + 1, scan.y()) << on;
        EXPECT_EQ(scan.bottom() + 1, form.StatusBar->y()) << on;
        EXPECT_EQ(scan.size(), QSize(688, 200)) << on;
        EXPECT_LE(std::abs(scan.center().x() - view.center().x()), 1) << on;
        // The fake 1920 x 1080 dimensions are cleared so the next screen and later tests start
        // without a video size.
        currentVideo().FWidth = currentVideo().FHeight = 0;
    }
}

TEST_F(MainFormTest, CountTextsFollowTheSelection)
{
    addVideos(12);
    EXPECT_EQ(countText(), QStringLiteral("No file selected among 12"));
    EXPECT_EQ(form->ViewFrame->rxVue->richText(), errorText(ecNoFileSelected, currentVideo()));

    // The selection list holds record numbers and the grid position is given separately; record 1
    // at position 0 is clip00.mp4.
    form->Bframe->FSelectedList.add(1);
    form->selectBloc(0);
    EXPECT_EQ(countText(), QStringLiteral("One file selected among 12"));
    EXPECT_EQ(currentVideo().FListName, QStringLiteral("clip00.mp4"));
    EXPECT_TRUE(form->DataFrame->leLimitedExif->richText().contains(QStringLiteral("clip00.mp4")));
    // Right after the selection the view shows the patience screen.
    EXPECT_EQ(form->ViewFrame->rxVue->richText(), errorText(ecPatience, currentVideo()));

    // Adding to the selection list does not redraw the count by itself; displaycount does.
    form->Bframe->FSelectedList.add(2);
    form->displaycount();
    EXPECT_EQ(countText(), QStringLiteral("2 files selected among 12"));
}

TEST_F(MainFormTest, FlippingMovesTheListAndItsCountPanel)
{
    addVideos(1);
    // A message in the status bar lets the test see the panels trade texts when the list moves.
    form->showMessage(QStringLiteral("a message"));
    const int details = form->DataFrame->width();
    EXPECT_EQ(form->DataFrame->x(), 2);
    EXPECT_EQ(form->StatusBar->text(0), QStringLiteral("No file selected among 1"));

    form->caListeLeft->setChecked(false);
    // With the list on the right, the details frame keeps a 2-pixel margin from the right edge and
    // the tile grid stands in the same column.
    EXPECT_EQ(form->DataFrame->x(), form->width() - details - 2);
    EXPECT_EQ(form->Bframe->x(), form->DataFrame->x());
    EXPECT_EQ(form->ViewFrame->x(), 2);
    // Flipped, the count moves to panel 1 and the message takes panel 0, whose width is all the
    // space left of the list.
    EXPECT_EQ(form->StatusBar->text(1), QStringLiteral("No file selected among 1"));
    EXPECT_EQ(form->StatusBar->text(0), QStringLiteral("a message"));
    EXPECT_EQ(form->StatusBar->panelWidth(0), form->width() - details - 2);

    form->caListeLeft->setChecked(true);
    EXPECT_EQ(form->DataFrame->x(), 2);
    // Back on the left, the view frame again starts 10 pixels past the details frame.
    EXPECT_EQ(form->ViewFrame->x(), details + 10);
    EXPECT_EQ(form->StatusBar->text(0), QStringLiteral("No file selected among 1"));
}

// A macro typed in the script window reaches the settings of every list of the
// window, not only the application manager's: the main list, the file box and
// the catalogue's file.
TEST_F(MainFormTest, AMacroReachesEveryListOfTheWindow)
{
    // The FichierBase case passes once this file exists, i.e. once the macro made the catalogue
    // there.
    const QString other = dir.file(QStringLiteral("other.db3"));
    const struct {
        QString line;
        std::function<bool()> applied;
    } cases[] = {
        {QStringLiteral("setListeLeft(False);"), [this] { return !form->caListeLeft->Checked() && form->ViewFrame->x() == 2; }},
        {QStringLiteral("Mp4(False);"), [this] { return !form->baMp4->Value; }},
        {QStringLiteral("FichierBase('") + other + QStringLiteral("');"), [other] { return QFileInfo::exists(other); }},
        // after the catalogue's hand-over, which sets the sort of its own
        {QStringLiteral("Sort('ListName ASC');"), [this] { return form->box->wrSort->Value == QStringLiteral("ListName ASC"); }},
        {QStringLiteral("setOptions(True);"), [this] { return form->OptionsFrame->isVisible(); }},
    };
    QStringList body;
    for (const auto& c : cases)
        body << c.line;
    TScriptForm* script = form->am->ScriptForm();
    // Every line goes into one "begin ... end." block, run in the listed order, so the sort is set
    // after the catalogue switch.
    script->editor()->setPlainText(QStringLiteral("begin ") + body.join(QLatin1Char(' ')) + QStringLiteral(" end."));
    // On failure the script form's status says why, and it is printed with the expectation.
    EXPECT_TRUE(script->runMacro()) << script->status().toStdString();
    for (const auto& c : cases)
        EXPECT_TRUE(c.applied()) << c.line.toStdString();
}

// The file-not-found screen names the disk to look for: while it is away, as
// the catalogue knows it (a mount point means nothing then); plugged in, where
// it is mounted.
TEST_F(MainFormTest, AMissingFileNamesTheDiskToLookFor)
{
    const QString mountPoint = dir.file(QStringLiteral("usb"));
    // Lines in the format of a mount table: the system has only the root mounted; plugged adds the
    // test folder's usb directory as a second disk.
    const QString line = QStringLiteral("1 1 0:99 / %1 rw - vfat %2 rw\n");
    const QString system = line.arg(QStringLiteral("/"), QStringLiteral("/dev/sda1"));
    const QString plugged = system + line.arg(mountPoint, QStringLiteral("/dev/sdz1"));
    struct Case {
        const char* what;
        QString label;
        bool diskAway;
    };
    const Case cases[] = {
        {"named disk away", QStringLiteral("Holidays"), true},
        {"unnamed disk away", QString(), true},
        {"disk plugged in", QStringLiteral("Holidays"), false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case stores its clip while the usb disk is mounted, so the record gets that disk's
        // drive.
        TVolumeService::instance().setMountTable(plugged);
        TVideoFichier v;
        // Each case writes its own file, Holiday1.MP4, Holiday2.MP4 and so on, so records do not
        // collide.
        ASSERT_TRUE(v.loadFromFilename(dir.write(QStringLiteral("usb/Holiday%1.MP4").arg(++n), "x")));
        ASSERT_TRUE(v.insertnew());
        TDrive drive;
        drive.numero = v.FDriveNumero;
        ASSERT_TRUE(drive.getByNum());
        // The drive's stored volume name is replaced by the case's label, empty for the unnamed
        // disk, and written back.
        drive.FVolumeName = c.label;
        ASSERT_TRUE(drive.putByNum());
        // The file is removed so that selecting it can only give the file-not-found screen.
        QFile::remove(v.FFilename);
        if (c.diskAway)
            TVolumeService::instance().setMountTable(system);
        form->Bframe->updateSource();
        form->Bframe->FSelectedList.clear();
        form->Bframe->FSelectedList.add(v.numero);
        // The grid takes a position in the sorted source, found from the record number.
        form->selectBloc(form->box->Source().positionOf(v.numero));
        const QString id = serialText(static_cast<quint32>(drive.FSerialNo));
        // Plugged in, the disk is named by its mount point with a slash; away, by the serial text
        // alone when it has no label, or "Holidays (serial)" when it has one.
        const QString disk = !c.diskAway          ? mountPoint + QLatin1Char('/')
                             : c.label.isEmpty() ? id
                                                 : QStringLiteral("Holidays (") + id + QLatin1Char(')');
        const QString screen = form->ViewFrame->rxVue->richText();
        EXPECT_EQ(screen, errorText(ecFileNotFound, currentVideo())) << c.what;
        EXPECT_TRUE(screen.contains(QStringLiteral("holiday%1.mp4").arg(n))) << c.what;
        EXPECT_TRUE(screen.contains(QStringLiteral("Check if the disk ") + disk + QStringLiteral(" is connected")))
            << c.what << ": " << screen.toStdString();
    }
}

namespace {

// Notes, when the first message box is shown, whether the window it belongs to was on screen then.
class FirstAlertWatch : public QObject {
public:
    // Installed on the application, the filter sees show events of every widget, message boxes
    // included.
    FirstAlertWatch() { qApp->installEventFilter(this); }
    ~FirstAlertWatch() override { qApp->removeEventFilter(this); }

    // A guarded pointer turns null if the box is deleted, which the test's last check allows.
    QPointer<QMessageBox> alert;
    bool windowWasOnScreen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        // Only the first message box shown is recorded; later boxes leave the notes alone.
        if (box && !alert && event->type() == QEvent::Show) {
            alert = box;
            const QWidget* window = box->parentWidget();
            // The parent's native window must exist and be visible at the moment the box shows.
            windowWasOnScreen = window && window->windowHandle() && window->windowHandle()->isVisible();
        }
        // Events are only watched, never swallowed.
        return false;
    }
};

} // namespace

// The home has no private filters: their alert comes once the window is on
// screen, over it, lets the program go on, and goes when the window closes.
TEST_F(MainFormTest, TheMissingFiltersAlertComesOverTheWindowAndNeverHoldsItsClose)
{
    // The first window is closed and destroyed before the watch exists, so the watch only meets
    // boxes of the second start.
    form->prefs->setMode(spRegistre);
    form->close();
    QApplication::processEvents();
    form.reset();
    FirstAlertWatch watch;
    start();
    // The alert may come after the window is up, so the event loop runs for up to 5 s until it
    // shows.
    ASSERT_TRUE(pumpUntil([&] { return watch.alert && watch.alert->isVisible(); }, 5000));
    EXPECT_EQ(watch.alert->text(), QStringLiteral("Impossible d'installer les filtres privés LAV"));
    EXPECT_TRUE(watch.windowWasOnScreen);
    // The alert's native window is transient for the main one, so it stays over it.
    EXPECT_EQ(watch.alert->windowHandle()->transientParent(), form->windowHandle());
    EXPECT_FALSE(watch.alert->isModal());
    // A non-modal alert does not stop the window from closing.
    EXPECT_TRUE(form->close());
    QApplication::processEvents();
    // After the close the alert is either deleted or hidden.
    EXPECT_TRUE(watch.alert.isNull() || !watch.alert->isVisible());
}

TEST_F(MainFormTest, SettingsComeBackAtTheNextStart)
{
    // The mode is set first, and the check after the restart covers the mode as well as the three
    // values.
    form->prefs->setMode(spRegistre);
    form->caListeLeft->setChecked(false);
    form->baMov->setValue(false);
    form->iaExcelFormat->setValue(40);
    restart();
    EXPECT_EQ(form->prefs->mode(), spRegistre);
    EXPECT_FALSE(form->caListeLeft->Checked());
    EXPECT_FALSE(form->baMov->Value);
    EXPECT_EQ(form->iaExcelFormat->Value, 40);
    // The list restored on the right puts the view frame back at x 2.
    EXPECT_EQ(form->ViewFrame->x(), 2);
}

// What a person types in the field filters the tiles and the count; a query
// that does not read is said in the status bar and changes nothing; Escape
// shows the whole list again; the query and its filter come back at the next start.
TEST_F(MainFormTest, AQueryTypedInTheFieldFiltersTheTilesAndTheCount)
{
    addVideos(12);
    // The query field is an editable list whose line edit receives the keys.
    QLineEdit* field = form->FilterBar->field()->lineEdit();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("clip0"));
    QTest::keyClick(field, Qt::Key_Return);
    // "clip0" matches clip00 to clip09: 10 of the 12.
    EXPECT_EQ(countText(), QStringLiteral("No file selected among 10"));
    EXPECT_EQ(form->Bframe->nbItems(), 10);

    // Appended, the field reads "clip0 codex:1"; the unknown field is reported and the count keeps
    // the previous filter's 10.
    QTest::keyClicks(field, QStringLiteral(" codex:1"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(form->StatusBar->text(form->MsgPanel()).startsWith(QStringLiteral("unknown field 'codex': name, folder")));
    EXPECT_EQ(countText(), QStringLiteral("No file selected among 10"));

    // Escape clears the query, bringing back all 12 and the "Ready" message.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(countText(), QStringLiteral("No file selected among 12"));
    EXPECT_EQ(form->StatusBar->text(form->MsgPanel()), QStringLiteral("Ready"));

    QTest::keyClicks(field, QStringLiteral("name:clip1"));
    QTest::keyClick(field, Qt::Key_Return);
    // "name:clip1" matches clip10 and clip11.
    EXPECT_EQ(countText(), QStringLiteral("No file selected among 2"));
    form->prefs->setMode(spRegistre);
    restart();
    EXPECT_EQ(form->FilterBar->field()->currentText(), QStringLiteral("name:clip1"));
    EXPECT_EQ(countText(), QStringLiteral("No file selected among 2"));
    // Only the two queries that read are kept among the recent ones; the failed one is not.
    EXPECT_EQ(form->FilterBar->field()->count(), 2) << "the recent queries: name:clip1, clip0";
}

// The tools for looking closely are a menu on the tool bar and on every window the video is shown in.
TEST_F(MainFormTest, TheReviewMenuIsOnTheToolBarAndOnTheVideo)
{
    QToolButton* review = nullptr;
    // The button is found by its accessible name; if several matched, the last would be kept.
    for (QToolButton* button : form->MainBar->findChildren<QToolButton*>())
        if (button->accessibleName() == QStringLiteral("Review"))
            review = button;
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->text(), QStringLiteral("Review"));
    // The button carries the frame tools menu's action and opens that menu as soon as it is
    // pressed.
    EXPECT_EQ(review->defaultAction(), form->frametools->menu()->menuAction());
    EXPECT_EQ(review->popupMode(), QToolButton::InstantPopup);
    // Each surface the video can appear on asks for a custom context menu, named by its accessible
    // name when it fails.
    for (QWidget* surface :
         {form->ViewFrame->PanelVideo, form->vidman->fullScreenWindow(), form->vidman->previewWindow()}) {
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->contextMenuPolicy(), Qt::CustomContextMenu) << surface->accessibleName().toStdString();
    }
}

TEST_F(MainFormTest, TheExportHalfSitsBesideTheScanHalfAndExportsTheList)
{
    auto* exportFrame = form->scanframe->findChild<TExportFrame*>();
    ASSERT_NE(exportFrame, nullptr);
    const QWidget* scanHalf = form->scanframe->scanPanel();
    // The export half starts right of the scan half's right edge and ends within the scan frame.
    EXPECT_GE(exportFrame->x(), scanHalf->x() + scanHalf->width());
    EXPECT_LE(exportFrame->geometry().right(), form->scanframe->width());
    EXPECT_EQ(exportFrame->folderBox->text(), getPersonalFolder());
    // Turning the folder column on in the window's settings is mirrored by the export half's check
    // box.
    form->baColumnFolder->setValue(true);
    EXPECT_TRUE(exportFrame->cbColumnFolder->isChecked());

    QStringList opened;
    // Opening the exported file is replaced by recording its path, so the test sees exactly one
    // export.
    exportFrame->OpenFile = [&opened](const QString& file) { opened << file; };
    form->iaExcelFormat->setValue(51);
    addVideos(2);
    exportFrame->ExportBtn->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QFileInfo(opened.first()).absolutePath(), dir.file(QStringLiteral("Documents")));
    EXPECT_TRUE(opened.first().endsWith(QStringLiteral(".xlsx")));
    // The status bar names the file that was written, the same path that was opened.
    EXPECT_EQ(form->StatusBar->text(form->MsgPanel()), QStringLiteral("Exported to ") + opened.first());
}
