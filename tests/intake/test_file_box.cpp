// The file box on a real catalogue file, with real files made in temporary
// folders, its listing thread really running and its events really crossing
// to this thread.
#include "FileBoxFixture.h"
#include "uBlocsFrame.h"
#include "uExif.h"
#include "uQXFileBox.h"
#include "uScanFrame.h"
#include "uScriptAction.h"
#include "uVideoFichiers.h"
#include "uVolumes.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Handles events as they come, as the program's event loop does, until done.
QString mountLine(int id, const QString& mountPoint, const QString& source, const QString& fs = QStringLiteral("ext4"),
                  const QString& device = QStringLiteral("0:77"))
{
    // Builds a line in /proc/self/mountinfo form: id, parent 1, the device's major:minor, root
    // "/", the mount point, "rw", the "-" separator, the file system type, the source and "rw".
    // For example, mountLine(2, "/m", "/dev/x") gives "2 1 0:77 / /m rw - ext4 /dev/x rw".
    return QStringLiteral("%1 1 %2 / %3 rw - %4 %5 rw\n").arg(id).arg(device, mountPoint, fs, source);
}

// On leaving the test's scope, even through a failed ASSERT, this sets the volume service's table
// back to an empty string, so a made-up table is not left for the next test.
struct MountTableGuard {
    ~MountTableGuard() { TVolumeService::instance().setMountTable(QString()); }
};

} // namespace

class FileBoxTest : public FileBoxCatalogueTest {
protected:
    void SetUp() override
    {
        // Every handler appends to events in the order the box calls it, so tests can check both
        // what happened and in which order.
        FileBoxCatalogueTest::SetUp();
        box->OnOpenTestExtension = [](const QString& ext) {
            return ext == QLatin1String(".mp4") || ext == QLatin1String(".mov");
        };
        box->OnOpenStart = [this] { events << QStringLiteral("start"); };
        box->OnOpenEnd = [this] { events << QStringLiteral("end"); };
        box->OnOpenFolderFound = [this](const QString& f) { events << QStringLiteral("folder ") + f; };
        box->OnOpenFileFound = [this](TDriveFichier& sf) { events << QStringLiteral("file ") + sf.FFilename; };
        // Counts how often the box reports that its count changed; the list tests reset it after
        // their setup.
        box->OnListCountChange = [this] { ++countChanges; };
    }

    void runToEnd()
    {
        // Pumps events until the box is no longer active, and fails the test if it never ends.
        ASSERT_TRUE(pumpUntil([this] { return !box->isActive(); })) << "the command did not end";
    }

    QStringList eventsOf(const QString& kind) const
    {
        // Strips the prefix and sorts, so the result does not depend on the order in which the
        // walk met folders or files.
        QStringList found;
        for (const QString& e : events) {
            if (e.startsWith(kind))
                found << e.mid(kind.size());
        }
        found.sort();
        return found;
    }

    QStringList events;
    int countChanges = 0;
};

// ---------------------------------------------------------------------------
// Walks

TEST_F(FileBoxTest, FolderWalkTakesVideosAndNeverFollowsLinks)
{
    const QString root = dir.file(QStringLiteral("root"));
    // Eight files: two the extension test refuses (c.mkv and noext), upper-case extensions, a
    // sub-folder, a hidden folder, and outside/g.mp4, reachable from root only through the links
    // below.
    for (const char* name : {"root/A.MP4", "root/b.mov", "root/c.mkv", "root/noext", "root/sub/d.mp4",
                             "root/sub/deeper/e.MOV", "root/.hidden/f.mp4", "outside/g.mp4"})
        dir.write(QString::fromLatin1(name), "x");
    // A link to a folder, a link to a file and a link to nowhere: none of the three may be listed
    // or walked.
    ASSERT_EQ(symlink(dir.file(QStringLiteral("outside")).toUtf8().constData(),
                      (root + QStringLiteral("/linked")).toUtf8().constData()),
              0);
    ASSERT_EQ(symlink(dir.file(QStringLiteral("outside/g.mp4")).toUtf8().constData(),
                      (root + QStringLiteral("/link.mp4")).toUtf8().constData()),
              0);
    ASSERT_EQ(symlink("/nowhere/at/all", (root + QStringLiteral("/broken.mp4")).toUtf8().constData()), 0);
    // A name that is no UTF-8 cannot be reached again by its path: left out, the walk goes on.
    const int bad = ::open((QFile::encodeName(root) + "/bad\xff.mp4").constData(), O_CREAT | O_WRONLY, 0644);
    // The open must succeed, or the walk would never meet the bad name.
    ASSERT_GE(bad, 0);
    ::close(bad);

    struct Case {
        bool subFolders;
        QStringList names;
        QStringList folders;
    };
    // Without sub-folders, only the root's two videos are listed and there are no folder events.
    // With them, five videos are listed, including the hidden folder's, with one folder event per
    // folder, each ending in a slash. A.MP4 and e.MOV are taken although the extension test
    // accepts lower case only, so the box hands it the extension in lower case.
    const Case cases[] = {
        {false, {QStringLiteral("A.MP4"), QStringLiteral("b.mov")}, {}},
        {true,
         {QStringLiteral("A.MP4"), QStringLiteral("b.mov"), QStringLiteral("d.mp4"), QStringLiteral("e.MOV"),
          QStringLiteral("f.mp4")},
         {root + QStringLiteral("/"), root + QStringLiteral("/.hidden/"), root + QStringLiteral("/sub/"),
          root + QStringLiteral("/sub/deeper/")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subFolders ? "with sub-folders" : "folder only");
        events.clear();
        // The list is emptied between cases so that each case's listed names are its own; the
        // catalogue keeps its rows.
        box->vider();
        if (c.subFolders)
            box->openFolder(root);
        else
            box->openFolderFiles(root);
        runToEnd();
        EXPECT_EQ(listedNames(), c.names);
        EXPECT_EQ(eventsOf(QStringLiteral("folder ")), c.folders);
        EXPECT_EQ(events.first(), QStringLiteral("start"));
        EXPECT_EQ(events.last(), QStringLiteral("end"));
        EXPECT_EQ(events.count(QStringLiteral("end")), 1);
    }
    // Five rows after both cases: the root's two files, found again by the second walk, are not
    // stored twice.
    EXPECT_EQ(rows(), 5);
    EXPECT_EQ(text(QStringLiteral("SELECT Filename FROM VideoFichiers WHERE ListName='d.mp4'")),
              root + QStringLiteral("/sub/d.mp4"));
    EXPECT_EQ(text(QStringLiteral("SELECT Folder FROM VideoFichiers WHERE ListName='d.mp4'")),
              root + QStringLiteral("/sub/"));
}

TEST_F(FileBoxTest, FolderNamesAreCleanedSoAFileKeepsOneCaption)
{
    dir.write(QStringLiteral("clips/a.mp4"), "x");
    // Three spellings of one folder: plain, with a trailing slash, and with a doubled slash and a
    // ".." step back into it.
    for (const QString& spelling : {dir.file(QStringLiteral("clips")), dir.file(QStringLiteral("clips/")),
                                    dir.path() + QStringLiteral("//clips/../clips")}) {
        box->openFolder(spelling);
        runToEnd();
    }
    // One row: all three spellings were cleaned to the same folder, so the file's caption was the
    // same each time.
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(text(QStringLiteral("SELECT Folder FROM VideoFichiers")), dir.file(QStringLiteral("clips/")));
    // With an empty folder name nothing is walked, but the command still starts and ends, which
    // makes four ends with the three walks before it.
    box->openFolder(QString());
    runToEnd();
    EXPECT_EQ(events.count(QStringLiteral("end")), 4) << "an empty name walks nothing but still ends";
}

TEST_F(FileBoxTest, PlaylistTakesOnlyItsPathLines)
{
    const QString y = dir.write(QStringLiteral("media/y.mp4"), "x");
    dir.write(QStringLiteral("media/x.mp4"), "x");
    dir.write(QStringLiteral("media/w.mov"), "x");
    dir.write(QStringLiteral("media/sub/z.mp4"), "x");
    dir.write(QStringLiteral("lists/rel.mp4"), "x");
    // The list holds a comment line naming x.mp4, a blank line, y.mp4 between spaces and a tab, a
    // *.mov pattern, a folder, a name relative to the list's folder and a missing file, with mixed
    // CRLF and LF ends. Only y.mp4, w.mov from the pattern and lists/rel.mp4 are taken.
    const QString text = QStringLiteral("# ") + dir.file(QStringLiteral("media/x.mp4")) + QStringLiteral("\r\n\r\n   ")
                       + y + QStringLiteral("  \t\r\n") + dir.file(QStringLiteral("media/*.mov")) + QStringLiteral("\n")
                       + dir.file(QStringLiteral("media/sub")) + QStringLiteral("\nrel.mp4\n")
                       + dir.file(QStringLiteral("media/missing.mp4")) + QStringLiteral("\n");
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The encoder writes the byte-order mark and then the whole text as UTF-16 little-endian.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    // The code units as they are, which an encoder would not write for half a pair.
    const auto utf16Units = [](const QString& units) {
        // Starts with the UTF-16 little-endian mark, then writes each unit low byte first: 0xDC00,
        // a low surrogate with no high one before it, becomes the bytes 00 DC.
        QByteArray bytes("\xFF\xFE");
        for (const QChar c : units)
            bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        return bytes;
    };
    const Case cases[] = {
        {"UTF-8", text.toUtf8()},
        {"UTF-8 with a byte-order mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"UTF-16 with a byte-order mark", utf16(text)},
        {"UTF-16 with half a surrogate pair in a comment", utf16Units(QStringLiteral("# ") + QChar(0xDC00) + QStringLiteral("\n") + text)},
    };
    // Each encoding of the same list must give the same three files, and no folder event, since
    // the folder line is not walked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->vider();
        // The same list file is written over for each case.
        box->openplaylist(dir.write(QStringLiteral("lists/list.txt"), c.bytes));
        runToEnd();
        EXPECT_EQ(listedNames(), QStringList({QStringLiteral("rel.mp4"), QStringLiteral("w.mov"), QStringLiteral("y.mp4")}));
        EXPECT_TRUE(eventsOf(QStringLiteral("folder ")).isEmpty());
    }
    // Three rows after four readings of the same list: the missing file never got a record, and
    // known files are not added again.
    EXPECT_EQ(rows(), 3) << "no record for the missing file";
}

TEST(PlaylistEntries, LinesNameFilesOnDiskNeverResources)
{
    const QString base = QStringLiteral("/media/lists");
    const struct {
        const char* line;
        const char* entry;
    } cases[] = {
        {":/../", "/media/lists"},
        {":/clip.mp4", "/media/lists/:/clip.mp4"},
        {"qrc:/clip.mp4", "/media/lists/qrc:/clip.mp4"},
        {"/media/clip.mp4", "/media/clip.mp4"},
    };
    // Each line must name a file on disk under base. ":/" and "qrc:/" are read as relative names,
    // not Qt resource paths, and the path is then cleaned: ":/../" becomes "/media/lists/:/.." and
    // then "/media/lists". The "#EXTM3U" line is a comment and gives nothing.
    for (const auto& c : cases)
        EXPECT_EQ(playListEntries(QByteArray("#EXTM3U\n") + c.line, base), QStringList(QString::fromUtf8(c.entry)))
            << c.line;
}

TEST_F(FileBoxTest, UnreadablePlaylistsTakeNothing)
{
    dir.write(QStringLiteral("a.mp4"), "x");
    // binary holds a real video path, then a NUL and other bytes; the path before the NUL is not
    // taken.
    QByteArray binary = dir.file(QStringLiteral("a.mp4")).toUtf8();
    binary.append('\0').append("\x01\x02\xff\n");
    // A missing file, a binary file and a folder given as a playlist each only start and end the
    // command.
    for (const QString& list : {dir.file(QStringLiteral("absent.txt")), dir.write(QStringLiteral("bin.dat"), binary),
                                dir.file(QStringLiteral("."))}) {
        SCOPED_TRACE(list.toStdString());
        events.clear();
        box->openplaylist(list);
        runToEnd();
        EXPECT_EQ(events, QStringList({QStringLiteral("start"), QStringLiteral("end")}));
    }
    EXPECT_EQ(rows(), 0);
}

TEST_F(FileBoxTest, ListOfFilesSkipsWhatIsNotThere)
{
    const QString a = dir.write(QStringLiteral("a.mp4"), "x");
    const QString b = dir.write(QStringLiteral("b.MOV"), "x");
    // Setting the file names starts the command. The missing file and the folder in the list are
    // skipped without stopping it, and the folder is not walked.
    box->srFileNames->setValue({a, dir.file(QStringLiteral("gone.mp4")), dir.path(), b});
    runToEnd();
    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("a.mp4"), QStringLiteral("b.MOV")}));
    EXPECT_EQ(rows(), 2);
}

TEST_F(FileBoxTest, AFileThatVanishesBeforeItsLookIsNotStored)
{
    dir.write(QStringLiteral("v/keep.mp4"), "x");
    const QString vanish = dir.write(QStringLiteral("v/vanish.mp4"), "x");
    // The extension test runs on the walk's thread, between the listing and the look at a file.
    box->OnOpenTestExtension = [&vanish](const QString&) {
        // The handler runs for both files; once vanish.mp4 is gone, removing it again does
        // nothing.
        QFile::remove(vanish);
        return true;
    };
    box->openFolder(dir.file(QStringLiteral("v")));
    runToEnd();
    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("keep.mp4")}));
    EXPECT_EQ(eventsOf(QStringLiteral("file ")), QStringList({dir.file(QStringLiteral("v/keep.mp4"))}));
    EXPECT_EQ(rows(), 1);
    // No row has an empty caption or file name, so the vanished file left no half-made record.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM VideoFichiers WHERE Caption='' OR Filename=''")), 0);
}

TEST_F(FileBoxTest, ADiskUnderAnotherMountPointGetsNoSecondRecord)
{
    MountTableGuard guard;
    const QString first = dir.file(QStringLiteral("mnt1"));
    const QString second = dir.file(QStringLiteral("mnt2"));
    // Both mount points have the same source device, as one disk mounted in two places would.
    TVolumeService::instance().setMountTable(mountLine(1, QStringLiteral("/"), QStringLiteral("/dev/root"))
                                             + mountLine(2, first, QStringLiteral("/dev/disk-one"))
                                             + mountLine(3, second, QStringLiteral("/dev/disk-one")));
    // The same relative path is on both, so the second scan must find the file the first one
    // stored.
    dir.write(QStringLiteral("mnt1/Films/Clip.MP4"), "x");
    dir.write(QStringLiteral("mnt2/Films/Clip.MP4"), "x");
    box->openFolder(first);
    runToEnd();
    box->vider();
    box->openFolder(second);
    runToEnd();
    // One row and one listed file after the two scans, with the list emptied between them.
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(box->Count(), 1);
    // Found where the disk is now, so that it can be played from there.
    EXPECT_EQ(text(QStringLiteral("SELECT Filename FROM VideoFichiers")), second + QStringLiteral("/Films/Clip.MP4"));
    EXPECT_EQ(text(QStringLiteral("SELECT Folder FROM VideoFichiers")), second + QStringLiteral("/Films/"));
}

TEST_F(FileBoxTest, WholeFixedDisksAreWalkedOneVolumeAtATime)
{
    // A real fixed disk's device numbers, so that the drive type is the system's answer.
    QString fixedDevice;
    // The first mount whose volume the service calls fixed gives its major:minor. With that device
    // number in the made-up table below, the drive-type check gets a real answer.
    for (const TMountEntry& m : TVolumeService::instance().mountTable()) {
        if (TVolumeService::instance().volumeOf(m.mountPoint).driveType == dtFixed) {
            fixedDevice = m.majorMinor;
            break;
        }
    }
    if (fixedDevice.isEmpty())
        GTEST_SKIP() << "no fixed disk on this machine";
    MountTableGuard guard;
    const QString disk = dir.file(QStringLiteral("disk"));
    // A tmpfs root, the fixed disk, a proc mount inside it and a tmpfs elsewhere: only the fixed
    // disk's files outside its inner proc mount are expected.
    TVolumeService::instance().setMountTable(
        mountLine(1, QStringLiteral("/"), QStringLiteral("rootfs"), QStringLiteral("tmpfs"), QStringLiteral("0:1"))
        + mountLine(2, disk, QStringLiteral("/dev/fixed"), QStringLiteral("ext4"), fixedDevice)
        + mountLine(3, disk + QStringLiteral("/proc"), QStringLiteral("proc"), QStringLiteral("proc"),
                    QStringLiteral("0:2"))
        + mountLine(4, dir.file(QStringLiteral("ram")), QStringLiteral("tmpfs"), QStringLiteral("tmpfs"),
                    QStringLiteral("0:3")));
    dir.write(QStringLiteral("disk/a.mp4"), "x");
    dir.write(QStringLiteral("disk/sub/b.mov"), "x");
    dir.write(QStringLiteral("disk/proc/c.mp4"), "x");
    dir.write(QStringLiteral("ram/d.mp4"), "x");
    // This walks the fixed disks, so neither the tmpfs root nor the ram tmpfs is walked.
    box->nrOpenAll->doExecute();
    runToEnd();
    // c.mp4 lies under another volume mounted inside the disk and is left out; d.mp4 is on tmpfs.
    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("a.mp4"), QStringLiteral("b.mov")}));
}

// ---------------------------------------------------------------------------
// Stopping and chaining commands

TEST_F(FileBoxTest, EscStopsALongWalkBeforeItsNextEntry)
{
    // 150 files, far more than the five taken before the stop.
    for (int i = 0; i < 150; ++i)
        dir.write(QStringLiteral("long/clip%1.mp4").arg(i, 3, 10, QLatin1Char('0')), "x");
    // The walk is held at its sixth file until Esc has been pressed, so that
    // Esc comes in the middle of the walk however fast the walk goes.
    int tested = 0;
    box->OnOpenTestExtension = [&](const QString&) {
        if (++tested == 6) {
            QElapsedTimer held;
            held.start();
            // Polls every millisecond for the abort flag, and gives up after thirty seconds so
            // that a broken abort cannot hang the test.
            while (!box->abortRequested() && held.elapsed() < 30000)
                QThread::msleep(1);
        }
        return true;
    };
    int found = 0;
    // The fifth file found schedules Esc through a zero timer on the box. It is handled once this
    // handler returns, while the walk holds its sixth file.
    box->OnOpenFileFound = [&](TDriveFichier&) {
        // Esc arrives as the user's key does: after the handler, from the event loop.
        if (++found == 5)
            QTimer::singleShot(0, box.get(), [this] { box->nrAbort->doExecute(); });
    };
    box->openFolder(dir.file(QStringLiteral("long")));
    runToEnd();
    EXPECT_EQ(events.count(QStringLiteral("end")), 1);
    // Exactly five: the sixth file was being tested when Esc came, and was not taken.
    EXPECT_EQ(found, 5) << "the held file is not taken";
    EXPECT_EQ(box->Count(), 5) << "every file found before the stop is stored and listed";
    EXPECT_EQ(rows(), 5);

    // With the hook cleared, the rescan lists all 150: the five known files and the 145 the abort
    // left.
    box->OnOpenTestExtension = nullptr;
    box->openFolder(dir.file(QStringLiteral("long")));
    runToEnd();
    EXPECT_EQ(box->Count(), 150) << "the next command starts afresh";
}

TEST_F(FileBoxTest, ACommandStartedWhileAnotherRunsWaitsForItsEnd)
{
    // Two hundred files keep the first command busy long enough for the second to be started while
    // it runs.
    for (int i = 0; i < 200; ++i)
        dir.write(QStringLiteral("one/a%1.mp4").arg(i), "x");
    dir.write(QStringLiteral("two/b.mp4"), "x");
    dir.write(QStringLiteral("three/c.mp4"), "x");
    box->openFolder(dir.file(QStringLiteral("one")));
    // Started straight after the first, this command must wait for the first one's end instead of
    // overlapping it.
    box->openFolder(dir.file(QStringLiteral("two")));
    runToEnd();
    // Started from a handler of the thread's own event, where waiting would never end.
    bool chained = false;
    // The end handler starts the next command from inside the box's own end event; the order
    // checked below shows that it still runs after that end.
    box->OnOpenEnd = [&] {
        events << QStringLiteral("end");
        if (!chained) {
            chained = true;
            box->openFolderFiles(dir.file(QStringLiteral("three")));
        }
    };
    box->openFolderFiles(dir.file(QStringLiteral("two")));
    // Four ends: the "one" and "two" walks, then "two" again and the chained "three".
    ASSERT_TRUE(pumpUntil([&] { return events.count(QStringLiteral("end")) == 4 && !box->isActive(); }));

    // Each start comes after the end of the command before it.
    QStringList order = events.filter(QRegularExpression(QStringLiteral("^(start|end)$")));
    // Only start and end events are kept. They must alternate, so no command started before the
    // one before it had ended.
    EXPECT_EQ(order, QStringList({QStringLiteral("start"), QStringLiteral("end"), QStringLiteral("start"),
                                  QStringLiteral("end"), QStringLiteral("start"), QStringLiteral("end"),
                                  QStringLiteral("start"), QStringLiteral("end")}));
    EXPECT_TRUE(listedNames().contains(QStringLiteral("b.mp4")));
    EXPECT_TRUE(listedNames().contains(QStringLiteral("c.mp4")));
}

// ---------------------------------------------------------------------------
// The clipboard

TEST_F(FileBoxTest, PastingTakesFoldersWithTheirSubFoldersAndSingleFiles)
{
    dir.write(QStringLiteral("pasted/a.mp4"), "x");
    dir.write(QStringLiteral("pasted/sub/b.mov"), "x");
    dir.write(QStringLiteral("pasted/c.txt"), "x");
    const QString single = dir.write(QStringLiteral("other/d.MP4"), "x");
    dir.write(QStringLiteral("other/e.mp4"), "x");
    // The clipboard takes ownership of the data set on it.
    auto* data = new QMimeData;
    // The pasted folder is walked with its sub-folders, the single file is taken alone (its
    // neighbour e.mp4 is not), and the web link is ignored.
    data->setUrls({QUrl::fromLocalFile(dir.file(QStringLiteral("pasted"))), QUrl::fromLocalFile(single),
                   QUrl(QStringLiteral("https://example.org/f.mp4"))});
    QGuiApplication::clipboard()->setMimeData(data);
    box->nrPasteFiles->doExecute();
    runToEnd();
    // c.txt is refused by the extension test.
    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("a.mp4"), QStringLiteral("b.mov"), QStringLiteral("d.MP4")}));
    EXPECT_TRUE(eventsOf(QStringLiteral("folder ")).contains(dir.file(QStringLiteral("pasted/sub/"))));
}

TEST_F(FileBoxTest, PastingTextOnlyStartsAndEndsAndNothingElse)
{
    dir.write(QStringLiteral("later/a.mp4"), "x");
    // Plain text that happens to be a path is not a pasted file.
    QGuiApplication::clipboard()->setText(dir.file(QStringLiteral("later/a.mp4")));
    box->pastefiles();
    runToEnd();
    EXPECT_EQ(events, QStringList({QStringLiteral("start"), QStringLiteral("end")}));
    EXPECT_EQ(rows(), 0);
    // The file itself can be taken; only the pasted text was refused.
    box->openFolder(dir.file(QStringLiteral("later")));
    runToEnd();
    EXPECT_EQ(box->Count(), 1);
}

// ---------------------------------------------------------------------------
// The list

class FileBoxListTest : public FileBoxTest {
protected:
    void SetUp() override
    {
        FileBoxTest::SetUp();
        // Four files are under list, one of them in its sub-folder, and one is in list2, a folder
        // whose name starts with the same letters.
        for (const char* name : {"list/b.mp4", "list/a.mov", "list/Été_1.mp4", "list/sub/c.mp4", "list2/d.mp4"})
            dir.write(QString::fromUtf8(name), "x");
        box->openFolder(dir.file(QStringLiteral("list")));
        runToEnd();
        box->openFolder(dir.file(QStringLiteral("list2")));
        runToEnd();
        // Setup's own counts and events are cleared, so each test sees only its own.
        countChanges = 0;
        events.clear();
    }

    // Gives the catalogue row number of a file, which is what the grid's selection holds.
    qint32 numberOf(const char* name)
    {
        return static_cast<qint32>(
            scalar(QStringLiteral("SELECT numero FROM VideoFichiers WHERE ListName='%1'").arg(QString::fromUtf8(name))));
    }
};

TEST_F(FileBoxListTest, CountGetAndFileNamesFollowTheSort)
{
    EXPECT_EQ(box->Count(), 5);
    EXPECT_EQ(box->getCountWhere(QStringLiteral("Extension='.mov'")), 1);
    EXPECT_EQ(box->getCountWhere(QString()), 5);
    // A bad condition counts 0 instead of failing, and an empty one counts every listed file.
    EXPECT_EQ(box->getCountWhere(QStringLiteral("no such column")), 0);

    // The sort sets the order that getFileNames and get use: index 0 is the first in descending
    // order and index 4 the last of the five.
    box->wrSort->setValue(QStringLiteral("ListName DESC"));
    QStringList names;
    box->getFileNames(names);
    EXPECT_EQ(names.value(0), dir.file(QStringLiteral("list/Été_1.mp4")));
    EXPECT_EQ(names.value(4), dir.file(QStringLiteral("list/a.mov")));
    const std::unique_ptr<TDriveFichier> first = box->get(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->FListName, QStringLiteral("Été_1.mp4"));
    EXPECT_NE(dynamic_cast<TVideoFichier*>(first.get()), nullptr);
    EXPECT_EQ(box->get(4)->FListName, QStringLiteral("a.mov"));
    // Index 5 is one past the end and -1 is before the start, so both give no record.
    EXPECT_EQ(box->get(5), nullptr);
    EXPECT_EQ(box->get(-1), nullptr);
    // The sort is kept in the source as a ready ORDER BY clause.
    EXPECT_EQ(box->Source().FOrderBy, QStringLiteral(" ORDER BY ListName DESC"));
}

TEST_F(FileBoxListTest, RecallBringsAFolderBackWithoutTheDisk)
{
    // Emptying the list clears it from view only: the rows stay, and the count-change handler runs
    // once.
    box->nrVider->doExecute();
    EXPECT_EQ(box->Count(), 0);
    EXPECT_EQ(rows(), 5) << "emptying the list deletes nothing";
    EXPECT_EQ(countChanges, 1);
    const QString folder = dir.file(QStringLiteral("list"));
    // The folder is moved away so that the recall can only come from the catalogue.
    ASSERT_TRUE(QDir().rename(folder, dir.file(QStringLiteral("moved away"))));

    // Recalling lists again every catalogued file in the folder and below it, with a start and an
    // end but no walk.
    box->recallFolder(folder);
    EXPECT_EQ(events, QStringList({QStringLiteral("start"), QStringLiteral("end")}));
    EXPECT_EQ(countChanges, 2);
    EXPECT_EQ(listedNames(),
              QStringList({QStringLiteral("a.mov"), QStringLiteral("b.mp4"), QStringLiteral("c.mp4"),
                           QStringLiteral("Été_1.mp4")}))
        << "the folder and what is below it, not its namesake list2";
    // The same folder in capitals recalls list2's one file as well, so the list now holds 4 + 1 =
    // 5.
    box->wrRecallFolder->setValue(dir.file(QStringLiteral("LIST2")).toUpper());
    EXPECT_EQ(box->Count(), 5) << "letter case ignored";
}

TEST_F(FileBoxListTest, FilterByCaptionListsWhatContainsTheText)
{
    struct Case {
        QString text;
        QStringList names;
    };
    // The text is matched anywhere in the caption, ignoring case, accented letters included
    // ("éTÉ_" finds "Été_1.mp4"). "éT_" finds nothing, though "Été" holds é, t and é, so "_" is
    // matched as itself and not as a one-letter wildcard.
    const Case cases[] = {
        {QStringLiteral("sub/"), {QStringLiteral("c.mp4")}},
        {QStringLiteral("éTÉ_"), {QStringLiteral("Été_1.mp4")}},
        {QStringLiteral("éT_"), {}},
        {QStringLiteral(".MOV"), {QStringLiteral("a.mov")}},
        {QString(), {QStringLiteral("a.mov"), QStringLiteral("b.mp4"), QStringLiteral("c.mp4"), QStringLiteral("d.mp4"),
                     QStringLiteral("Été_1.mp4")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        events.clear();
        // Each new filter text lists the files again, with one start and one end.
        box->wrFiltre->setValue(c.text);
        EXPECT_EQ(listedNames(), c.names);
        EXPECT_EQ(events, QStringList({QStringLiteral("start"), QStringLiteral("end")}));
    }
}

TEST_F(FileBoxListTest, TheFilterCheckAddsItsConditionOnlyWhenThereIsOne)
{
    // recuperer looks an action up by its id.
    TCheckAction* filtrer = box->recuperer<TCheckAction>(QStringLiteral("caFiltrer"));
    ASSERT_NE(filtrer, nullptr);
    filtrer->setChecked(true);
    EXPECT_EQ(filtrer->Caption(), QStringLiteral("Apply Filter"));
    // Checked but with no condition set, the where clause holds only Listed=1.
    EXPECT_EQ(box->Count(), 5) << "no condition yet: nothing added";
    EXPECT_EQ(box->Source().FWhere, QStringLiteral(" WHERE Listed=1"));

    // The condition applies to the count, the source, get and getFileNames alike.
    box->setWhereFiltre(QStringLiteral("Extension='.mov' or Extension='.MOV'"));
    EXPECT_EQ(box->Count(), 1);
    EXPECT_EQ(box->Source().count(), 1);
    EXPECT_EQ(box->get(0)->FListName, QStringLiteral("a.mov"));
    QStringList names;
    box->getFileNames(names);
    EXPECT_EQ(names, QStringList({dir.file(QStringLiteral("list/a.mov"))}));

    // Unchecking drops the condition, and the count is back to five.
    filtrer->setChecked(false);
    EXPECT_EQ(filtrer->Hint(), QStringLiteral("do not filter the list of database files"));
    EXPECT_EQ(box->Count(), 5);
    EXPECT_EQ(box->Source().count(), 5);
}

// A query filters the count, the pages, the names the playlists and the export
// take; one that cannot be read changes nothing and says why; an empty one
// turns the filter off, and the list is as it was.
TEST_F(FileBoxListTest, TheFilterQueryFiltersEveryViewOfTheList)
{
    TBlocsFrame grid;
    box->setBlocsFrame(&grid);
    TCheckAction* filtrer = box->recuperer<TCheckAction>(QStringLiteral("caFiltrer"));
    QStringList told;
    // This is told the text of each query and what reading it gave; errorText is empty for a query
    // that read.
    box->OnFilterQuery = [&told](const QString& query, const TFilterQuery& read) {
        told << query + QStringLiteral(" -> ") + read.errorText();
    };
    const auto names = [this] {
        QStringList files;
        box->getFileNames(files);
        for (QString& file : files)
            file = QFileInfo(file).fileName();
        return files;
    };

    // b.mp4 and d.mp4 are selected before filtering.
    grid.FSelectedList.add(numberOf("b.mp4"));
    grid.FSelectedList.add(numberOf("d.mp4"));
    // "ext:mov OR name:b" keeps a.mov and b.mp4. Setting a query checks the filter action, drops
    // d.mp4 from the selection, and updates the count, the grid, the source and the names alike.
    box->wrFilterQuery->setValue(QStringLiteral("ext:mov OR name:b"));
    EXPECT_TRUE(filtrer->Checked());
    ASSERT_EQ(grid.FSelectedList.count(), 1) << "a video filtered out is no longer selected";
    EXPECT_EQ(grid.FSelectedList.geti(0), numberOf("b.mp4"));
    EXPECT_EQ(box->Count(), 2);
    EXPECT_EQ(grid.nbItems(), 2);
    EXPECT_EQ(box->Source().count(), 2);
    EXPECT_EQ(names(), QStringList({QStringLiteral("a.mov"), QStringLiteral("b.mp4")}));
    EXPECT_EQ(box->get(1)->FListName, QStringLiteral("b.mp4"));
    EXPECT_EQ(countChanges, 1) << "the count text follows";

    // An unknown field is reported with the known field names and the position, 1 for the first
    // character, and the list keeps the last good filter.
    box->wrFilterQuery->setValue(QStringLiteral("codex:hevc"));
    EXPECT_TRUE(filtrer->Checked());
    EXPECT_EQ(box->Count(), 2) << "the list stays as it was";
    EXPECT_EQ(told.last(), QStringLiteral("codex:hevc -> unknown field 'codex': ")
                               + TFilterQuery::fieldNames().join(QStringLiteral(", ")) + QStringLiteral(" (at character 1)"));

    // A leading minus excludes, so "-sub" keeps every file but c.mp4, whose caption holds "sub".
    box->wrFilterQuery->setValue(QStringLiteral("-sub"));
    EXPECT_EQ(names(), QStringList({QStringLiteral("a.mov"), QStringLiteral("b.mp4"), QStringLiteral("d.mp4"),
                                    QStringLiteral("Été_1.mp4")}));
    EXPECT_EQ(told.last(), QStringLiteral("-sub -> "));

    // A blank query unchecks the filter and brings back all five, without touching the Listed
    // flags.
    box->wrFilterQuery->setValue(QStringLiteral("  "));
    EXPECT_FALSE(filtrer->Checked());
    EXPECT_EQ(box->Count(), 5);
    EXPECT_EQ(grid.nbItems(), 5);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM VideoFichiers WHERE Listed=1")), 5) << "Listed untouched";
    // Newest first; neither the unreadable "codex:hevc" nor the blank text was kept.
    EXPECT_EQ(box->srRecentQueries->Value, QStringList({QStringLiteral("-sub"), QStringLiteral("ext:mov OR name:b")}))
        << "only queries that read are kept";
}

TEST_F(FileBoxListTest, TheLastTenQueriesAreKeptNewestFirst)
{
    // name:0 to name:11 are read, then " name:5 " again, with spaces around it.
    for (int i = 0; i < 12; ++i)
        box->wrFilterQuery->setValue(QStringLiteral("name:%1").arg(i));
    box->wrFilterQuery->setValue(QStringLiteral(" name:5 "));
    // The repeat is trimmed and moves to the front with no second copy. With ten kept, the list is
    // name:5, then name:11 down to name:2 without name:5, so name:1 and name:0 fall off.
    QStringList expected{QStringLiteral("name:5")};
    for (int i = 11; expected.size() < TQXFileBox::kRecentQueries; --i) {
        if (i != 5)
            expected << QStringLiteral("name:%1").arg(i);
    }
    EXPECT_EQ(box->srRecentQueries->Value, expected);
}

TEST_F(FileBoxListTest, SelectionRemovalAndDragGiveTheSelectedRecords)
{
    TBlocsFrame grid;
    box->setBlocsFrame(&grid);
    // The grid reads its items from the box's own source.
    EXPECT_EQ(grid.BlocsSource(), &box->Source());
    EXPECT_EQ(grid.nbItems(), 5);
    grid.FSelectedList.add(numberOf("b.mp4"));
    grid.FSelectedList.add(numberOf("c.mp4"));

    QStringList captions;
    // The selected rows come back as catalogue captions, the form with a "|" before the path.
    box->getSelectionFileNames(grid.FSelectedList, captions);
    ASSERT_EQ(captions.size(), 2);
    EXPECT_TRUE(captions.at(0).contains(QLatin1Char('|'))) << "captions, as the drag list of old";
    EXPECT_TRUE(captions.at(0).endsWith(QLatin1String("list/b.mp4")));
    // Dragging the selection gives the files' local URLs in the selection's order.
    const std::unique_ptr<QMimeData> drag = grid.selectionMimeData();
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->urls(), QList<QUrl>({QUrl::fromLocalFile(dir.file(QStringLiteral("list/b.mp4"))),
                                          QUrl::fromLocalFile(dir.file(QStringLiteral("list/sub/c.mp4")))}));

    // Removing the selected files only takes them off the list: the rows stay, the selection is
    // cleared and the count changes once.
    box->nrClearSelected->doExecute();
    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("a.mov"), QStringLiteral("d.mp4"), QStringLiteral("Été_1.mp4")}));
    EXPECT_EQ(grid.FSelectedList.count(), 0);
    EXPECT_EQ(countChanges, 1);
    EXPECT_EQ(rows(), 5);
}

// A catalogue that cannot be written: each command that would change it says
// so, with the reason, and changes nothing.
TEST_F(FileBoxListTest, CommandsOnAReadOnlyCatalogueTellWhyAndChangeNothing)
{
    box->nrVider->doExecute();
    // The list is brought down to the four files of list, so every command below would change it.
    box->recallFolder(dir.file(QStringLiteral("list")));
    const QStringList listed = listedNames();
    ASSERT_EQ(listed.size(), 4);
    sqlite3* readOnly = nullptr;
    // A second connection to the same file, opened read-only.
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &readOnly, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Registers the same SQL functions as on the main connection, so the box's queries still read
    // on this one.
    registerNoWideCase(readOnly);
    registerWideUpper(readOnly);
    TBlocsFrame grid;
    box->setBlocsFrame(&grid);
    box->setBase(readOnly);
    // Confirmations answer yes, so Clear the Database goes as far as writing.
    box->Desktop.confirm = [](const QString&) { return true; };
    QStringList refused;
    // This is told the refused command's name and the SQLite code.
    box->OnWriteRefused = [&](const QString& command, int code) {
        refused << command + QStringLiteral(" ") + QString::number(code);
    };
    const struct {
        const char* command;
        std::function<void()> run;
    } cases[] = {
        {"Empty the list", [&] { box->nrVider->doExecute(); }},
        {"Remove the selected files",
         [&] {
             grid.FSelectedList.add(numberOf("b.mp4"));
             box->nrClearSelected->doExecute();
         }},
        {"Recall a folder", [&] { box->recallFolder(dir.file(QStringLiteral("list2"))); }},
        {"Filter", [&] { box->listByCaption(QStringLiteral("d.mp4")); }},
        {"Clear the Database", [&] { box->nrClearBase->doExecute(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        refused.clear();
        c.run();
        // The filter empties the list first, and stops there.
        const QString told = QString::fromLatin1(std::strcmp(c.command, "Filter") == 0 ? "Empty the list" : c.command);
        // Each command is refused once, with SQLITE_READONLY, and leaves the list and all five
        // rows as they were.
        EXPECT_EQ(refused, QStringList({told + QStringLiteral(" ") + QString::number(SQLITE_READONLY)}));
        EXPECT_EQ(listedNames(), listed);
        EXPECT_EQ(rows(), 5);
    }
    // The text the user sees is built from the command name and the code.
    EXPECT_EQ(refusedText(QStringLiteral("Empty the list"), SQLITE_READONLY),
              QStringLiteral("Empty the list failed: the catalogue is read-only"));
    // The grid and the main connection are put back before the read-only connection is closed.
    box->setBlocsFrame(nullptr);
    box->setBase(db);
    sqlite3_close(readOnly);
}

TEST_F(FileBoxListTest, ClearingTheDatabaseAsksFirst)
{
    struct Case {
        QMessageBox::StandardButton answer;
        qint64 rowsAfter;
    };
    for (const Case c : {Case{QMessageBox::No, 5}, Case{QMessageBox::Yes, 0}}) {
        SCOPED_TRACE(c.answer == QMessageBox::Yes ? "Yes" : "No");
        QString asked;
        // The real message box, answered as the user would.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked = question->text();
                question->button(c.answer)->click();
            }
        });
        answer.start(20);
        box->nrClearBase->doExecute();
        answer.stop();
        EXPECT_EQ(asked, QStringLiteral("Do you really want to empty the entire File Database ?\n"
                                        "You will need to reload them from your system to be able to use them.\n"
                                        "However, no files will be deleted from your system.\n"
                                        "Only their records in the database will be deleted."));
        // No keeps the five rows; Yes deletes every row.
        EXPECT_EQ(rows(), c.rowsAfter);
    }
    EXPECT_EQ(box->Count(), 0);
    // Only records are deleted; the files stay on disk.
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("list/b.mp4"))));
}

TEST_F(FileBoxListTest, TheSavedPlaylistReadsBack)
{
    const QString list = dir.file(QStringLiteral("saved.txt"));
    // The header gives the two comment lines at the top of the saved list.
    box->setPlaylistHeader(QStringLiteral("Movarium"), QStringLiteral("Every clip"));
    // The save dialog is replaced by a stub that checks its title and filter and returns the path.
    box->Desktop.saveFile = [&](const QString& title, const QString& filter, const QString&) {
        EXPECT_EQ(title, QStringLiteral("Save the playlist as..."));
        EXPECT_EQ(filter, QStringLiteral("Text files (*.txt)|*.txt"));
        return list;
    };
    box->wrSavePlayList->doExecute();
    QStringList lines = QString::fromUtf8(readAll(list)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Seven lines: the two header lines and the five files.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines.at(0), QStringLiteral("# Movarium"));
    EXPECT_EQ(lines.at(1), QStringLiteral("# Every clip"));
    EXPECT_TRUE(lines.contains(dir.file(QStringLiteral("list/Été_1.mp4"))));

    box->vider();
    // Reading the list back takes all five files and adds no row.
    box->openplaylist(list);
    runToEnd();
    EXPECT_EQ(box->Count(), 5);
    EXPECT_EQ(rows(), 5);
}

TEST_F(FileBoxListTest, ParentFolderShowsTheFileAtThatPosition)
{
    QStringList shown;
    box->Desktop.showInFolder = [&](const QString& file) { shown << file; };
    // Position 0 shows a.mov, the first file; position 5 is past the end and shows nothing.
    box->irParentFolder->setValue(0);
    box->irParentFolder->setValue(5);
    EXPECT_EQ(shown, QStringList({dir.file(QStringLiteral("list/a.mov"))}));
}

TEST_F(FileBoxListTest, ReopeningTheLastFiles)
{
    QStringList saved;
    // These are the names that would be saved for reopening: the five listed files.
    box->srFileNames->internalBeforeSave(saved);
    EXPECT_EQ(saved.size(), 5);
    box->vider();
    box->srFileNames->Value = saved;
    box->wrActiveFile->Value = dir.file(QStringLiteral("list2/d.mp4"));
    // apply reopens the saved names.
    box->brOpenLastFiles->apply();
    runToEnd();
    EXPECT_EQ(box->Count(), 5);

    // Turning reopening off empties the saved names, and the off state is what gets saved.
    box->brOpenLastFiles->setValue(false);
    EXPECT_TRUE(box->srFileNames->Value.isEmpty());
    bool reopen = true;
    box->brOpenLastFiles->internalBeforeSave(reopen);
    EXPECT_FALSE(reopen);
    // Still five rows: reopening found the files already known.
    EXPECT_EQ(rows(), 5);
}

TEST_F(FileBoxTest, TheActiveFileIsTakenAtOnce)
{
    const QString clip = dir.write(QStringLiteral("active/a.mp4"), "x");
    // Setting the active file takes it before setValue returns, and no command runs.
    box->wrActiveFile->setValue(clip);
    EXPECT_FALSE(box->isActive());
    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("a.mp4")}));
    // A folder given as the active file adds nothing.
    box->wrActiveFile->setValue(dir.file(QStringLiteral("active")));
    EXPECT_EQ(rows(), 1);
}

// ---------------------------------------------------------------------------
// The commands that ask the user first

TEST_F(FileBoxTest, DialogsGiveTheCommandsTheirTargets)
{
    dir.write(QStringLiteral("picked/a.mp4"), "x");
    dir.write(QStringLiteral("picked/sub/b.mp4"), "x");
    const QString list = dir.write(QStringLiteral("fav.txt"), dir.file(QStringLiteral("picked/a.mp4")).toUtf8());
    QStringList asked;
    // The dialog stubs give the commands their answers and record each title.
    box->Desktop.chooseFolder = [&](const QString& title, const QString&) {
        asked << title;
        return dir.file(QStringLiteral("picked"));
    };
    box->Desktop.openFile = [&](const QString& title, const QString&, const QString&) {
        asked << title;
        return list;
    };
    box->Desktop.openFiles = [&](const QString& title, const QString& filter, const QString&) {
        asked << title + QStringLiteral(" ") + filter;
        return QStringList({dir.file(QStringLiteral("picked/sub/b.mp4"))});
    };
    box->setFilter(QStringLiteral("Videos (*.mp4)|*.mp4"));

    // The preferred folder is chosen and then opened with its sub-folder, which gives two files.
    box->wrPreferredFolderName->doExecute();
    box->nrOpenPreferredFolder->doExecute();
    runToEnd();
    EXPECT_EQ(box->Count(), 2);
    box->vider();
    box->wrPreferredPlayListName->doExecute();
    box->nrOpenPreferredPlayList->doExecute();
    runToEnd();
    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("a.mp4")}));
    // The file dialog's filter is the box's own, with "All files" added.
    box->srOpenFiles->doExecute();
    runToEnd();
    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("a.mp4"), QStringLiteral("b.mp4")}));
    EXPECT_EQ(asked, QStringList({QStringLiteral("Select a folder"), QStringLiteral("Choose the preferred playlist"),
                                  QStringLiteral("Select the files to open Videos (*.mp4)|*.mp4|All files (*.*)|*.*")}));

    // An empty answer, as a cancelled dialog gives.
    box->Desktop.openFiles = [](const QString&, const QString&, const QString&) { return QStringList(); };
    events.clear();
    box->srOpenFiles->doExecute();
    EXPECT_TRUE(events.isEmpty()) << "cancelling the dialog cancels the command";
}

TEST(FileBoxFilters, DialogFiltersInQtForm)
{
    // The box's filters are description|pattern pairs; a description that already holds its
    // pattern stays as it is.
    EXPECT_EQ(qtFileFilter(QStringLiteral("Text files (*.txt)|*.txt")), QStringLiteral("Text files (*.txt)"));
    // Patterns split by ";" go in brackets, separated by spaces; "*.*" becomes "*"; and the pairs
    // are joined by ";;".
    EXPECT_EQ(qtFileFilter(QStringLiteral("Videos|*.mp4;*.mov|All files (*.*)|*.*")),
              QStringLiteral("Videos (*.mp4 *.mov);;All files (*)"));
}

// ---------------------------------------------------------------------------
// The actions as the user meets them

TEST_F(FileBoxTest, ActionsInTheirOrderWithTheirTexts)
{
    struct Row {
        const char* id;
        const char* caption;
        QKeySequence key;
        const char* hint;
    };
    const QKeySequence none;
    const Row rows[] = {
        {"saFileNames", "FileNames", none, ""},
        {"baOpenlastFiles", "ReOpen", none, "ReOpen the files"},
        {"waActiveFile", "Active File", none, "Change the active file"},
        {"saOpenFiles", "Open...", QKeySequence(QStringLiteral("Ctrl+O")), "Open files"},
        {"waOpenFolder", "Folder", QKeySequence(QStringLiteral("Ctrl+F")), "Open a folder"},
        {"waRecallFolder", "Folder", QKeySequence(QStringLiteral("Ctrl+F")), "Recall a folder"},
        {"waOpenPlayList", "Playlist", QKeySequence(QStringLiteral("Ctrl+U")), "Open a playlist"},
        {"naOpenPreferredFolder", "Preferred Folder", QKeySequence(QStringLiteral("F7")), "Open the preferred folder"},
        {"naOpenPreferredPlayList", "Preferred playlist", QKeySequence(QStringLiteral("F8")),
         "Open the preferred playlist"},
        {"naPasteFiles", "Paste", QKeySequence(QStringLiteral("Ctrl+V")), "Paste files"},
        {"naOpenAll", "All", QKeySequence(QStringLiteral("Ctrl+Shift+F7")), "Open all files"},
        {"naVider", "Empty", QKeySequence(QStringLiteral("Ctrl+Shift+X")), "Empty the list"},
        {"naClearSelected", "Remove", QKeySequence(QStringLiteral("Ctrl+X")),
         "Remove the selected files without destroying them"},
        {"naClearBase", "Clear the Database", QKeySequence(QStringLiteral("Ctrl+Shift+X")),
         "Empty the whole database of files.\r\nYou will need to recharge them from your system to be able to use "
         "them"},
        {"naAbort", "Abort", QKeySequence(QStringLiteral("Esc")), "Abort the current operations"},
        {"waSavePlayList", "Save as...", QKeySequence(QStringLiteral("Ctrl+Shift+S")),
         "Save the list of files in a text file"},
        {"naSavePreferredPlayList", "Save", QKeySequence(QStringLiteral("Ctrl+S")), "Save the playlist"},
        {"iaParentFolder", "Parent folder", none, "Open the parent folder of the selected file"},
        {"waPreferredFolderName", "Preferred Folder", QKeySequence(QStringLiteral("Ctrl+Shift+F")),
         "Change the name of the preferred folder"},
        {"waPreferredPlayListName", "Preferred playlist", QKeySequence(QStringLiteral("Ctrl+Shift+L")),
         "Change the name of the preferred Playlist"},
        {"waSort", "Columns for Sorting", none, "Change the Columns for Sorting"},
        {"waFiltre", "Filter", none, "Filter for the database of files"},
        {"saRecentQueries", "Recent Queries", none, "The last queries of the filter"},
        {"waFilterQuery", "Filter Query", none,
         "Filter the list: name, codec:hevc, width>=3840, duration>60, disk:..."},
        {"caFiltrer", "Do not Filter", none, "do not filter the list of database files"},
    };
    // The actions must be exactly these, in this order.
    ASSERT_EQ(box->actions().size(), static_cast<qsizetype>(std::size(rows)));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const TCustomAbstractAction* a = box->actions().at(static_cast<qsizetype>(i));
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(a->InternalId, QString::fromLatin1(rows[i].id));
        EXPECT_EQ(a->Caption(), QString::fromLatin1(rows[i].caption));
        EXPECT_EQ(a->ShortCut(), rows[i].key);
        // Without a hint of its own, a Qt action shows its caption as one.
        EXPECT_EQ(a->Hint(), QString::fromLatin1(*rows[i].hint ? rows[i].hint : rows[i].caption));
        // The script name is the id without its two-letter prefix: "saFileNames" gives
        // "FileNames".
        EXPECT_EQ(a->ScriptName(), QString::fromLatin1(rows[i].id).mid(2));
    }
    // Of two actions sharing a key, the earlier in the list answers it.
    EXPECT_EQ(box->findShortcut(QKeyCombination(Qt::CTRL, Qt::Key_F)), box->wrOpenFolder);
    EXPECT_EQ(box->findShortcut(QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_X)), box->nrVider);
    // Reopening the last files is on by default; the filter text is applied on load, and the
    // folder to open is not.
    EXPECT_TRUE(box->brOpenLastFiles->Value);
    EXPECT_TRUE(box->wrFiltre->ApplyWhenLoad);
    EXPECT_FALSE(box->wrOpenFolder->ApplyWhenLoad);
}

// ---------------------------------------------------------------------------
// Metadata: read for a new file, not again for a known one unless it changed

TEST_F(FileBoxTest, MetadataIsReadForNewAndChangedFilesOnly)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    ASSERT_FALSE(tool.isEmpty()) << "exiftool is not installed (scripts/setup.sh)";
    const QString clip = dir.file(QStringLiteral("real/clip.mp4"));
    QDir().mkpath(dir.file(QStringLiteral("real")));
    // ffmpeg makes a real 160x90 clip for the tool to read.
    ASSERT_EQ(runProgram(QStringLiteral("ffmpeg"),
                         {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                          QStringLiteral("-i"), QStringLiteral("testsrc=size=160x90:rate=10"), QStringLiteral("-t"),
                          QStringLiteral("0.3"), QStringLiteral("-c:v"), QStringLiteral("mpeg4"), clip}),
              0);
    setExifToolPath(tool);
    installExifReader();
    // The guard removes the metadata reader however the test ends.
    const auto reading = qScopeGuard([] { TVideoFichier::setMetadataReader(nullptr); });

    box->openFolder(dir.file(QStringLiteral("real")));
    runToEnd();
    // A new file is read, so its width is the clip's.
    EXPECT_EQ(scalar(QStringLiteral("SELECT Width FROM VideoFichiers")), 160);

    // A known, unchanged file is not read again.
    execSql(db, QStringLiteral("UPDATE VideoFichiers SET Width=1"));
    // Width was set to 1 by hand, which shows whether the rescan reads the file again.
    box->openFolder(dir.file(QStringLiteral("real")));
    runToEnd();
    EXPECT_EQ(scalar(QStringLiteral("SELECT Width FROM VideoFichiers")), 1);

    // Written after its record: read again.
    QFile file(clip);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // An hour ahead puts the file's change after its record, so the next scan reads it again.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
    file.close();
    box->openFolder(dir.file(QStringLiteral("real")));
    runToEnd();
    EXPECT_EQ(scalar(QStringLiteral("SELECT Width FROM VideoFichiers")), 160);
    // The changed file is updated in place, so there is still one row.
    EXPECT_EQ(rows(), 1);
}

// ---------------------------------------------------------------------------
// Looking a file up by its caption, once per file a walk meets

namespace {

// The most rows any statement of the connection went through, as SQLite counts them.
struct StatementCost {
    int vmSteps = 0;
    int fullScanSteps = 0;

    explicit StatementCost(sqlite3* db)
    {
        // Registers a profile callback, which SQLite calls as each statement ends; it keeps the
        // largest step counts seen since the last reset.
        sqlite3_trace_v2(
            db, SQLITE_TRACE_PROFILE,
            [](unsigned, void* self, void* statement, void*) {
                auto* cost = static_cast<StatementCost*>(self);
                auto* s = static_cast<sqlite3_stmt*>(statement);
                cost->vmSteps = std::max(cost->vmSteps, sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 0));
                cost->fullScanSteps =
                    std::max(cost->fullScanSteps, sqlite3_stmt_status(s, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0));
                return 0;
            },
            this);
    }
    void reset() { vmSteps = fullScanSteps = 0; }
};

} // namespace

class CaptionLookUpTest : public CatalogueTest {};

TEST_F(CaptionLookUpTest, ReadsOnlyTheRowsThatMayMatch)
{
    constexpr int kRows = 3000;
    // A single transaction wraps the 3000 inserts.
    execSql(db, QStringLiteral("BEGIN"));
    for (int i = 0; i < kRows; ++i) {
        TVideoFichier v;
        v.Fcaption = QStringLiteral("1A2B-3C4D|Films/Été/clip%1.mp4").arg(i);
        v.FFileModifyDate = 100;
        ASSERT_TRUE(v.insertnew());
    }
    execSql(db, QStringLiteral("COMMIT"));
    StatementCost cost(db);

    struct Case {
        QString asked;
        bool found;
    };
    // Matching ignores surrounding spaces and case, accented letters included. "Ete" without
    // accents is not found, and neither is clip3000, one past the last row.
    const Case cases[] = {
        {QStringLiteral("  1a2b-3c4d|films/ÉTÉ/CLIP1234.MP4 "), true},
        {QStringLiteral("1A2B-3C4D|Films/Été/clip2999.mp4"), true},
        {QStringLiteral("1A2B-3C4D|Films/Ete/clip2999.mp4"), false},
        {QStringLiteral("1A2B-3C4D|Films/Été/clip3000.mp4"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked.toStdString());
        TVideoFichier v;
        v.Fcaption = c.asked;
        cost.reset();
        EXPECT_EQ(v.findbyCaption(), c.found);
        // No full-scan step and fewer than 200 VM steps means the look-up went through an index
        // rather than over the 3000 rows.
        EXPECT_EQ(cost.fullScanSteps, 0);
        EXPECT_LT(cost.vmSteps, 200) << "an index search, not a pass over " << kRows << " rows";
        if (c.found) {
            cost.reset();
            // isPresent is held to the same bound.
            EXPECT_EQ(v.isPresent(), 3);
            EXPECT_EQ(cost.fullScanSteps, 0);
            EXPECT_LT(cost.vmSteps, 200);
        }
    }

    // A connection without the upper-casing function still finds the file, row by row.
    sqlite3* bare = nullptr;
    // A bare connection, with only the no-wide-case function registered.
    ASSERT_EQ(sqlite3_open16(path.utf16(), &bare), SQLITE_OK);
    registerNoWideCase(bare);
    // The table is switched to the bare connection for this look-up, then put back on db.
    catalogueTables().VideoFichiers.setBase(bare);
    TVideoFichier v;
    v.Fcaption = QStringLiteral("1a2b-3c4d|films/ÉTÉ/CLIP7.MP4");
    EXPECT_TRUE(v.findbyCaption());
    // The found record's stored spelling replaces the asked text.
    EXPECT_EQ(v.Fcaption, QStringLiteral("1A2B-3C4D|Films/Été/clip7.mp4"));
    catalogueTables().VideoFichiers.setBase(db);
    sqlite3_close(bare);
}
